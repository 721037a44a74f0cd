#pragma once
// The toolkit's two ready-made controls. Neither keeps state between frames: each reads and writes its
// hover/press (and on) flags in the application's State through a Binding, and is rebuilt from them on
// every layout pass. ControlStates (ui/control_states.h) keeps every control's flags in one member of State.
//
//     ui::Button<State>(copy, ui::bind_control(&State::controls, copy))
//         .text("Copy").action(copy_color).finish().width(80).height(30);
//     ui::Toggle<State>(mode, ui::bind_toggle(&State::controls, mode, &State::oklch))
//         .on_fill(a).off_fill(b).knob_fill(c).finish().width(40).height(20);
//
// `finish` consumes the control, so that one expression can build, set up and finish it.
//
// No view takes a control's own id: each part, the transparent hit area included, takes the id XOR a
// constant of its own, so that controls built with one id still keep apart their gesture entries and
// animation records. The hit area's id, where input lands, is `button_hit_id(id)` or `toggle_hit_id(id)`.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <layout/builders.h>
#include <layout/node.h>

#include "ui/binding.h"
#include "ui/view.h"

namespace ui {

// The colour with its OKLab lightness lowered by 0.1 while depressed, else raised by 0.1 while hovered.
// Not clamped: the renderer clamps when it draws, so the glide between states stays linear.
Color interaction_tint(Color color, bool hovered, bool depressed);

inline constexpr Color default_button_fill{113 / 255.0f, 70 / 255.0f, 232 / 255.0f, 1};        // #7146E8
inline constexpr Color default_button_text_fill{230 / 255.0f, 230 / 255.0f, 230 / 255.0f, 1};  // #E6E6E6
inline constexpr Color transparent{0, 0, 0, 0};

// The id of the view that takes a control's input: the control's id XOR a constant per kind of control.
constexpr ViewId button_hit_id(ViewId button) { return button ^ const_hash("ui::Button hit", 0, 0); }
constexpr ViewId toggle_hit_id(ViewId toggle) { return toggle ^ const_hash("ui::Toggle hit", 0, 0); }

template <class State>
class Button {
public:
    using Context = AppState<State>;
    using Node = layout::Node<State, Context>;
    // (State, hovered, depressed) → the part to show in place of the default one.
    using Part = std::function<Node(State&, bool, bool)>;
    using Action = std::function<void(State&, Context&)>;

    Button(ViewId id, Binding<State, ButtonState> binding) : id_(id), binding_(std::move(binding)) {}

    Button& text(std::string text) { return text_ = std::move(text), *this; }
    Button& corner_rounding(float radius) { return corner_rounding_ = radius, *this; }
    Button& fill(Color color) { return fill_ = color, *this; }
    Button& text_fill(Color color) { return text_fill_ = color, *this; }
    Button& background(Part background) { return background_ = std::move(background), *this; }
    // Replaces any label set before.
    Button& label(Part label) { return label_ = std::move(label), *this; }
    Button& action(Action action) { return action_ = std::move(action), *this; }

    // A node rebuilt from the current ButtonState on every layout pass; consumes the button. It has no
    // size beyond its label's: give it one with width and height.
    Node finish()
    {
        return layout::dynamic<State, Context>(
            [button = std::move(*this)](State& state, Context&) { return button.compose(state); });
    }

private:
    Node compose(State& state) const
    {
        const ButtonState s = binding_.get(state);
        Node background =
            background_
                ? background_(state, s.hovered, s.depressed)
                : View<State>(rect(id_ ^ id())
                                  .corner_rounding(corner_rounding_.value_or(5))
                                  .fill(interaction_tint(fill_.value_or(default_button_fill), s.hovered, s.depressed)))
                      .finish();
        Node label = label_ ? label_(state, s.hovered, s.depressed)
                            : View<State>(ui::text(id_ ^ id(), text_.value_or(std::string()))
                                              .fill(interaction_tint(text_fill_.value_or(default_button_text_fill),
                                                                     s.hovered, s.depressed)))
                                  .finish();
        auto binding = binding_;
        auto action = action_;
        Node hit = View<State>(rect(button_hit_id(id_)).fill(transparent))
                       .on_hover([binding](State& st, Context&, bool inside) {
                           binding.update(st, [&](ButtonState& b) { b.hovered = inside; });
                       })
                       .on_click([binding, action](State& st, Context& context, Point, layout::Area, ClickPhase phase) {
                           if (phase == ClickPhase::Released && action) action(st, context);
                           binding.update(st, [&](ButtonState& b) { b.depressed = phase == ClickPhase::Pressed; });
                       })
                       .finish();
        // Attached over, the hit area covers exactly the button and is hit-tested above its parts.
        return layout::stack<State, Context>(std::move(background), std::move(label)).attach_over(std::move(hit));
    }

