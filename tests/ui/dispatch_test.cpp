// Input dispatch through the real runner: hit-testing, press/drag/release sequences, hover, keys,
// scroll, other buttons, and whether a frame asks for the next one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

using namespace ui_test;
using layout::Area;
using ui::ClickPhase;

namespace {

// A set of rectangles, each with the handlers it is given, drawn in list order (later ones on top).
struct Target {
    std::string name;
    Area area;
    // Doubles as the switch list for desk_view: each flag set here makes it attach the matching
    // handler. With no flag set, the target is drawn but gets no handler.
    ui::InteractionType wants;
};
// State of the application under test. Each handler call appends one line to log, so comparing log
// checks which handlers ran, in what order and with what values.
struct Desk {
    std::vector<Target> targets;
    std::vector<std::string> log;
};
using H = Harness<Desk>;
using K = H::K;

std::string phase_name(ClickPhase p)
{
    return p == ClickPhase::Pressed ? "pressed" : p == ClickPhase::Released ? "released" : "cancelled";
}

// Rebuilds one layer per target from the current state, so a test that changes targets sees the
// change at the next frame. Handlers receive the Desk as an argument instead of capturing a
// reference to it.
H::Node desk_view(Desk& desk, H::AppState&)
{
    std::vector<H::Node> layers;
    for (std::size_t i = 0; i < desk.targets.size(); ++i) {
        const Target& t = desk.targets[i];
        // Copied so that each handler owns its text and does not depend on the targets vector
        // staying unchanged.
        const std::string name = t.name;
        // The targets share this one ui::id() call, so the index is mixed in to tell them apart.
        auto view = K::view(ui::rect(ui::id() ^ i).fill({0, 0, 1, 1}));
        if (t.wants.click)
            view = std::move(view).on_click([name](Desk& d, H::AppState&, ui::Point p, Area, ClickPhase phase) {
                // This x is in window coordinates and is cut to a whole number: a press at 10.5
                // logs 10.
                d.log.push_back(name + " click " + phase_name(phase) + " " + std::to_string(int(p.x)));
            });
        if (t.wants.click_outside)
            view = std::move(view).on_click_outside(
                [name](Desk& d, H::AppState&, ui::Point, Area, ClickPhase) { d.log.push_back(name + " outside"); });
        if (t.wants.drag)
            view = std::move(view).on_drag([name](Desk& d, H::AppState&, ui::DragPhase phase,
                                                  const ui::interaction::DragInfo& info) {
                const char* kind = phase == ui::DragPhase::Start  ? " drag start "
                                   : phase == ui::DragPhase::Move ? " drag "
                                                                  : " drag end ";
                // Unlike the click line, this x is relative to the view: with its left edge at 20
                // and the pointer at 35 it logs 15.
                d.log.push_back(name + kind + std::to_string(int(info.current_relative.x)) + " delta " +
                                std::to_string(int(info.delta.x)) + " distance " + std::to_string(int(info.distance)));
            });
        if (t.wants.hover)
            view = std::move(view).on_hover([name](Desk& d, H::AppState&, bool inside) {
                d.log.push_back(name + (inside ? " hover in" : " hover out"));
            });
        if (t.wants.key)
            view = std::move(view).on_key(
                [name](Desk& d, H::AppState&, const ui::Key& key) { d.log.push_back(name + " key " + key.value); });
        if (t.wants.scroll)
            view = std::move(view).on_scroll([name](Desk& d, H::AppState&, float dx, float dy) {
                d.log.push_back(name + " scroll " + std::to_string(int(dx)) + "," + std::to_string(int(dy)));
            });
        layers.push_back(placed(std::move(view).finish(), t.area));
    }
    // List order becomes stacking order, which the hit tests rely on where areas overlap.
    return layout::stack(std::move(layers)).expand();
}

using Log = std::vector<std::string>;
constexpr ui::InteractionType clicks{.click = true};

H desk(std::vector<Target> targets) { return H(Desk{std::move(targets), {}}, desk_view); }

}  // namespace

TEST(Dispatch, NothingHappensBeforeThePointerHasMoved)
{
    // The view covers the origin, so a pointer position that merely defaulted to (0, 0) would hit
    // it and show up in the log.
    H h = desk({{"a", {0, 0, 200, 100}, {.click = true, .drag = true, .scroll = true}}});
    h.press();
    h.release();
    h.send(platform::shell::MouseWheel{platform::shell::LineDelta{0, 1}, {}});
    EXPECT_TRUE(h.state().log.empty());
    EXPECT_FALSE(h.window().press);
}

