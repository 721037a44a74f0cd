#pragma once
// The hover and press flags of all of a window's buttons, toggles and strips in one map keyed by the control's
// id, kept as one member of State, and the bindings the controls take from it: a new control adds no field
// to State.
//
//     struct State {
//         ui::ControlStates controls;
//         bool wide = false;
//     };
//     // copy, mode and strips: ViewId constants, e.g. ui::const_hash("app::copy_button", 0, 0).
//     ui::Button<State>(copy, ui::bind_control(&State::controls, copy)).text("Copy").action(copy_color)...
//     ui::Toggle<State>(mode, ui::bind_toggle(&State::controls, mode, &State::wide)).action(switch_mode)...
//     ui::Strip<State>(strips ^ i, ui::bind_strip(&State::controls, strips, i)).on_drag(...)...
//
//     if (state.controls.dragged(strips)) return;  // a drag on one of the strips owns the colour
//     bool over_copy = state.controls.hovered(copy);

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "ui/binding.h"

namespace ui {

using ViewId = std::uint64_t;

class ControlStates {
public:
    // The flags of the control `control`; all false for a control the map holds nothing for.
    ButtonState flags(ViewId control) const
    {
        const auto it = flags_.find(control);
        return it == flags_.end() ? ButtonState{} : it->second;
    }
    bool hovered(ViewId control) const { return flags(control).hovered; }
    bool depressed(ViewId control) const { return flags(control).depressed; }
    // Every hover handler hears every pointer move, so flags back at all false leave no entry behind.
    void set(ViewId control, ButtonState flags)
    {
        if (flags == ButtonState{})
            flags_.erase(control);
        else
            flags_[control] = flags;
    }

    // The strip of `group` that a drag began on and still goes on for, if any.
    std::optional<std::size_t> dragged(ViewId group) const
    {
        const auto it = dragged_.find(group);
        return it == dragged_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }
    void set_dragged(ViewId group, std::optional<std::size_t> strip)
    {
        if (strip)
            dragged_[group] = *strip;
        else
            dragged_.erase(group);
    }

    // Controls and strip groups the map holds something for.
    std::size_t size() const { return flags_.size() + dragged_.size(); }

    friend bool operator==(const ControlStates&, const ControlStates&) = default;

private:
    std::unordered_map<ViewId, ButtonState> flags_;
    std::unordered_map<ViewId, std::size_t> dragged_;
};

// A button's flags, under its id.
template <class State>
Binding<State, ButtonState> bind_control(ControlStates State::*controls, ViewId button)
{
    return {[=](State& s) { return (s.*controls).flags(button); },
            [=](State& s, ButtonState flags) { (s.*controls).set(button, flags); }};
}

// A toggle's flags, under its id, with its position read through `on` (a member pointer or a callable on
// State). The toggle's own flip of the position after its action is dropped: the action changes what `on`
// reads.
template <class State, class On>
Binding<State, ToggleState> bind_toggle(ControlStates State::*controls, ViewId toggle, On on)
{
    return {[=](State& s) {
                const ButtonState flags = (s.*controls).flags(toggle);
                return ToggleState{flags.hovered, flags.depressed, bool(std::invoke(on, s))};
            },
            [=](State& s, ToggleState t) {
                (s.*controls).set(toggle, {t.hovered, t.depressed});
            }};
}

// Strip `index` of `group`: its hover flag under `group ^ index` (the id to build it with), and which strip
// of the group, if any, is dragged under `group`.
template <class State>
Binding<State, StripState> bind_strip(ControlStates State::*controls, ViewId group, std::size_t index)
{
    const ViewId strip = group ^ index;
    return {[=](State& s) {
                const ControlStates& c = s.*controls;
                const std::optional<std::size_t> which = c.dragged(group);
                return StripState{c.hovered(strip), which == index, which && *which != index};
            },
            [=](State& s, StripState flags) {
                ControlStates& c = s.*controls;
                c.set(strip, {flags.hovered, false});
                if (flags.dragged)
                    c.set_dragged(group, index);
                else if (c.dragged(group) == index)
                    c.set_dragged(group, std::nullopt);
            }};
}

}  // namespace ui
