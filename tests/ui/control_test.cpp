// Buttons and toggles through the real runner: press and release sequences, the colours they show,
// the toggle's geometry and its sliding knob.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <ui/control.h>
#include <ui/control_states.h>
#include <ui/strip.h>
#include <ui/text_field.h>

#include "harness.h"

using namespace ui_test;
using layout::Area;

namespace {

struct Panel {
    ui::ButtonState button;
    ui::ToggleState toggle;
    std::vector<std::string> log;
    bool custom_parts = false;
    std::vector<std::string> background_flags, label_flags;
};
using H = Harness<Panel>;
using K = H::K;
using Log = std::vector<std::string>;

constexpr Area button_area{20, 20, 100, 40};
constexpr Area toggle_area{140, 40, 40, 20};
const ui::Color knob_white{1, 1, 1, 1};
const ui::Color off_grey{0.5f, 0.5f, 0.5f, 1};
const ui::Color on_blue{0, 0, 1, 1};

std::string flags(bool hovered, bool depressed) { return std::string(hovered ? "h" : "-") + (depressed ? "d" : "-"); }

// The flags a custom part was built with, once per change (a layout pass may build it more than once).
void note(std::vector<std::string>& seen, bool hovered, bool depressed)
{
    std::string f = flags(hovered, depressed);
    if (seen.empty() || seen.back() != f) seen.push_back(std::move(f));
}

H::Node panel_view(Panel& panel, H::AppState&)
{
    ui::Binding<Panel, ui::ButtonState> button_binding([](Panel& p) { return p.button; },
                                                       [](Panel& p, ui::ButtonState b) { p.button = b; });
    ui::Button<Panel> button(ui::id(), button_binding);
    button.text("OK").action(
        [](Panel& p, H::AppState&) { p.log.push_back("action " + flags(p.button.hovered, p.button.depressed)); });
    if (panel.custom_parts) {
        button
            .background([](Panel& p, bool hovered, bool depressed) {
                note(p.background_flags, hovered, depressed);
                return K::view(ui::rect(ui::id()).fill({0, 1, 0, 1})).finish();
            })
            .label([](Panel& p, bool hovered, bool depressed) {
                note(p.label_flags, hovered, depressed);
                return K::space().width(10).height(10);
            });
    }
    ui::Toggle<Panel> toggle(ui::id(),
                             {[](Panel& p) { return p.toggle; }, [](Panel& p, ui::ToggleState t) { p.toggle = t; }});
    toggle.on_fill(on_blue).off_fill(off_grey).knob_fill(knob_white).action([](Panel& p, H::AppState&, bool on) {
        p.log.push_back(std::string("toggle action ") + (on ? "on" : "off") + " while " +
                        (p.toggle.depressed ? "depressed" : "released"));
    });
    return K::stack(placed(std::move(button).finish(), button_area), placed(std::move(toggle).finish(), toggle_area))
        .expand();
}

H panel(bool custom_parts = false)
{
    return H(Panel{{}, {}, {}, custom_parts, {}, {}}, panel_view,
             {.width = 200, .height = 100, .scale = 1, .configure = {}});
}

std::vector<platform::render::GlyphRunCommand> glyph_runs(const platform::render::Scene& scene)
{
    std::vector<platform::render::GlyphRunCommand> runs;
    for (const auto& command : scene.commands())
        if (auto* run = std::get_if<platform::render::GlyphRunCommand>(&command)) runs.push_back(*run);
    return runs;
}

void expect_pixel(std::uint32_t argb, int r, int g, int b, const std::string& what)
{
    EXPECT_NEAR(red(argb), r, 1) << what;
    EXPECT_NEAR(green(argb), g, 1) << what;
    EXPECT_NEAR(blue(argb), b, 1) << what;
}

// The knob's fill in the last scene: the one fill that is 12 pixels across.
double knob_centre_x(const platform::render::Scene& scene)
{
    for (const auto& command : scene.commands()) {
        auto* fill = std::get_if<platform::render::FillCommand>(&command);
        if (!fill) continue;
        double lo = 1e9, hi = -1e9;
        for (const auto& p : fill->path.points()) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
        if (std::abs(hi - lo - 12) < 0.01) return (lo + hi) / 2;
    }
    ADD_FAILURE() << "no knob drawn";
    return 0;
}

}  // namespace

TEST(Button, ReleaseInsideRunsTheActionOnceBeforeDepressedClearsAndOutsideCancels)
{
    H h = panel();
    h.move(30, 30);
    h.press();
    EXPECT_EQ(h.state().button, (ui::ButtonState{.hovered = true, .depressed = true}));
    h.release();
    EXPECT_EQ(h.state().log, (Log{"action hd"}));
    EXPECT_EQ(h.state().button, (ui::ButtonState{.hovered = true, .depressed = false}));

    h.press();
    h.move(150, 90);
    EXPECT_EQ(h.state().button, (ui::ButtonState{.hovered = false, .depressed = true}));
    h.release();
    EXPECT_EQ(h.state().log, (Log{"action hd"})) << "released outside: cancelled";
    EXPECT_EQ(h.state().button, ui::ButtonState{});
}