TEST(Dispatch, PressHitsStrictlyInsideThenWithinTenPixelsThenTopmost)
{
    struct Case {
        double x, y;
        const char* hit;  // "" for none
    };
    // a: 20..60 × 20..60, b: 50..90 × 20..60 over a, c (not clickable) over the grace zone at the right.
    const Case cases[] = {
        {30, 30, "a"},    // inside
        {20, 30, "a"},    // on a's left edge: inside nothing, so the grace finds a
        {55, 30, "b"},    // both contain it: b is drawn last
        {10.5, 30, "a"},  // 9.5 outside a
        {9.5, 30, ""},    // 10.5 outside a
        {95, 40, "b"},    // 5 right of b
        {30, 69, "a"},    // 9 below a
    };
    for (const Case& c : cases) {
        // A fresh harness for each case, because the press is not released and would still be held
        // in the next one.
        H h = desk({{"a", {20, 20, 40, 40}, clicks}, {"b", {50, 20, 40, 40}, clicks}});
        h.move(c.x, c.y);
        h.press();
        Log expected;
        // An empty hit leaves expected empty, so a miss must log nothing. The cast matches the one
        // in the click handler.
        if (*c.hit) expected.push_back(std::string(c.hit) + " click pressed " + std::to_string(int(c.x)));
        EXPECT_EQ(h.state().log, expected) << c.x << "," << c.y;
        EXPECT_EQ(h.window().press.has_value(), *c.hit != 0);
    }
}

TEST(Dispatch, GraceIsOnlyForPointsNoClickableAreaContains)
{
    // The press lands inside `big` and 7 pixels left of `small`: inside wins over near.
    H h = desk({{"big", {0, 0, 110, 100}, clicks}, {"small", {112, 10, 20, 20}, clicks}});
    // small is last in the list, so stacking order alone would favour it. The result shows that
    // areas containing the point are tried before near ones.
    h.move(105, 20);
    h.press();
    EXPECT_EQ(h.state().log, (Log{"big click pressed 105"}));
}

TEST(Dispatch, ClickAndDragOnOneViewAndReleaseInsideOrOutside)
{
    // One view takes both gestures. The press then reaches only the click handler, with no drag
    // start, and on release the click handler runs before the drag end.
    H h = desk({{"s", {20, 20, 40, 40}, {.click = true, .drag = true}}});
    h.move(30, 30);
    h.press();
    h.move(35, 30);
    h.move(45, 30);
    h.release();
    // With the left edge at 20 and the press at 30, the move to 35 gives 15, 5, 5 and the move to
    // 45 gives 25, 10, 15. The drag end repeats the last position and distance with delta 0.
    EXPECT_EQ(h.state().log,
              (Log{"s click pressed 30", "s drag 15 delta 5 distance 5", "s drag 25 delta 10 distance 15",
                   "s click released 45", "s drag end 25 delta 0 distance 15"}));

    h.state().log.clear();
    // No button is held during this move, so it adds no drag line. A press left over from the
    // first round would show up here.
    h.move(30, 30);
    h.press();
    h.move(100, 30);
    h.release();
    // The pointer is 40 past the right edge at 60, yet the drag follows it. Releasing there
    // cancels the click, while the drag still ends as usual.
    EXPECT_EQ(h.state().log, (Log{"s click pressed 30", "s drag 80 delta 70 distance 70", "s click cancelled 100",
                                  "s drag end 80 delta 0 distance 70"}));
    EXPECT_FALSE(h.window().press);
}

TEST(Dispatch, DragOnlyViewGetsDragStartAndClickOutsideGoesToEveryOtherView)
{
    H h = desk({{"o", {0, 0, 10, 10}, {.click_outside = true}},
                {"d", {20, 20, 40, 40}, {.drag = true}},
                {"o2", {25, 25, 10, 10}, {.click_outside = true}}});
    h.move(50, 50);
    h.press();
    // Outside handlers run first, the topmost one leading, and then the drag starts. o2 lies over
    // d but spans only 25 to 35, so 50 is outside it. The drag start is relative to d: 50 - 20 =
    // 30.
    EXPECT_EQ(h.state().log, (Log{"o2 outside", "o outside", "d drag start 30 delta 0 distance 0"}));
}

TEST(Dispatch, EveryMoveHoversEveryHoverHandlerWithInsideFlag)
{
    H h = desk({{"a", {0, 0, 50, 50}, {.hover = true}}, {"b", {100, 0, 50, 50}, {.hover = true}}});
    h.move(10, 10);
    h.move(20, 10);
    h.send(platform::shell::CursorLeft{});
    // Hover is reported per move, not per change, hence the repeated lines. Nothing follows the
    // second move, so CursorLeft calls no hover handler.
    EXPECT_EQ(h.state().log, (Log{"a hover in", "b hover out", "a hover in", "b hover out"}));
}

