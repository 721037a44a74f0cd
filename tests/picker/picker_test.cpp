// The real window's tree, driven headless through the toolkit's harness: what the user sees, and what
// clicks, drags and the clipboard do to the state and to state.json.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include <app/app.h>
#include <app/colors.h>
#include <app/controls.h>
#include <app/formats.h>
#include <app/panel.h>
#include <app/sliders.h>
#include <app/view.h>
#include <fs/config_dir.h>
#include <fs/temp_dir.h>
#include <render/renderer.h>

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using app::ColorValue;
using app::State;
using Harness = ui_test::Harness<State>;
using ui_test::blue;
using ui_test::green;
using ui_test::red;

// Where the window's controls are: their middles in logical pixels, found by their ids in the first frame of
// each window (Picker::open), so that they follow the layout.
double theme_x, theme_y, paste_x, paste_y, copy_x, copy_y, toggle_x, toggle_y, strip_y, field_y;
double strip_x[3];

// The middle of the view `id` in the harness's last frame.
std::pair<double, double> middle(Harness& h, ui::ViewId id)
{
    const auto area = h.control_area(id);
    if (!area) {
        ADD_FAILURE() << "no control " << id;
        return {0, 0};
    }
    return {area->x + area->width / 2.0, area->y + area->height / 2.0};
}

void locate_controls(Harness& h)
{
    std::tie(theme_x, theme_y) = middle(h, app::control_id::theme);
    std::tie(paste_x, paste_y) = middle(h, app::control_id::paste);
    std::tie(copy_x, copy_y) = middle(h, app::control_id::copy);
    std::tie(toggle_x, toggle_y) = middle(h, app::control_id::mode);
    for (std::size_t i = 0; i < 3; ++i) std::tie(strip_x[i], strip_y) = middle(h, app::component_strip_id(i));
    field_y = middle(h, app::component_field_id(0)).second;
}

