#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ui/binding.h>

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
    binding.update(state, [&](ui::ToggleState& t) {
        state.calls.push_back("f");
        t.on = !t.on;
    });
    EXPECT_EQ(state.toggle, (ui::ToggleState{.hovered = true, .depressed = false, .on = true}));
    EXPECT_EQ(state.calls, (std::vector<std::string>{"get", "f", "set"}));
}

}  // namespace