TEST(Button, DefaultColoursLightenWhenHoveredAndDarkenWhenPressed)
{
    // Expected values from OKLab L ± 0.1 worked out independently; the label brush is the 8-bit colour
    // the text animation holds, so lightened #E6E6E6 (1.033 unclamped) shows as 255.
    struct Case {
        const char* name;
        bool hover, press;
        int fill[3];
        int label;
    };
    const Case cases[] = {
        {"idle", false, false, {113, 70, 232}, 230},
        {"hovered", true, false, {141, 104, 255}, 255},
        {"pressed", true, true, {87, 29, 197}, 197},
    };
    for (const Case& c : cases) {
        H h = panel();
        h.at(1000);
        if (c.hover) h.move(30, 30);
        if (c.press) h.press();
        h.frame(1250);  // past the 200 ms glide
        expect_pixel(h.pixel(30, 30), c.fill[0], c.fill[1], c.fill[2], c.name);
        auto runs = glyph_runs(h.scene());
        ASSERT_EQ(runs.size(), 1u) << c.name;
        EXPECT_NEAR(runs[0].brush.r * 255, c.label, 1) << c.name;
        EXPECT_NEAR(runs[0].brush.b * 255, c.label, 1) << c.name;
    }
    EXPECT_GT(ui::interaction_tint(ui::default_button_fill, true, false).b, 1.0f) << "not clamped";
}

TEST(Button, HoverColourGlidesOver200ms)
{
    H h = panel();
    h.at(1000);
    h.move(30, 30);
    expect_pixel(h.pixel(30, 30), 113, 70, 232, "at the start");
    h.frame(1100);
    EXPECT_GT(blue(h.pixel(30, 30)), 232);
    EXPECT_LT(red(h.pixel(30, 30)), 140);
    h.frame(1200);
    expect_pixel(h.pixel(30, 30), 141, 104, 255, "done");
}

TEST(Button, CustomBackgroundAndLabelReplaceTheDefaultsAndGetTheFlags)
{
    H h = panel(true);
    EXPECT_EQ(h.pixel(30, 30), 0xff00ff00u);
    EXPECT_TRUE(glyph_runs(h.scene()).empty()) << "no default label";
    h.move(30, 30);
    h.press();
    h.release();
    EXPECT_EQ(h.state().log, (Log{"action hd"}));
    const Log seen{"--", "h-", "hd", "h-"};
    EXPECT_EQ(h.state().background_flags, seen);
    EXPECT_EQ(h.state().label_flags, seen);
}

TEST(Toggle, FortyByTwentyTrackIsAPillAndTheKnobSitsTwelveFromItsEdge)
{
    H h = panel();
    // Knob 12 across centred 12 from the left edge (x 146..158), on the grey track.
    expect_pixel(h.pixel(147, 50), 255, 255, 255, "knob left edge");
    expect_pixel(h.pixel(156, 50), 255, 255, 255, "knob right edge");
    expect_pixel(h.pixel(145, 50), 128, 128, 128, "track left of the knob");
    expect_pixel(h.pixel(158, 50), 128, 128, 128, "track right of the knob");
    expect_pixel(h.pixel(152, 54), 255, 255, 255, "knob bottom half");
    expect_pixel(h.pixel(152, 56), 128, 128, 128, "below the knob (4 inset)");
    expect_pixel(h.pixel(140, 40), 0, 0, 0, "corner cut by radius 10: the black window shows");
    expect_pixel(h.pixel(150, 40), 128, 128, 128, "straight top from 10 in");

    h.state().toggle.on = true;
    h.frame(5000);
    h.frame(5200);
    expect_pixel(h.pixel(168, 50), 255, 255, 255, "knob centre 28 when on");
    expect_pixel(h.pixel(161, 50), 0, 0, 255, "track left of the knob");
    expect_pixel(h.pixel(175, 50), 0, 0, 255, "track right of the knob");
}

