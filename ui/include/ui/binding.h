#pragma once
// A typed window into the application's State, and the small interaction states that controls keep there
// so that they survive the per-frame rebuilding of the view tree.

#include <functional>
#include <memory>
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

// What a text field binds to: the text shown while it is not edited, and whether it is being edited.
struct TextState {
    std::string text;      // shown while the field is not edited
    bool editing = false;  // set by the field's click, cleared when editing ends
    friend bool operator==(const TextState&, const TextState&) = default;
};

}  // namespace ui