TEST(Dispatch, KeysReachEveryKeyHandlerAndModifiersAreKept)
{
    // No pointer move is sent in this test: keys do not depend on where the pointer is. The dead
    // key is absent from the expected log because it reaches no handler.
    H h = desk({{"a", {0, 0, 50, 50}, {.key = true}}, {"b", {100, 0, 50, 50}, {.key = true}}});
    h.key(platform::shell::LogicalKey::named("Enter"));
    h.key(platform::shell::LogicalKey{platform::shell::LogicalKey::Kind::Dead, "^"});
    // A release carries its key but is never a key press for handlers.
    h.send(platform::shell::KeyboardInput{
        platform::shell::ElementState::Released, platform::shell::LogicalKey::named("Escape"), false, {}});
    EXPECT_EQ(h.state().log, (Log{"a key Enter", "b key Enter"}));
    h.send(platform::shell::ModifiersChanged{{.shift = true}});
    ASSERT_TRUE(h.window().modifiers);
    EXPECT_TRUE(h.window().modifiers->shift);
}

TEST(Dispatch, ScrollGoesToTheTopmostScrollViewInLinesOfTenPixelsOrPixelsAsGiven)
{
    H h = desk({{"under", {0, 0, 100, 100}, {.scroll = true}}, {"over", {0, 0, 50, 50}, {.scroll = true}}});
    h.move(20, 20);
    h.send(platform::shell::MouseWheel{platform::shell::LineDelta{0, 1}, {}});
    h.send(platform::shell::MouseWheel{platform::shell::PixelDelta{3, -7}, {}});
    h.move(70, 70);
    h.send(platform::shell::MouseWheel{platform::shell::LineDelta{-2, 0}, {}});
    // A line counts as 10 pixels with its sign kept, so 1 gives 10 and -2 gives -20. The last
    // event goes to under because over ends at 50 and the pointer is at 70.
    EXPECT_EQ(h.state().log, (Log{"over scroll 0,10", "over scroll 3,-7", "under scroll -20,0"}));
}

TEST(Dispatch, OtherButtonsDoNothing)
{
    using Kind = platform::shell::MouseButton::Kind;
    H h = desk({{"a", {0, 0, 100, 100}, {.click = true, .drag = true}}});
    // Puts the pointer on the view first, so that the empty log is due to the button and not to a
    // missed hit.
    h.move(20, 20);
    for (Kind kind : {Kind::Right, Kind::Middle, Kind::Back, Kind::Forward, Kind::Other}) {
        h.press(kind);
        h.release(kind);
    }
    EXPECT_TRUE(h.state().log.empty());
    EXPECT_FALSE(h.window().press);
}

TEST(Dispatch, PositionsAreLogicalAtScaleTwo)
{
    // Built directly because desk() takes no options. A physical position reaching the handler
    // would log 60 instead of 30.
    H h(Desk{{{"a", {20, 20, 40, 40}, clicks}}, {}}, desk_view,
        {.width = 100, .height = 100, .scale = 2, .configure = {}});
    h.move(30, 30);  // the harness sends (60, 60) physical
    h.press();
    EXPECT_EQ(h.state().log, (Log{"a click pressed 30"}));
    // Pixels are read in logical coordinates too: this one is just inside the corner at (20, 20).
    EXPECT_EQ(h.pixel(21, 21), 0xff0000ffu);
}

TEST(Dispatch, HandlerWithoutCallbackIsRegisteredButNeverCalled)
{
    auto view = [](Desk&, H::AppState&) -> H::Node {
        // raw registers interest in clicks without a callback, which is enough to create an entry
        // in gestures().
        return K::view(ui::rect(ui::id())).raw({.click = true}).finish();
    };
    H h(Desk{}, view);
    ASSERT_EQ(h.gestures().size(), 1u);
    h.move(100, 50);
    h.press();  // the entry is the target: the press is taken though nothing is called
    EXPECT_TRUE(h.window().press);
}

TEST(Frames, AnotherFrameOnlyWhileSomethingAnimates)
{
    H h = desk({{"a", {0, 0, 50, 50}, {}}});
    EXPECT_FALSE(h.app().animating());
    // Only the state changes here. frame(0) picks up the new place and starts a 200 ms glide,
    // which is still running at 199 and done at 200.
    h.state().targets[0].area.x = 100;
    h.frame(0);
    EXPECT_TRUE(h.app().animating());
    h.frame(199);
    EXPECT_TRUE(h.app().animating());
    h.frame(200);
    EXPECT_FALSE(h.app().animating()) << "the first frame after the last animation ends asks for none";
}

TEST(HandlerApi, RequestRedrawAndClipboardGoThroughTheShell)
{
    H h = desk({});
    // Kept as a base, so that only frames presented after the requests count.
    const auto presented = h.presented();
    h.app_state().request_redraw();
    h.app_state().request_redraw();  // merged with the first
    h.shell().run_until_idle(h.app());
    EXPECT_EQ(h.presented(), presented + 1);

    EXPECT_TRUE(h.app_state().set_clipboard_text("#ff8000").ok());
    auto text = h.app_state().clipboard_text();
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(), "#ff8000");
    h.shell().set_clipboard_failing(true);
    // A failed read comes back as a result that tests false, so it has to be checked before
    // value() is used.
    EXPECT_FALSE(h.app_state().clipboard_text());
}