    ViewId id_;
    Binding<State, ButtonState> binding_;
    std::optional<std::string> text_;
    std::optional<float> corner_rounding_;
    std::optional<Color> fill_;
    std::optional<Color> text_fill_;
    Part background_;
    Part label_;
    Action action_;
};

template <class State>
class Toggle {
public:
    using Context = AppState<State>;
    using Node = layout::Node<State, Context>;
    // (State, AppState, the new on value), run when a click completes.
    using Action = std::function<void(State&, Context&, bool)>;

    Toggle(ViewId id, Binding<State, ToggleState> binding) : id_(id), binding_(std::move(binding)) {}

    Toggle& action(Action action) { return action_ = std::move(action), *this; }
    Toggle& on_fill(Color color) { return on_fill_ = color, *this; }
    Toggle& off_fill(Color color) { return off_fill_ = color, *this; }
    Toggle& knob_fill(Color color) { return knob_fill_ = color, *this; }

    // A node composed for the area it is given (size it with width and height): a pill track, a knob
    // h × 0.6 across centred h × 0.6 from the edge of its side, and a hit area over both. Consumes the toggle.
    Node finish()
    {
        return layout::area_reader<State, Context>(
            [toggle = std::move(*this)](layout::Area area, State& state, Context&) {
                return toggle.compose(area.width, area.height, state);
            });
    }

private:
    Node compose(float w, float h, State& state) const
    {
        const ToggleState t = binding_.get(state);
        Node track = View<State>(rect(id_ ^ id()).corner_rounding(h * 0.5f).fill(t.on ? on_fill_ : off_fill_))
                         .finish()
                         .height(h)
                         .width(w);
        const float dx = t.on ? w * 0.5f - h * 0.6f : h * 0.6f - w * 0.5f;
        Node knob =
            View<State>(rect(id_ ^ id()).corner_rounding(h).fill(interaction_tint(knob_fill_, t.hovered, t.depressed)))
                .finish()
                .pad(h * 0.2f)
                .height(h)
                .width(h)
                .offset(dx, 0);
        auto binding = binding_;
        auto action = action_;
        Node hit = View<State>(rect(toggle_hit_id(id_)).fill(transparent))
                       .on_hover([binding](State& st, Context&, bool inside) {
                           binding.update(st, [&](ToggleState& s) { s.hovered = inside; });
                       })
                       .on_click([binding, action](State& st, Context& context, Point, layout::Area, ClickPhase phase) {
                           if (phase != ClickPhase::Released) {
                               binding.update(st, [&](ToggleState& s) { s.depressed = phase == ClickPhase::Pressed; });
                               return;
                           }
                           if (action) action(st, context, !binding.get(st).on);
                           // Read again: the action may have changed the state.
                           binding.update(st, [](ToggleState& s) {
                               s.depressed = false;
                               s.on = !s.on;
                           });
                       })
                       .finish()
                       .height(h)
                       .width(w);
        return layout::stack<State, Context>(std::move(track), std::move(knob), std::move(hit));
    }

    ViewId id_;
    Binding<State, ToggleState> binding_;
    Action action_;
    Color on_fill_ = default_button_fill;
    Color off_fill_{0.5f, 0.5f, 0.5f, 1};
    Color knob_fill_{1, 1, 1, 1};
};

}  // namespace ui
