/*
 * Checks how bindings read and write a piece of application state, first with hand-written getters
 * and setters, then with the ones made for a ControlStates map. That map holds the hover, press
 * and drag flags of many controls under their ids. The tests act as the controls would, calling
 * set and update on the bindings, and then look at the map directly. A toggle's position is the
 * exception: it stays in the application's own state and is just read through the binding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ui/binding.h>
#include <ui/control_states.h>

namespace {

struct State {
    ui::ButtonState button;
    ui::ToggleState toggle;
    std::vector<std::string> calls;
};

TEST(Binding, copies_share_the_callbacks)
{
    // The getter counts its calls in its own capture: copies that shared nothing would each count alone.
    int gets = 0;
    ui::Binding<State, ui::ButtonState> binding(
        [n = 0, &gets](State& s) mutable {
            gets = ++n;
            return s.button;
        },
        [](State& s, ui::ButtonState v) { s.button = v; });
    const auto copy = binding;
    State state;
    binding.get(state);
    copy.get(state);
    copy.get(state);
    // One call through the original and two through the copy. With separate counters the copy
    // would have reached 2 and left that in gets.
    EXPECT_EQ(gets, 3);

    copy.set(state, {.hovered = true, .depressed = false});
    EXPECT_EQ(binding.get(state), (ui::ButtonState{.hovered = true, .depressed = false}));
}

TEST(Binding, update_reads_changes_and_writes_back_once)
{
    ui::Binding<State, ui::ToggleState> binding(
        [](State& s) {
            s.calls.push_back("get");
            return s.toggle;
        },
        [](State& s, ui::ToggleState v) {
            s.calls.push_back("set");
            s.toggle = v;
        });
    State state;
    state.toggle.hovered = true;
    // The callback works on the value the getter returned. Flags it leaves alone, such as hovered
    // here, are written back unchanged.
    binding.update(state, [&](ui::ToggleState& t) {
        state.calls.push_back("f");
        t.on = !t.on;
    });
    EXPECT_EQ(state.toggle, (ui::ToggleState{.hovered = true, .depressed = false, .on = true}));
    EXPECT_EQ(state.calls, (std::vector<std::string>{"get", "f", "set"}));
}

// A window's controls in one ControlStates.
struct Window {
    ui::ControlStates controls;
    bool wide = false;
};
// The ids are spaced out because a strip's flags are stored under group ^ index: strip 1 of 0x300
// uses 0x301, which must not be another control's id.
constexpr ui::ViewId kCopy = 0x100, kMode = 0x200, kStrips = 0x300;

TEST(ControlStates, each_control_keeps_its_own_flags_and_all_false_leaves_no_entry)
{
    Window w;
    const auto copy = ui::bind_control(&Window::controls, kCopy);
    const auto mode = ui::bind_toggle(&Window::controls, kMode, &Window::wide);
    const auto strip = ui::bind_strip(&Window::controls, kStrips, 1);
    copy.set(w, {.hovered = true, .depressed = true});
    mode.update(w, [](ui::ToggleState& t) { t.hovered = true; });
    strip.update(w, [](ui::StripState& s) { s.dragged = true; });
    EXPECT_EQ(w.controls.flags(kCopy), (ui::ButtonState{.hovered = true, .depressed = true}));
    EXPECT_EQ(w.controls.flags(kMode), (ui::ButtonState{.hovered = true, .depressed = false}));
    // The group's own id holds the index of the dragged strip, here 1, not a flag.
    EXPECT_EQ(w.controls.dragged(kStrips), 1u);
    EXPECT_EQ(w.controls.flags(kStrips ^ 1), ui::ButtonState{}) << "dragged is not hovered";
    // Two entries of button flags and one for the strip group's drag.
    EXPECT_EQ(w.controls.size(), 3u);

    // What the controls' handlers write as the pointer leaves and the press ends.
    copy.set(w, {});
    mode.update(w, [](ui::ToggleState& t) { t.hovered = false; });
    strip.update(w, [](ui::StripState& s) { s.dragged = false; });
    // Entries whose flags are back to false are removed, so the map does not fill up with controls
    // that are at rest.
    EXPECT_EQ(w.controls.size(), 0u);
    EXPECT_EQ(w.controls, ui::ControlStates{});
}

TEST(ControlStates, a_toggle_reads_its_position_from_the_application_and_drops_its_own_flip)
{
    Window w;
    const auto by_member = ui::bind_toggle(&Window::controls, kMode, &Window::wide);
    const auto by_getter = ui::bind_toggle(&Window::controls, kMode, [](const Window& s) { return !s.wide; });
    EXPECT_FALSE(by_member.get(w).on);
    EXPECT_TRUE(by_getter.get(w).on);
    // A release: the action has switched the mode, then the toggle writes its flags with `on` flipped again.
    w.wide = true;
    // The getter reports on as true from wide, the callback flips it to false, and the setter
    // keeps just the flags. If it stored on as well, the action's switch would be undone.
    by_member.update(w, [](ui::ToggleState& t) {
        t.depressed = false;
        t.on = !t.on;
    });
    EXPECT_TRUE(w.wide);
    EXPECT_EQ(by_member.get(w), (ui::ToggleState{.hovered = false, .depressed = false, .on = true}));
}

TEST(ControlStates, a_strip_group_answers_which_strip_is_dragged)
{
    Window w;
    const ui::Binding<Window, ui::StripState> strips[] = {ui::bind_strip(&Window::controls, kStrips, 0),
                                                          ui::bind_strip(&Window::controls, kStrips, 1)};
    strips[0].update(w, [](ui::StripState& s) { s.dragged = true; });
    strips[1].update(w, [](ui::StripState& s) { s.hovered = true; });  // the drag goes over the other strip
    EXPECT_EQ(w.controls.dragged(kStrips), 0u);
    EXPECT_EQ(strips[0].get(w), (ui::StripState{.hovered = false, .dragged = true, .another_dragged = false}));
    // another_dragged follows from the group's index: it is 0, which is not this strip's 1.
    EXPECT_EQ(strips[1].get(w), (ui::StripState{.hovered = true, .dragged = false, .another_dragged = true}));
    EXPECT_TRUE(w.controls.hovered(kStrips ^ 1)) << "a strip's flags are under group ^ index";

    // A strip writes back its whole state, so the hover update above also wrote dragged as false
    // for strip 1. If that cleared the group's index without comparing it, hovering a neighbour
    // would end the drag.
    strips[1].update(w, [](ui::StripState& s) { s.dragged = false; });
    EXPECT_EQ(w.controls.dragged(kStrips), 0u) << "only the dragged strip ends its drag";
    strips[0].update(w, [](ui::StripState& s) { s.dragged = false; });
    // Tests for no index at all, which differs from index 0: strip 0 being dragged would count as
    // true here.
    EXPECT_FALSE(w.controls.dragged(kStrips));
    EXPECT_FALSE(w.controls.dragged(kStrips ^ 1)) << "groups are apart from strips";
}

}  // namespace