class Picker : public testing::Test {
protected:
#ifdef _WIN32
    // Windows keeps state.json in the roaming application data folder, which no variable moves (the test
    // run's own Wine prefix holds it): cleared around each case.
    static fs::path state_path() { return *platform::fs::config_dir("com", "zel", "tintwell") / "state.json"; }
    void SetUp() override { fs::remove(state_path()); }
    void TearDown() override { fs::remove(state_path()); }
#else
    fs::path state_path() const { return root_ / "tintwell" / "state.json"; }
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1); }
#endif

    static std::unique_ptr<Harness> open(State state = {})
    {
        // As a colour read from state.json at start: shown, and where the undo history begins.
        state.change(state.color(), app::ColorChange::Load);
        auto harness =
            std::make_unique<Harness>(std::move(state), app::main_view,
                                      Harness::Options{.width = 350,
                                                       .height = 250,
                                                       .scale = 1,
                                                       .configure = [](auto& app) { app.on_close(app::on_close); },
                                                       .on_frame = app::on_frame});
        harness->frame(0);
        harness->frame(1000);  // every glide of the first frames at rest
        locate_controls(*harness);
        return harness;
    }
    static State rgb(float r, float g, float b, float a = 1)
    {
        State state;
        state.change(ColorValue::rgb(r, g, b, a), app::ColorChange::Load);
        return state;
    }

    std::optional<std::string> saved() const
    {
        std::ifstream file(state_path());
        if (!file) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // Saves run on the runtime: wait for the file to hold `text`.
    bool saved_soon(const std::string& text) const
    {
        for (int i = 0; i < 200; ++i) {
            if (auto contents = saved(); contents && contents->find("\"" + text + "\"") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    platform::fs::TempDir config_ = platform::fs::TempDir::create("tintwell-picker-").value();
    const fs::path& root_ = config_.path();
};

// The largest glyph run in the scene: the colour text on the swatch.
const platform::render::GlyphRunCommand* colour_text(const platform::render::Scene& scene)
{
    const platform::render::GlyphRunCommand* largest = nullptr;
    for (const auto& command : scene.commands())
        if (auto* run = std::get_if<platform::render::GlyphRunCommand>(&command))
            if (!largest || run->size > largest->size) largest = run;
    return largest;
}

std::array<int, 3> rgb_at(Harness& h, double x, double y)
{
    const auto p = h.pixel(x, y);
    return {red(p), green(p), blue(p)};
}

TEST_F(Picker, ThemeColoursOfBothThemes)
{
    for (bool dark : {false, true}) {
        State state;
        state.dark_mode = dark;
        auto h = open(std::move(state));
        const std::array<int, 3> control = dark ? std::array{30, 30, 30} : std::array{234, 228, 230};
        const int ink = dark ? 255 : 0;
        EXPECT_EQ(rgb_at(*h, 5, 5), (dark ? std::array{0, 0, 0} : std::array{255, 255, 255})) << dark;
        for (auto [x, y] : {std::pair{theme_x, theme_y}, {paste_x, paste_y}, {copy_x, copy_y}})
            EXPECT_EQ(rgb_at(*h, x - 10, y - 10), control) << dark << " button at " << x;
        // The toggle is on (OKLCH): its knob sits right of the centre, in the contrast colour.
        EXPECT_EQ(rgb_at(*h, toggle_x + 8, toggle_y), (std::array{ink, ink, ink})) << dark;
        // Icons: thin strokes in the contrast colour; their most covered pixels come close to it.
        int closest = 255;
        for (double x = theme_x - 9; x <= theme_x + 9; x += 1)
            for (double y = theme_y - 9; y <= theme_y + 9; y += 1) {
                const auto p = rgb_at(*h, x, y);
                closest = std::min(closest, std::abs(p[0] - ink) + std::abs(p[1] - ink) + std::abs(p[2] - ink));
            }
        EXPECT_LT(closest, 3 * 64) << dark;
    }
}

// A hovered light button is white and the notch pills of white are white: a ring in the theme's outline
// colour keeps them visible on a white swatch and a light strip (and likewise in the dark theme).
TEST_F(Picker, IconButtonsAndNotchPillsKeepARingOnEverySwatch)
{
    for (bool dark : {false, true}) {
        for (float level : {0.0f, 1.0f}) {
            State state = rgb(level, level, level);
            state.dark_mode = dark;
            auto h = open(std::move(state));
            h->move(theme_x, theme_y);
            h->frame(1100);
            h->frame(1400);
            const auto ring = h->state().theme(app::ThemeColor::Outline);
            const std::array<int, 3> outline{int(ring.r * 255 + 0.5f), int(ring.g * 255 + 0.5f),
                                             int(ring.b * 255 + 0.5f)};
            const auto what = [&](const char* part) {
                return std::string(part) + (dark ? " dark" : " light") + " level " + std::to_string(level);
            };
            if (!dark) {
                EXPECT_EQ(rgb_at(*h, theme_x - 10, theme_y - 10), (std::array{255, 255, 255})) << "hovered";
            }
            // The theme button covers x 15-45, y 40-70; the ring is the pixel row and column just outside.
            EXPECT_EQ(rgb_at(*h, theme_x - 15.5, theme_y), outline) << what("button left");
            EXPECT_EQ(rgb_at(*h, theme_x, theme_y - 15.5), outline) << what("button top");
            EXPECT_EQ(rgb_at(*h, copy_x + 15.5, copy_y), outline) << what("copy button right");
            // The lightness strip's lower pill covers x 71-76, y 215-235; the upper one x 122-127.
            for (double x : {strip_x[0] - 28.5, strip_x[0] - 22.5, strip_x[0] + 22.5, strip_x[0] + 28.5})
                EXPECT_EQ(rgb_at(*h, x, strip_y), outline) << what("pill edge at ") << x;
        }
    }
}

TEST_F(Picker, SavedStateArrivingAfterTheFirstFrameShowsAtOnce)
{
    auto h = open();  // the defaults, as the first frame shows them before state.json is read
    const auto before = rgb_at(*h, 5, 5);
    *h->state().loaded_state.lock_blocking() = app::SavedState{"#336699", false};
    app::on_frame(h->state(), h->app_state());
    h->frame(1010);
    EXPECT_NE(rgb_at(*h, 5, 5), before);
    EXPECT_EQ(rgb_at(*h, 5, 5), (std::array{255, 255, 255})) << "the light background at once";
    EXPECT_EQ(rgb_at(*h, 175, 60), (std::array{0x33, 0x66, 0x99})) << "the saved colour at once";
    EXPECT_FALSE(h->app().animating());
}

// A slow disk: state.json is read only after the user has changed the colour or the theme. The record
// fills in only what the user has not touched.
TEST_F(Picker, SavedStateArrivingLateKeepsWhatTheUserChanged)
{
    auto drag_lightness = [](Harness& h, double by) {
        h.move(strip_x[0], strip_y);
        h.press();
        h.move(strip_x[0] + by, strip_y);
        h.release();
    };
    {
        auto h = open();  // OKLCH white, dark
        drag_lightness(*h, -100);
        drag_lightness(*h, -100);
        ASSERT_EQ(h->state().text(), "oklch(0.80 0.00 0)");
        *h->state().loaded_state.lock_blocking() = app::SavedState{"#336699", false};
        app::on_frame(h->state(), h->app_state());
        h->frame(1010);
        EXPECT_EQ(h->state().text(), "oklch(0.80 0.00 0)") << "the dragged colour stays";
        EXPECT_EQ(h->state().component_fields[0].text, ".80");
        EXPECT_FALSE(h->state().dark_mode) << "the untouched theme is taken";
        EXPECT_EQ(rgb_at(*h, 5, 5), (std::array{255, 255, 255}));
        EXPECT_FALSE(*h->state().loaded_state.lock_blocking()) << "the record is used up";
    }
    {
        auto h = open();
        h->click_at(theme_x, theme_y);  // dark to light
        *h->state().loaded_state.lock_blocking() = app::SavedState{"#336699", true};
        app::on_frame(h->state(), h->app_state());
        h->frame(1010);
        EXPECT_FALSE(h->state().dark_mode) << "the theme the user chose stays";
        EXPECT_EQ(h->state().text(), "#336699") << "the untouched colour is taken";
        EXPECT_EQ(rgb_at(*h, 175, 60), (std::array{0x33, 0x66, 0x99}));
    }
}

TEST_F(Picker, TextOnTheSwatchIsBlackOrWhiteByLuminance)
{
    const float grey = 0x77 / 255.0f;
    const std::vector<std::pair<State, platform::color::Rgba>> cases = {
        {rgb(1, 1, 1), {0, 0, 0, 1}},
        {rgb(0, 0, 128 / 255.0f), {1, 1, 1, 1}},
        {rgb(grey, grey, grey), {1, 1, 1, 1}},
        {rgb(1, 1, 1, 0), {1, 1, 1, 1}},
    };
    for (const auto& [state, ink] : cases) {
        auto h = open(state);
        const auto* run = colour_text(h->scene());
        ASSERT_TRUE(run);
        EXPECT_EQ(run->brush, ink) << state.text();
        EXPECT_EQ(run->size, 30);  // RGB mode
    }
}

TEST_F(Picker, SwitchingToOklchShrinksTheTextInTheSameFrame)
{
    auto h = open(rgb(1, 0.5f, 0));
    h->click_at(toggle_x, toggle_y);
    h->frame(1100);
    EXPECT_TRUE(h->state().color().in(app::modes::oklch));
    EXPECT_EQ(colour_text(h->scene())->size, 25);
    EXPECT_EQ(h->state().text().rfind("oklch(", 0), 0u);
    EXPECT_TRUE(saved_soon(h->state().text()));
    h->click_at(toggle_x, toggle_y);
    h->frame(1200);
    EXPECT_FALSE(h->state().color().in(app::modes::oklch));
    EXPECT_EQ(h->state().text(), "#ff7f00");
    EXPECT_EQ(colour_text(h->scene())->size, 30);
}

TEST_F(Picker, ThemeButtonFlipsTheBackgroundAndSaves)
{
    auto h = open();
    h->click_at(theme_x, theme_y);
    EXPECT_FALSE(h->state().dark_mode);
    h->frame(1100);
    h->frame(1400);
    EXPECT_EQ(rgb_at(*h, 5, 5), (std::array{255, 255, 255}));
    for (int i = 0; i < 200 && !(saved() && saved()->find("false") != std::string::npos); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(saved(), "{\n  \"text\": \"oklch(1.00 0.00 0)\",\n  \"dark_mode\": false\n}");
}

TEST_F(Picker, DraggingAStripStepsItsComponentAndSavesOnceOnRelease)
{
    auto h = open(rgb(0, 0, 0));
    h->move(strip_x[1], strip_y);
    h->press();
    EXPECT_EQ(app::dragged_component(h->state()), 1u);
    // 1000 pixels to the right in steps, far outside the window.
    for (int step = 1; step <= 10; ++step) h->move(strip_x[1] + 100 * step, strip_y);
    h->frame(1100);
    EXPECT_EQ(h->state().text(), "#00ff00");
    EXPECT_EQ(h->state().component_fields[1].text, "255");
    EXPECT_FALSE(saved());  // nothing saved while dragging
    // The strip stays lit while dragged with the pointer outside it; another strip is not lit by hover.
    h->frame(1400);
    const auto lit = rgb_at(*h, strip_x[1] - 20, strip_y - 12);
    EXPECT_EQ(lit, (std::array{59, 59, 59}));  // Outline in the dark theme
    h->release();
    EXPECT_FALSE(app::dragged_component(h->state()));
    EXPECT_TRUE(saved_soon("#00ff00"));
    h->frame(1500);
    h->frame(1800);
    EXPECT_EQ(rgb_at(*h, strip_x[1] - 20, strip_y - 12), (std::array{30, 30, 30}));  // idle again
}

// While the hue is dragged the colour text changes width at most steps, and its area glides to the new
// width over 200 ms; the text must stay on one line in every frame of that glide.
TEST_F(Picker, ColourTextStaysOnOneLineInEveryFrameOfADrag)
{
    State state;
    state.change(ColorValue::oklch(0.7f, 0.15f, 0), app::ColorChange::Load);
    auto h = open(std::move(state));
    const auto lines = [&] {
        std::set<double> baselines;
        for (const auto& command : h->scene().commands())
            if (auto* run = std::get_if<platform::render::GlyphRunCommand>(&command); run && run->size == 25)
                baselines.insert(run->transform.y0);
        return baselines.size();
    };
    ASSERT_EQ(lines(), 1u);
    double now = 1100;
    h->at(now);
    h->move(strip_x[2], strip_y);
    h->press();
    for (int step = 1; step <= 12; ++step) {
        h->move(strip_x[2] + 15 * step, strip_y);
        for (int frame = 0; frame < 8; ++frame, now += 30) {
            h->frame(now);
            EXPECT_EQ(lines(), 1u) << h->state().text() << " at " << frame * 30 << " ms after step " << step;
        }
    }
    h->release();
    EXPECT_EQ(h->state().text(), "oklch(0.70 0.15 90)");
}

// Frames draw only what changed since the frame before; each must still be what drawing its whole scene gives,
// pixel for pixel, while the swatch, the pills and the texts glide under a drag of every strip and after it.
TEST_F(Picker, EveryFrameOfADragIsTheWholeScenesPicture)
{
    for (const bool dark : {false, true}) {
        State state;
        state.change(ColorValue::oklch(0.5f, 0.1f, 200), app::ColorChange::Load);
        state.dark_mode = dark;
        auto h = open(std::move(state));
        platform::render::Renderer whole;
        double now = 1100;
        int frames = 0;
        for (int strip = 0; strip < 3; ++strip) {
            h->at(now);
            h->move(strip_x[strip], strip_y);
            h->press();
            for (int step = 1; step <= 40; ++step, now += 8) {
                h->at(now);
                h->move(strip_x[strip] + 3 * step, strip_y);
                if (step == 20) h->release();
                const platform::render::Frame& shown = h->frame(now);
                const platform::render::Frame expected =
                    whole.render(h->scene(), shown.width, shown.height, {0, 0, 0, 1});
                ASSERT_EQ(shown.pixels, expected.pixels)
                    << (dark ? "dark" : "light") << " theme, strip " << strip << ", step " << step;
                ++frames;
            }
        }
        EXPECT_EQ(frames, 120);
    }
}

TEST_F(Picker, LightnessSweepsZeroToOneOverAThousandPixels)
{
    State state;
    state.change(ColorValue::oklch(0, 0, 0), app::ColorChange::Load);
    auto h = open(std::move(state));
    h->move(strip_x[0], strip_y);
    h->press();
    h->move(strip_x[0] + 1000, strip_y);
    h->release();
    EXPECT_EQ(h->state().color().components[0], 1.0f);
    EXPECT_EQ(h->state().text(), "oklch(1.00 0.00 0)");
    EXPECT_TRUE(saved_soon("oklch(1.00 0.00 0)"));
}

TEST_F(Picker, NotchPillsShowTheNeighbouringColours)
{
    State state;
    state.change(ColorValue::oklch(0.7f, 0.15f, 10), app::ColorChange::Load);
    auto h = open(std::move(state));
    const auto notches = app::notch_colors(h->state().color(), 2);
    // The hue strip's pills: 10 px in from each end, mid height.
    const auto expect_near = [&](std::array<int, 3> got, platform::color::Rgba want, const char* what) {
        const int r = int(std::clamp(want.r, 0.0f, 1.0f) * 255 + 0.5f);
        const int g = int(std::clamp(want.g, 0.0f, 1.0f) * 255 + 0.5f);
        const int b = int(std::clamp(want.b, 0.0f, 1.0f) * 255 + 0.5f);
        EXPECT_NEAR(got[0], r, 2) << what;
        EXPECT_NEAR(got[1], g, 2) << what;
        EXPECT_NEAR(got[2], b, 2) << what;
    };
    expect_near(rgb_at(*h, strip_x[2] - 33 + 7.5, strip_y), notches.lower, "lower (H 295)");
    expect_near(rgb_at(*h, strip_x[2] + 33 - 7.5, strip_y), notches.upper, "upper (H 85)");
}

void press_key(Harness& h, platform::shell::LogicalKey key, platform::shell::Modifiers modifiers = {})
{
    h.send(platform::shell::ModifiersChanged{modifiers});
    h.key(std::move(key));
    h.send(platform::shell::ModifiersChanged{});
}

// Clicks field `index` and replaces its text with `typed` in one edit (pasted over the selected text), so the
// field reports exactly that text once.
void type_into(Harness& h, std::size_t index, const std::string& typed)
{
    h.click_at(strip_x[index], field_y);
    press_key(h, platform::shell::LogicalKey::character("a"), {.control = true});
    ASSERT_TRUE(h.shell().set_clipboard_text(typed).ok());
    press_key(h, platform::shell::LogicalKey::character("v"), {.control = true});
}

TEST_F(Picker, TypingIntoAFieldStoresValidValuesAndEndingRewritesTheTexts)
{
    struct Case {
        const char* typed;
        float red;  // while editing
        const char* field_after;
    };
    const float start = 100 / 255.0f;
    const Case cases[] = {
        {"300", start, "100"},
        {"+12", 12 / 255.0f, "12"},
        {"-1", start, "100"},
        {"", start, "100"},
    };
    for (const auto& c : cases) {
        auto h = open(rgb(start, 0, 0));
        type_into(*h, 0, c.typed);
        EXPECT_TRUE(h->state().component_fields[0].editing) << c.typed;
        EXPECT_EQ(h->state().color().components[0], c.red) << c.typed;
        EXPECT_EQ(h->state().component_fields[0].text, "100") << c.typed;  // rewritten only at the end
        press_key(*h, platform::shell::LogicalKey::named("Enter"));
        EXPECT_FALSE(h->state().component_fields[0].editing) << c.typed;
        EXPECT_EQ(h->state().component_fields[0].text, c.field_after) << c.typed;
    }
    // Typed key by key, each keystroke that leaves a valid value stores it: 3, 30, then 300 is refused.
    auto keys = open(rgb(start, 0, 0));
    keys->click_at(strip_x[0], field_y);
    press_key(*keys, platform::shell::LogicalKey::character("a"), {.control = true});
    for (const char* c : {"3", "0", "0"}) press_key(*keys, platform::shell::LogicalKey::character(c));
    EXPECT_EQ(keys->state().color().components[0], 30 / 255.0f);
    press_key(*keys, platform::shell::LogicalKey::named("Enter"));
    EXPECT_EQ(keys->state().component_fields[0].text, "30");

    // OKLCH: 2 in L holds until editing ends, then clamps to 1.00; the end saves.
    State state;
    state.change(ColorValue::oklch(0.5f, 0.1f, 120), app::ColorChange::Load);
    auto h = open(std::move(state));
    type_into(*h, 0, "2");
    EXPECT_EQ(h->state().color().components[0], 2.0f);
    press_key(*h, platform::shell::LogicalKey::named("Escape"));
    EXPECT_EQ(h->state().color().components[0], 1.0f);
    EXPECT_EQ(h->state().component_fields[0].text, "1.00");
    EXPECT_EQ(h->state().text(), "oklch(1.00 0.10 120)");
    EXPECT_TRUE(saved_soon("oklch(1.00 0.10 120)"));
}

// However long the text typed into a field, every control stays where it was, the field included.
TEST_F(Picker, ALongTextInAnEditedFieldLeavesEveryControlInPlace)
{
    std::string kilobyte;
    while (kilobyte.size() < 1024) kilobyte += "0.123456789";
    for (bool paste : {false, true}) {
        State state;
        state.change(ColorValue::oklch(0.5f, 0.1f, 120), app::ColorChange::Load);
        auto h = open(std::move(state));
        const auto places = [&] {
            std::vector<std::pair<ui::ViewId, layout::Area>> all;
            for (const auto& entry : h->gestures()) all.emplace_back(entry.id, entry.area);
            return all;
        };
        const auto before = places();
        h->click_at(strip_x[1], field_y);
        ASSERT_TRUE(h->app_state().editing);
        if (paste) {
            ASSERT_TRUE(h->shell().set_clipboard_text(kilobyte).ok());
            press_key(*h, platform::shell::LogicalKey::character("v"), {.control = true});
        } else {
            for (int i = 0; i < 20; ++i) press_key(*h, platform::shell::LogicalKey::character(std::to_string(i % 10)));
        }
        h->frame(1100);
        h->frame(1400);
        EXPECT_GT(h->app_state().editing->editor.text().size(), paste ? 1024u : 20u);
        EXPECT_EQ(places(), before) << (paste ? "pasted a kilobyte" : "typed 20 characters");
        press_key(*h, platform::shell::LogicalKey::named("Escape"));
        EXPECT_EQ(h->state().component_fields[1].text, ".10");
    }
}

TEST_F(Picker, PressingAStripWhileAFieldIsEditedEndsTheEditFirst)
{
    auto h = open(rgb(0.5f, 0, 0));
    type_into(*h, 2, "255");
    EXPECT_EQ(h->state().color().components[2], 1.0f);
    h->move(strip_x[0], strip_y);
    h->press();
    EXPECT_FALSE(h->state().component_fields[2].editing);
    EXPECT_EQ(h->state().component_fields[2].text, "255");
    EXPECT_FALSE(h->app_state().editing);
    EXPECT_EQ(app::dragged_component(h->state()), 0u);
    h->release();
}

// Closing the window ends an edit as Enter does and a drag as a release does, and their save is in
// state.json by the time the close has been handled (no waiting afterwards).
TEST_F(Picker, ClosingMidEditOrMidDragSavesTheChange)
{
    {
        auto h = open();  // OKLCH white
        type_into(*h, 0, ".9");
        h->frame(1100);
        ASSERT_EQ(h->state().color().components[0], 0.9f);  // the swatch already shows it
        h->send(platform::shell::CloseRequested{});
        EXPECT_TRUE(h->shell().exit_requested());
        EXPECT_FALSE(h->app_state().editing);
        EXPECT_EQ(h->state().component_fields[0].text, ".90");
        EXPECT_EQ(saved(), "{\n  \"text\": \"oklch(0.90 0.00 0)\",\n  \"dark_mode\": true\n}");
    }
    {
        auto h = open(rgb(0, 0, 0));
        h->move(strip_x[1], strip_y);
        h->press();
        h->move(strip_x[1] + 500, strip_y);
        h->send(platform::shell::CloseRequested{});
        EXPECT_FALSE(app::dragged_component(h->state()));
        EXPECT_FALSE(h->window().press);
        const auto text = h->state().text();
        EXPECT_EQ(text.rfind("#007f00", 0), 0u) << text;
        EXPECT_EQ(saved(), "{\n  \"text\": \"" + text + "\",\n  \"dark_mode\": true\n}");
    }
}

TEST_F(Picker, PasteTakesTrimmedColoursAndShowsFailuresForTwoSeconds)
{
    auto h = open();
    auto& clipboard = h->shell();
    ASSERT_TRUE(clipboard.set_clipboard_text("  #FF8800\n").ok());
    h->click_at(paste_x, paste_y);
    EXPECT_EQ(h->state().text(), "#ff8800");
    EXPECT_FALSE(h->state().color().in(app::modes::oklch));
    EXPECT_EQ(h->state().component_fields[0].text, "255");
    EXPECT_TRUE(saved_soon("#ff8800"));

    ASSERT_TRUE(clipboard.set_clipboard_text("ff8800").ok());
    h->click_at(paste_x, paste_y);
    EXPECT_EQ(h->state().text(), "#ff8800");
    ASSERT_TRUE(clipboard.set_clipboard_text("oklch(0.7 0.15 120)").ok());
    h->click_at(paste_x, paste_y);
    EXPECT_EQ(h->state().text(), "oklch(0.70 0.15 120)");
    EXPECT_TRUE(saved_soon("oklch(0.70 0.15 120)"));

    // Two failures a second apart: the second replaces the first at once and stays 2 s after it. The
    // timers run on the real clock, so the checks go by when each paste happened, not by how long the
    // steps between took on a busy machine.
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    ASSERT_TRUE(clipboard.set_clipboard_text("no colour").ok());
    const auto first_failed = Clock::now();
    h->click_at(paste_x, paste_y);
    auto first = h->state().error;
    EXPECT_EQ(*first.lock_blocking(), "Color parsing failed");
    std::this_thread::sleep_until(first_failed + 1s);
    ASSERT_TRUE(clipboard.set_clipboard_text("hsl(0 100% 50%)").ok());
    const auto second_failed = Clock::now();
    h->click_at(paste_x, paste_y);
    EXPECT_EQ(*h->state().error.lock_blocking(), "Unsupported color space");
    EXPECT_EQ(h->state().text(), "oklch(0.70 0.15 120)");  // the colour stays
    h->frame(1100);
    bool message_drawn = false;
    for (const auto& command : h->scene().commands())
        if (auto* run = std::get_if<platform::render::GlyphRunCommand>(&command)) message_drawn |= run->size == 14;
    EXPECT_TRUE(message_drawn);
    std::this_thread::sleep_until(first_failed + 2300ms);  // the first timer has ended
    EXPECT_FALSE(*first.lock_blocking());
    // A good paste meanwhile changes the colour at once; the message stays until its own timer ends.
    ASSERT_TRUE(clipboard.set_clipboard_text("#123456").ok());
    h->click_at(paste_x, paste_y);
    EXPECT_EQ(h->state().text(), "#123456");
    if (Clock::now() < second_failed + 1800ms) {
        EXPECT_EQ(*h->state().error.lock_blocking(), "Unsupported color space");
    }
    std::this_thread::sleep_until(second_failed + 3s);
    EXPECT_FALSE(*h->state().error.lock_blocking());
}

TEST_F(Picker, CopyPutsTheCurrentModesText)
{
    auto h = open(rgb(1, 0x88 / 255.0f, 0));
    h->click_at(copy_x, copy_y);
    EXPECT_EQ(h->shell().clipboard_text().value(), "#ff8800");
    h->click_at(toggle_x, toggle_y);
    h->click_at(copy_x, copy_y);
    EXPECT_EQ(h->shell().clipboard_text().value(), h->state().text());
    EXPECT_EQ(h->state().text().rfind("oklch(", 0), 0u);
    // A clipboard that refuses: only a line on standard error, nothing else changes.
    h->shell().set_clipboard_failing(true);
    testing::internal::CaptureStderr();
    h->click_at(copy_x, copy_y);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Failed to copy to clipboard: ", 0), 0u);
}

TEST_F(Picker, UpdateButtonShowsTheStatusAndHoverColours)
{
    auto h = open();
    const auto label = [&]() -> const platform::render::GlyphRunCommand* {
        for (const auto& command : h->scene().commands())
            if (auto* run = std::get_if<platform::render::GlyphRunCommand>(&command))
                if (run->size == 13) return run;
        return nullptr;
    };
    ASSERT_TRUE(label());
    EXPECT_EQ(label()->brush, h->state().theme(app::ThemeColor::Highlight));
    const auto [button_x, button_y] = middle(*h, app::control_id::update);
    h->move(button_x, button_y);
    EXPECT_TRUE(h->state().controls.hovered(app::control_id::update));
    h->frame(1100);
    h->frame(1400);
    EXPECT_EQ(label()->brush, (platform::color::Rgba{1, 1, 1, 1}));  // dark theme: white while hovered

    // A click while a check runs does nothing.
    *h->state().update_status.lock_blocking() = update::UpdateStatus::checking();
    h->press();
    h->release();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(*h->state().update_status.lock_blocking(), update::UpdateStatus::checking());
    // A click while up to date starts a check at once (this build's server is unreachable here, so it
    // then fails; either way it has left "up to date").
    *h->state().update_status.lock_blocking() = update::UpdateStatus::up_to_date({0, 5, 2, {}, {}});
    h->press();
    h->release();
    bool left = false;
    for (int i = 0; i < 200 && !left; ++i) {
        left = h->state().update_status.lock_blocking()->kind != update::UpdateStatus::Kind::UpToDate;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(left);
}

using platform::shell::LogicalKey;

TEST_F(Picker, KeysOutsideAFieldCopyPasteUndoAndRedo)
{
    auto h = open(rgb(1, 0x88 / 255.0f, 0));
    press_key(*h, LogicalKey::character("c"), {.control = true});
    EXPECT_EQ(h->shell().clipboard_text().value(), "#ff8800");

    ASSERT_TRUE(h->shell().set_clipboard_text(" #123456\n").ok());
    press_key(*h, LogicalKey::character("v"), {.control = true});
    EXPECT_EQ(h->state().text(), "#123456");
    EXPECT_TRUE(saved_soon("#123456"));
    // A paste that fails shows its message, as the button's does, and changes nothing to undo.
    ASSERT_TRUE(h->shell().set_clipboard_text("no colour").ok());
    press_key(*h, LogicalKey::character("v"), {.control = true});
    EXPECT_EQ(*h->state().error.lock_blocking(), "Color parsing failed");

    // Escape, Control+Z with Alt, and plain letters do nothing here.
    for (auto [key, modifiers] : {std::pair{LogicalKey::named("Escape"), platform::shell::Modifiers{}},
                                  {LogicalKey::character("z"), {.control = true, .alt = true}},
                                  {LogicalKey::character("z"), {}}}) {
        press_key(*h, key, modifiers);
        EXPECT_EQ(h->state().text(), "#123456");
        EXPECT_FALSE(h->app_state().editing);
    }

    press_key(*h, LogicalKey::character("z"), {.control = true});
    EXPECT_EQ(h->state().text(), "#ff8800");
    EXPECT_EQ(h->state().component_fields[2].text, "0");
    EXPECT_TRUE(saved_soon("#ff8800"));                            // an undo saves like any change
    press_key(*h, LogicalKey::character("z"), {.control = true});  // nothing older: nothing changes
    EXPECT_EQ(h->state().text(), "#ff8800");
    press_key(*h, LogicalKey::character("Z"), {.shift = true, .control = true});
    EXPECT_EQ(h->state().text(), "#123456");
    EXPECT_TRUE(saved_soon("#123456"));
    press_key(*h, LogicalKey::character("z"), {.control = true});
    press_key(*h, LogicalKey::character("y"), {.control = true});
    EXPECT_EQ(h->state().text(), "#123456");

    // A mode switch is one step; undoing it moves the toggle back too.
    h->click_at(toggle_x, toggle_y);
    EXPECT_TRUE(h->state().color().in(app::modes::oklch));
    press_key(*h, LogicalKey::character("z"), {.control = true});
    EXPECT_FALSE(h->state().color().in(app::modes::oklch));
    EXPECT_EQ(h->state().text(), "#123456");
    h->frame(1100);
    h->frame(1400);
    EXPECT_EQ(colour_text(h->scene())->size, 30);  // the RGB text size again
}

TEST_F(Picker, EachFinishedDragAndEditIsOneUndoStep)
{
    auto h = open(rgb(0, 0, 0));
    h->move(strip_x[0], strip_y);
    h->press();
    for (int step = 1; step <= 5; ++step) h->move(strip_x[0] + 20 * step, strip_y);
    h->release();
    EXPECT_EQ(h->state().text(), "#190000");
    type_into(*h, 1, "200");
    press_key(*h, LogicalKey::named("Enter"));
    EXPECT_EQ(h->state().text(), "#19c800");
    // Clicking a field and leaving it unchanged adds no step.
    h->click_at(strip_x[2], field_y);
    press_key(*h, LogicalKey::named("Enter"));
    // Control+Z in a field being edited ends the edit (a step of its own) and undoes it.
    type_into(*h, 2, "99");
    EXPECT_EQ(h->state().color().components[2], 99 / 255.0f);
    press_key(*h, LogicalKey::character("z"), {.control = true});
    EXPECT_FALSE(h->app_state().editing);
    EXPECT_FALSE(h->state().component_fields[2].editing);
    EXPECT_EQ(h->state().text(), "#19c800");
    EXPECT_EQ(h->state().component_fields[2].text, "0");

    press_key(*h, LogicalKey::character("z"), {.control = true});
    EXPECT_EQ(h->state().text(), "#190000");
    press_key(*h, LogicalKey::character("z"), {.control = true});
    EXPECT_EQ(h->state().text(), "#000000");
    EXPECT_TRUE(saved_soon("#000000"));
}

// Which field is edited, and what its editor holds with its selection marked ('^' anchor, '|' caret).
std::string editing(Harness& h)
{
    for (std::size_t i = 0; i < 3; ++i)
        if (h.state().component_fields[i].editing && h.app_state().editing) {
            const auto& editor = h.app_state().editing->editor;
            const auto selection = editor.engine.selection();
            std::string text = editor.text();
            text.insert(std::max(selection.anchor, selection.focus), "|");
            text.insert(std::min(selection.anchor, selection.focus), "^");
            return std::to_string(i) + ":" + text;
        }
    return h.app_state().editing ? "another" : "none";
}

TEST_F(Picker, TabWalksTheFieldsWithTheirTextSelected)
{
    auto h = open(rgb(1, 0.5f, 0));
    const platform::shell::Modifiers shift{.shift = true};
    struct Step {
        platform::shell::Modifiers modifiers;
        const char* expected;
    };
    const Step steps[] = {
        {{}, "0:^255|"}, {{}, "1:^127|"}, {{}, "2:^0|"}, {{}, "0:^255|"}, {shift, "2:^0|"}, {shift, "1:^127|"},
    };
    for (const auto& step : steps) {
        press_key(*h, LogicalKey::named("Tab"), step.modifiers);
        EXPECT_EQ(editing(*h), step.expected);
    }
    press_key(*h, LogicalKey::named("Escape"));
    EXPECT_EQ(editing(*h), "none");
    press_key(*h, LogicalKey::named("Tab"), shift);
    EXPECT_EQ(editing(*h), "2:^0|");

    // Typed, then Tab: the edit ends as Enter ends it (kept and saved), and the next field starts.
    press_key(*h, LogicalKey::character("9"));
    press_key(*h, LogicalKey::named("Tab"));
    EXPECT_EQ(editing(*h), "0:^255|");
    EXPECT_EQ(h->state().text(), "#ff7f09");
    EXPECT_TRUE(saved_soon("#ff7f09"));

    // The field reached by Tab shows its editing outline in the dark theme and in the light one.
    for (bool dark : {true, false}) {
        h->state().dark_mode = dark;
        h->frame(dark ? 2000 : 3000);
        h->frame(dark ? 2500 : 3500);
        const auto idle = rgb_at(*h, strip_x[1] - 20, field_y - 14);
        const auto edited = rgb_at(*h, strip_x[0] - 20, field_y - 14);
        EXPECT_NE(edited, idle) << dark;
    }
}

TEST_F(Picker, ArrowsStepTheEditedFieldByItsUnitClampedAtOnce)
{
    struct Case {
        State state;
        std::size_t field;
        const char* key;
        bool shift;
        const char* field_text;
        const char* colour_text;
    };
    auto oklch = [](float l, float c, float h) {
        State state;
        state.change(ColorValue::oklch(l, c, h), app::ColorChange::Load);
        return state;
    };
    const Case cases[] = {
        {rgb(0.5f, 0, 0), 0, "ArrowUp", false, "128", "#800000"},
        {rgb(0.5f, 0, 0), 0, "ArrowDown", true, "117", "#750000"},
        {rgb(0, 0, 250 / 255.0f), 2, "ArrowUp", true, "255", "#0000ff"},
        {rgb(0, 3 / 255.0f, 0), 1, "ArrowDown", true, "0", "#000000"},
        {oklch(0.5f, 0.1f, 120), 0, "ArrowUp", false, ".51", "oklch(0.51 0.10 120)"},
        {oklch(0.95f, 0.1f, 120), 0, "ArrowUp", true, "1.00", "oklch(1.00 0.10 120)"},
        {oklch(0.5f, 0.45f, 120), 1, "ArrowUp", true, ".50", "oklch(0.50 0.50 120)"},
        {oklch(0.5f, 0.1f, 120), 1, "ArrowDown", false, ".09", "oklch(0.50 0.09 120)"},
        {oklch(0.5f, 0.1f, 359), 2, "ArrowUp", true, "360", "oklch(0.50 0.10 360)"},
        {oklch(0.5f, 0.1f, 5), 2, "ArrowDown", true, "0", "oklch(0.50 0.10 0)"},
    };
    for (const auto& c : cases) {
        auto h = open(c.state);
        h->click_at(strip_x[c.field], field_y);
        press_key(*h, LogicalKey::named(c.key), {.shift = c.shift});
        const std::string label = std::string(c.key) + (c.shift ? "+Shift " : " ") + c.colour_text;
        EXPECT_EQ(editing(*h), std::to_string(c.field) + ":^" + c.field_text + "|") << label;
        EXPECT_EQ(h->state().text(), c.colour_text) << label;  // at once, while the edit goes on
        h->frame(1100);
        EXPECT_EQ(colour_text(h->scene()) != nullptr, true);
        // Nothing is saved before the edit ends; Enter then keeps the value and saves once.
        EXPECT_FALSE(saved()) << label;
        press_key(*h, LogicalKey::named("Enter"));
        EXPECT_EQ(h->state().component_fields[c.field].text, c.field_text) << label;
        EXPECT_TRUE(saved_soon(c.colour_text)) << label;
        std::filesystem::remove(state_path());
    }
}

// A mode that exists only here, HSL, as one row of the mode table and its conversion pair: the real window
// shows, steps, drags, types and undoes it with no other code knowing of it.
platform::color::Vec3 hsl_to_srgb(platform::color::Vec3 hsl)
{
    const float h = hsl[0], s = hsl[1], l = hsl[2];
    const auto channel = [&](float n) {
        const float k = std::fmod(n + h / 30, 12.0f);
        return l - s * std::min(l, 1 - l) * std::max(-1.0f, std::min({k - 3, 9 - k, 1.0f}));
    };
    return {channel(0), channel(8), channel(4)};
}

platform::color::Vec3 srgb_to_hsl(platform::color::Vec3 rgb)
{
    const float high = std::max({rgb[0], rgb[1], rgb[2]}), low = std::min({rgb[0], rgb[1], rgb[2]});
    const float l = (high + low) / 2, d = high - low;
    if (d == 0) return {0, 0, l};
    const float s = d / (1 - std::fabs(2 * l - 1));
    float h = high == rgb[0]   ? std::fmod((rgb[1] - rgb[2]) / d, 6.0f)
              : high == rgb[1] ? (rgb[2] - rgb[0]) / d + 2
                               : (rgb[0] - rgb[1]) / d + 4;
    h *= 60;
    return {h < 0 ? h + 360 : h, s, l};
}

void write_hsl(std::string& out, const ColorValue& color)
{
    const auto& c = color.components;
    out += "hsl(" + std::to_string(std::lround(c[0])) + " " + std::to_string(std::lround(c[1] * 100)) + "% " +
           std::to_string(std::lround(c[2] * 100)) + "%)";
}

constexpr app::ColorMode kHsl{
    .name = "HSL",
    .components = {{
        {"hue", 0, 360, true, 0.5f, 1, 0, false},
        {"saturation", 0, 1, false, 0.001f, 100, 0, false},
        {"lightness", 0, 1, false, 0.001f, 100, 0, false},
    }},
    .space = platform::color::Space::Hsl,
    .srgb_gamut = true,
    .steps_alpha = false,
    .text_size = 25,
    .to_srgb = hsl_to_srgb,
    .from_srgb = srgb_to_hsl,
    .write_text = write_hsl,
};

// Whether some pixel along the strip's row is within 2 of `want` in every channel.
bool strip_shows(Harness& h, platform::color::Rgba want)
{
    const int r = int(want.r * 255 + 0.5f), g = int(want.g * 255 + 0.5f), b = int(want.b * 255 + 0.5f);
    for (double x = 0; x < 350; x += 1) {
        const auto p = rgb_at(h, x, strip_y);
        if (std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2) return true;
    }
    return false;
}

TEST_F(Picker, AModeOfItsOwnRowIsShownDraggedTypedSteppedAndUndone)
{
    State state;
    state.change(ColorValue{&kHsl, {120, 0.5f, 0.25f, 1}}, app::ColorChange::Load);
    auto h = open(std::move(state));
    const auto fields = [&] {
        const auto& f = h->state().component_fields;
        return f[0].text + " " + f[1].text + " " + f[2].text;
    };
    EXPECT_EQ(h->state().text(), "hsl(120 50% 25%)");
    EXPECT_EQ(fields(), "120 50 25");
    EXPECT_EQ(rgb_at(*h, 175, 60), (std::array{32, 96, 32})) << "the swatch in sRGB";
    // The hue pills: 75° each way, wrapped.
    EXPECT_TRUE(strip_shows(*h, app::display_color(ColorValue{&kHsl, {45, 0.5f, 0.25f, 1}})));
    EXPECT_TRUE(strip_shows(*h, app::display_color(ColorValue{&kHsl, {195, 0.5f, 0.25f, 1}})));

    // A drag of 40 pixels on the hue strip turns it 20°; the texts follow in the same frame.
    h->move(strip_x[0], strip_y);
    h->press();
    h->move(strip_x[0] + 40, strip_y);
    EXPECT_EQ(h->state().text(), "hsl(140 50% 25%)");
    EXPECT_EQ(fields(), "140 50 25");
    h->release();
    EXPECT_TRUE(saved_soon("hsl(140 50% 25%)"));

    // Typed in the field's own unit (percent), then stepped by one of it, clamped at the top.
    type_into(*h, 1, "60");
    EXPECT_NEAR(h->state().color().components[1], 0.6f, 1e-6);
    press_key(*h, LogicalKey::named("Enter"));
    EXPECT_EQ(h->state().text(), "hsl(140 60% 25%)");
    h->click_at(strip_x[2], field_y);
    press_key(*h, LogicalKey::named("ArrowUp"), {.shift = true});
    EXPECT_EQ(fields(), "140 60 35");
    for (int i = 0; i < 8; ++i) press_key(*h, LogicalKey::named("ArrowUp"), {.shift = true});
    EXPECT_EQ(fields(), "140 60 100");
    press_key(*h, LogicalKey::named("Enter"));
    EXPECT_TRUE(saved_soon("hsl(140 60% 100%)"));

    // Every finished change is an undo step of its own.
    for (const char* text : {"hsl(140 60% 25%)", "hsl(140 50% 25%)", "hsl(120 50% 25%)"}) {
        press_key(*h, LogicalKey::character("z"), {.control = true});
        EXPECT_EQ(h->state().text(), text);
    }
    EXPECT_EQ(fields(), "120 50 25");
}

// ---- The panel beside the window -------------------------------------------------------------------------

// The whole window, panel included, from `state` at rest.
std::unique_ptr<Harness> open_window(State state = {})
{
    state.change(state.color(), app::ColorChange::Load);
    auto harness =
        std::make_unique<Harness>(std::move(state), app::window_view,
                                  Harness::Options{.width = 350, .height = 250, .scale = 1, .on_frame = app::on_frame});
    harness->frame(0);
    harness->frame(1000);
    return harness;
}

// Control+P, then frames until every glide has ended; `ms` is the clock, moved on past them.
void toggle_panel_and_settle(Harness& h, double& ms)
{
    press_key(h, platform::shell::LogicalKey::character("p"), {.control = true});
    for (int i = 0; i < 30; ++i) h.frame(ms += 20);
    h.frame(ms += 1000);
}

bool same_pixels(const platform::render::Frame& a, const platform::render::Frame& b, std::uint32_t width)
{
    if (a.height != b.height || a.width < width || b.width < width) return false;
    std::size_t differing = 0;
    std::uint32_t left = width, right = 0, top = a.height, bottom = 0;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                ++differing;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
            }
    if (differing)
        ADD_FAILURE() << differing << " pixels differ in x " << left << ".." << right << ", y " << top << ".."
                      << bottom;
    return differing == 0;
}

TEST_F(Picker, PanelOpensBesideTheWindowAndClosingLeavesTheWindowAsItWas)
{
    auto h = open_window(rgb(0.2f, 0.4f, 0.6f));
    double ms = 1000;
    const platform::render::Frame closed = h->frame(ms += 1000);  // the panel never opened

    toggle_panel_and_settle(*h, ms);
    const platform::render::Frame& open = h->frame(ms += 20);
    EXPECT_EQ(open.width, 650u);
    EXPECT_TRUE(same_pixels(open, closed, 350)) << "the window's own part is unchanged beside the panel";
    // The rows of the panel's list, each form's field among them.
    ASSERT_TRUE(h->control_area(ui_test::Control::text_field, app::panel_id::fields ^ 0));
    EXPECT_GT(h->control_area(ui_test::Control::text_field, app::panel_id::fields ^ 0)->x, 350);

    toggle_panel_and_settle(*h, ms);
    const platform::render::Frame& again = h->frame(ms += 20);
    EXPECT_EQ(again.width, 350u);
    EXPECT_TRUE(same_pixels(again, closed, 350)) << "closed, the window is pixel for pixel as never opened";
    EXPECT_FALSE(h->control_area(ui_test::Control::text_field, app::panel_id::fields ^ 0));
}

TEST_F(Picker, ControlDigitsCopyTheShownFormsAndTheCopyButtonToo)
{
    auto h = open_window(rgb(0.2f, 0.4f, 0.6f));
    double ms = 1000;
    // From anywhere: the panel closed, too.
    press_key(*h, platform::shell::LogicalKey::character("3"), {.control = true});
    EXPECT_EQ(*h->shell().clipboard_text(), "hsl(210 50% 40%)");

    toggle_panel_and_settle(*h, ms);
    const auto button = h->control_area(ui_test::Control::button, app::panel_id::copies ^ 1);
    ASSERT_TRUE(button);
    h->click_at(button->x + button->width / 2, button->y + button->height / 2);
    EXPECT_EQ(*h->shell().clipboard_text(), "rgb(51 102 153)");
    EXPECT_EQ(*h->state().copied_row.lock_blocking(), std::optional<std::size_t>(1));
}

// Clicks the field of form `form` and types `text` into it, then Enter.
void type_into_row(Harness& h, double& ms, std::size_t form, std::string_view text)
{
    const auto field = h.control_area(ui_test::Control::text_field, app::panel_id::fields ^ form);
    ASSERT_TRUE(field);
    h.click_at(field->x + field->width / 2, field->y + field->height / 2);
    h.frame(ms += 20);  // the click's copy, and the whole text selected
    for (char c : text) h.key(platform::shell::LogicalKey::character(std::string(1, c)));
    h.key(platform::shell::LogicalKey::named("Enter"));
    h.frame(ms += 20);
}

TEST_F(Picker, TextTypedIntoARowSetsTheColourAsOneUndoStep)
{
    auto h = open_window(rgb(0.2f, 0.4f, 0.6f));
    const ColorValue before = h->state().color();
    double ms = 1000;
    toggle_panel_and_settle(*h, ms);

    type_into_row(*h, ms, 4, "lab(50% 40 -20)");
    EXPECT_EQ(*h->shell().clipboard_text(), "lab(41.52 -4.57 -33.49)") << "the click copied the row";
    const auto wanted = app::typed_color("lab(50% 40 -20)", app::modes::rgb);
    ASSERT_TRUE(wanted.ok());
    EXPECT_EQ(h->state().color(), wanted.value());
    EXPECT_EQ(h->state().text(), app::color_text(wanted.value()));

    press_key(*h, platform::shell::LogicalKey::character("z"), {.control = true});
    EXPECT_EQ(h->state().color(), before);
}

TEST_F(Picker, TextThatDoesNotParseShowsItsMessageInTheRow)
{
    auto h = open_window(rgb(0.2f, 0.4f, 0.6f));
    const ColorValue before = h->state().color();
    double ms = 1000;
    toggle_panel_and_settle(*h, ms);

    type_into_row(*h, ms, 0, "lab(50% forty)");
    EXPECT_EQ(h->state().color(), before);
    const auto message = *h->state().row_message.lock_blocking();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->first, 0u);
    EXPECT_EQ(message->second, "Color parsing failed");
    // Shown in the row, in place of its field.
    EXPECT_FALSE(h->control_area(ui_test::Control::text_field, app::panel_id::fields ^ 0));
}

TEST(TypedColor, AnySpaceTheParserKnowsArrivesInTheWindowsMode)
{
    struct Case {
        std::string_view text;
        const app::ColorMode* mode;
        std::array<float, 3> srgb;  // gamma-encoded, within a byte
    };
    for (const Case& c : {Case{"hsl(210 50% 40%)", &app::modes::rgb, {0.2f, 0.4f, 0.6f}},
                          Case{"  336699 ", &app::modes::oklch, {0.2f, 0.4f, 0.6f}},
                          Case{"color(srgb-linear 0.0331 0.13287 0.31855)", &app::modes::rgb, {0.2f, 0.4f, 0.6f}},
                          Case{"lch(41.52 33.8 262.23)", &app::modes::oklch, {0.2f, 0.4f, 0.6f}}}) {
        const auto color = app::typed_color(c.text, *c.mode);
        ASSERT_TRUE(color.ok()) << c.text;
        EXPECT_EQ(color.value().mode, c.mode) << c.text;
        const auto shown = app::display_color(color.value());
        EXPECT_NEAR(shown.r, c.srgb[0], 0.5f / 255) << c.text;
        EXPECT_NEAR(shown.g, c.srgb[1], 0.5f / 255) << c.text;
        EXPECT_NEAR(shown.b, c.srgb[2], 0.5f / 255) << c.text;
    }
    EXPECT_EQ(app::typed_color("not a colour", app::modes::rgb).error().message, "Color parsing failed");
}

}  // namespace