TEST(Toggle, ClickCallsTheActionWithTheNewValueAndTheKnobSlidesAsTheTrackBlends)
{
    H h = panel();
    h.at(1000);
    h.move(160, 50);
    h.press();
    h.release();
    EXPECT_EQ(h.state().log, (Log{"toggle action on while depressed"}));
    EXPECT_EQ(h.state().toggle, (ui::ToggleState{.hovered = true, .depressed = false, .on = true}));
    h.move(10, 90);  // leave, so the knob is plain white

    struct Step {
        double ms;
        double knob_x;              // centre of the knob box, logical
        int track_red, track_blue;  // grey 128 blending to blue
    };
    // EaseOut is sin(x·π/2): half way in time is 0.707 of the way.
    const Step steps[] = {{1000, 152, 128, 128}, {1100, 152 + 16 * 0.7071, 37, 218}, {1200, 168, 0, 255}};
    for (const Step& s : steps) {
        h.frame(s.ms);
        EXPECT_NEAR(knob_centre_x(h.scene()), s.knob_x, 0.05) << s.ms;
        expect_pixel(h.pixel(143, 50), s.track_red, s.track_red, s.track_blue, "track at " + std::to_string(s.ms));
    }

    h.move(160, 50);
    h.press();
    h.release();
    EXPECT_EQ(h.state().log.back(), "toggle action off while depressed");
    EXPECT_FALSE(h.state().toggle.on);
}

TEST(Toggle, PressedKnobDarkensAndReleaseOutsideKeepsThePosition)
{
    H h = panel();
    h.at(1000);
    h.move(160, 50);
    h.press();
    h.frame(1300);
    expect_pixel(h.pixel(152, 50), 222, 222, 222, "white darkened by 0.1");
    h.move(100, 90);
    h.release();
    EXPECT_EQ(h.state().toggle, ui::ToggleState{});
    EXPECT_EQ(h.state().log, Log{});
}

namespace {

// Two strips side by side, bound as a group: one hover flag each and which one is dragged.
struct Strips {
    std::array<bool, 2> hovered{};
    std::optional<std::size_t> dragged;
    std::vector<std::string> log;
};
using SH = Harness<Strips>;

const ui::StripStyle strip_style{.fill = {0, 0, 1, 1},
                                 .lit_fill = {1, 0, 0, 1},
                                 .stroke = {0, 1, 0, 1},
                                 .stroke_width = 1,
                                 .corner_rounding = 5,
                                 .arrow_fill = {1, 1, 1, 1},
                                 .pill_ring = {0, 0, 0, 1}};

SH::Node strips_view(Strips&, SH::AppState&)
{
    auto strip = [](std::size_t i) {
        return ui::Strip<Strips>(ui::id() ^ i, ui::bind_strip(&Strips::hovered, &Strips::dragged, i))
            .style(strip_style)
            .notches({1, 1, 1, 1}, {0, 0, 0, 1})
            .on_drag([i](Strips& s, SH::AppState&, ui::DragPhase phase, float dx) {
                const char* names[] = {"start", "move", "end"};
                s.log.push_back(std::to_string(i) + " " + names[int(phase)] + " " + std::to_string(int(dx)));
            })
            .finish();
    };
    return SH::K::row_spaced(10, strip(0), strip(1))
        .pad(10, 0, 10, 0)
        .x_align(layout::XAlign::Leading)
        .y_align(layout::YAlign::Top);
}

// The strips' fill between the arrows, with the glides at rest.
std::array<bool, 2> lit(SH& h, double ms)
{
    h.frame(ms);
    h.frame(ms + 300);
    return {red(h.pixel(43, 12)) == 255, red(h.pixel(119, 12)) == 255};
}

}  // namespace

// A strip lights while hovered, and while dragged wherever the pointer is; while one strip is dragged the
// other stays dark under the pointer. The drag reports the pointer's horizontal movement step by step.
TEST(Strip, LightsWhileHoveredOrDraggedAndReportsEachMove)
{
    SH h(Strips{}, strips_view, {.width = 200, .height = 60, .scale = 1, .configure = {}});
    EXPECT_EQ(lit(h, 0), (std::array{false, false}));
    h.move(43, 20);
    EXPECT_EQ(lit(h, 1000), (std::array{true, false}));
    h.press();
    h.move(53, 25);
    h.move(119, 20);  // over the other strip
    EXPECT_EQ(lit(h, 2000), (std::array{true, false}));
    EXPECT_EQ(h.state().hovered, (std::array{false, true}));
    h.release();
    EXPECT_EQ(lit(h, 3000), (std::array{false, true}));
    EXPECT_EQ(h.state().log, (Log{"0 start 0", "0 move 10", "0 move 66", "0 end 0"}));
    EXPECT_FALSE(h.state().dragged);
}

