#pragma once
// A typed window into the application's State, and the small interaction states that controls keep there
// so that they survive the per-frame rebuilding of the view tree.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ui {

template <class State, class T>
class Binding {
public:
    using Getter = std::function<T(State&)>;
    using Setter = std::function<void(State&, T)>;

    Binding(Getter get, Setter set)
        : get_(std::make_shared<const Getter>(std::move(get))), set_(std::make_shared<const Setter>(std::move(set)))
    {
    }

    T get(State& state) const { return (*get_)(state); }
    void set(State& state, T value) const { (*set_)(state, std::move(value)); }

    // Reads the value, lets `f` change it, writes it back.
    template <class F>
    void update(State& state, F&& f) const
    {
        T value = get(state);
        std::forward<F>(f)(value);
        set(state, std::move(value));
    }

private:
    // Shared so that copying a binding (which every rebuilt view does) never copies the callbacks' captures.
    std::shared_ptr<const Getter> get_;
    std::shared_ptr<const Setter> set_;
};

// A binding to one member of State: `ui::bind(&State::copy_button)`.
template <class State, class T>
Binding<State, T> bind(T State::*member)
{
    return {[member](State& s) { return s.*member; }, [member](State& s, T value) { s.*member = std::move(value); }};
}

// A binding to one element of an array member: `ui::bind(&State::component_fields, 2)`.
template <class State, class T, std::size_t N>
Binding<State, T> bind(std::array<T, N> State::*member, std::size_t index)
{
    return {[member, index](State& s) { return (s.*member)[index]; },
            [member, index](State& s, T value) { (s.*member)[index] = std::move(value); }};
}

struct ButtonState {
    bool hovered = false;    // the pointer is over the button
    bool depressed = false;  // a press on the button is in progress
    friend bool operator==(const ButtonState&, const ButtonState&) = default;
};

struct ToggleState {
    bool hovered = false;
    bool depressed = false;
    bool on = false;  // the switch position
    friend bool operator==(const ToggleState&, const ToggleState&) = default;
};

struct StripState {
    bool hovered = false;  // the pointer is over the strip
    bool dragged = false;  // a drag that began on the strip goes on, wherever the pointer is
    // Another strip of its group is dragged: this one stays dark under the pointer. Read only.
    bool another_dragged = false;
    friend bool operator==(const StripState&, const StripState&) = default;
};

// Strip `index` of a group that keeps one hover flag per strip and which strip, if any, is dragged:
// `ui::bind_strip(&State::slider_hovered, &State::dragging_component, 1)`. ControlStates has one that needs no
// fields of its own (ui/control_states.h).
template <class State, std::size_t N>
Binding<State, StripState> bind_strip(std::array<bool, N> State::*hovered, std::optional<std::size_t> State::*dragged,
                                      std::size_t index)
{
    return {[=](State& s) {
                const auto& which = s.*dragged;
                return StripState{(s.*hovered)[index], which == index, which && *which != index};
            },
            [=](State& s, StripState strip) {
                (s.*hovered)[index] = strip.hovered;
                auto& which = s.*dragged;
                if (strip.dragged)
                    which = index;
                else if (which == index)
                    which.reset();
            }};
}

// What a text field binds to: the text shown while it is not edited, and whether it is being edited.
struct TextState {
    std::string text;      // shown while the field is not edited
    bool editing = false;  // set by the field's click, cleared when editing ends
    friend bool operator==(const TextState&, const TextState&) = default;
};

}  // namespace ui