namespace {

// A button, a toggle and a text field made with one id.
struct Trio {
    ui::ButtonState button;
    ui::ToggleState toggle;
    ui::TextState field{"12", false};
};
using TH = Harness<Trio>;
constexpr ui::ViewId kShared = 0x5eed;
constexpr Area trio_button{10, 10, 60, 30}, trio_toggle{90, 15, 40, 20}, trio_field{10, 60, 100, 24};

TH::Node trio_view(Trio&, TH::AppState&)
{
    auto button = ui::Button<Trio>(kShared, ui::bind(&Trio::button)).text("OK").finish();
    auto toggle = ui::Toggle<Trio>(kShared, ui::bind(&Trio::toggle)).finish();
    auto field = ui::TextField<Trio>(kShared, ui::bind(&Trio::field)).background_fill({0, 0, 1, 1}).finish();
    return TH::K::stack(placed(std::move(button), trio_button), placed(std::move(toggle), trio_toggle),
                        placed(std::move(field), trio_field))
        .expand();
}

}  // namespace

// Controls share no view through their id: each part has its own id, so its own animation record, and each
// control takes input where it is drawn from the first frame on (sharing a hit area's record, one control's
// hit area would glide in from another's).
TEST(Controls, MadeWithOneIdKeepTheirPartsApart)
{
    TH h(Trio{}, trio_view);
    std::set<ui::ViewId> drawn, taking_input;
    for (const auto& [id, record] : h.window().animation_bank.records) drawn.insert(id);
    for (const auto& entry : h.gestures()) taking_input.insert(entry.id);
    EXPECT_EQ(drawn.size(), 9u) << "three views each";
    EXPECT_EQ(taking_input.size(), 3u);
    EXPECT_FALSE(drawn.count(kShared)) << "no view takes the controls' own id";
    EXPECT_EQ(h.control_area(Control::button, kShared), trio_button);
    EXPECT_EQ(h.control_area(Control::toggle, kShared), trio_toggle);
    const auto text = h.control_area(Control::text_field, kShared);  // the field's content: its text's size
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->x >= trio_field.x && text->y >= trio_field.y &&
                text->x + text->width <= trio_field.x + trio_field.width &&
                text->y + text->height <= trio_field.y + trio_field.height);

    h.click_at(110, 25);
    EXPECT_EQ(h.state().toggle, (ui::ToggleState{.hovered = true, .depressed = false, .on = true}));
    EXPECT_EQ(h.state().button, ui::ButtonState{});
    h.click_at(text->x + text->width / 2, text->y + text->height / 2);
    ASSERT_TRUE(h.app_state().editing);
    EXPECT_EQ(h.app_state().editing->id, ui::text_field_gesture_id(kShared));
}

namespace {

// A button, a toggle and two strips whose flags all live in one ControlStates.
struct Board {
    ui::ControlStates controls;
    bool on = false;
    std::vector<std::string> log;
};
using BH = Harness<Board>;
constexpr ui::ViewId kButton = 0x100, kToggle = 0x200, kStrips = 0x300;

BH::Node board_view(Board&, BH::AppState&)
{
    auto button = ui::Button<Board>(kButton, ui::bind_control(&Board::controls, kButton))
                      .action([](Board& b, BH::AppState&) { b.log.push_back("button"); })
                      .finish();
    auto toggle = ui::Toggle<Board>(kToggle, ui::bind_toggle(&Board::controls, kToggle, &Board::on))
                      .action([](Board& b, BH::AppState&, bool on) { b.on = on; })
                      .finish();
    auto strip = [](std::size_t i) {
        return ui::Strip<Board>(kStrips ^ i, ui::bind_strip(&Board::controls, kStrips, i)).finish();
    };
    return BH::K::stack(placed(std::move(button), {10, 10, 60, 30}), placed(std::move(toggle), {90, 15, 40, 20}),
                        placed(BH::K::row_spaced(10, strip(0), strip(1)), {10, 50, 142, 30}))
        .expand();
}

}  // namespace

// The controls read and write their flags through the bindings of one map, which holds nothing once the
// pointer has left them all and no press goes on.
TEST(ControlStates, DriveTheControlsAndEmptyOnceThePointerLeaves)
{
    BH h(Board{}, board_view, {.width = 200, .height = 100, .scale = 1, .configure = {}});
    h.move(20, 20);
    h.press();
    EXPECT_EQ(h.state().controls.flags(kButton), (ui::ButtonState{.hovered = true, .depressed = true}));
    h.release();
    EXPECT_EQ(h.state().log, (Log{"button"}));

    h.click_at(110, 25);
    EXPECT_TRUE(h.state().on);
    EXPECT_TRUE(h.state().controls.hovered(kToggle));

    const auto strip_1 = h.control_area(Control::strip, kStrips ^ 1);
    ASSERT_TRUE(strip_1);
    h.move(40, 65);
    h.press();
    h.move(strip_1->x + 10, 65);
    EXPECT_EQ(h.state().controls.dragged(kStrips), 0u);
    EXPECT_TRUE(h.state().controls.hovered(kStrips ^ 1));
    h.release();
    EXPECT_FALSE(h.state().controls.dragged(kStrips));

    h.move(190, 95);
    EXPECT_EQ(h.state().controls.size(), 0u);
}
