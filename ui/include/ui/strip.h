#pragma once
// The value strip: a bar that a press and a drag left or right steps a value with, lit while hovered or
// dragged, showing at each end a pill in the colour one notch down and up, with arrows between them.
// Like the other controls it keeps no state of its own: its hover and drag flags live in State.
//
//     ui::Strip<State>(strips ^ i, ui::bind_strip(&State::controls, strips, i))  // ui/control_states.h
//         .style(style).notches(lower, upper)
//         .on_drag([](State& s, AppState& context, ui::DragPhase phase, float dx) { ... })
//         .finish();
//
// A press anywhere on it starts a drag, which follows the pointer until release even outside the strip:
//
//     event            binding                        on_drag
//     press            dragged := true                Start, dx 0
//     pointer moves    —                              Move, dx = x moved since the last event
//     release          dragged := false               End, dx as for Move
//     pointer moves    hovered := inside (any strip)  —

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <layout/builders.h>
#include <layout/node.h>

#include "ui/binding.h"
#include "ui/view.h"

namespace ui {

struct StripStyle {
    Color fill{0.2f, 0.2f, 0.2f, 1};         // idle
    Color lit_fill{0.35f, 0.35f, 0.35f, 1};  // hovered, or dragged
    Color stroke{0.5f, 0.5f, 0.5f, 1};
    float stroke_width = 1;
    float corner_rounding = 5;
    Color arrow_fill{1, 1, 1, 1};
    Color pill_ring{0, 0, 0, 1};  // around each pill, so that a pill in the strip's own colour still shows
};

namespace strip {

// The arrows: 9 × 14 round-capped strokes, drawn in the style's arrow colour.
inline constexpr std::string_view left_arrow =
    R"svg(<svg width="9" height="14" viewBox="0 0 9 14" fill="none" xmlns="http://www.w3.org/2000/svg">
<path d="M6.64 11.63L1.64 6.63L6.64 1.63" stroke="black" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
)svg";
inline constexpr std::string_view right_arrow =
    R"svg(<svg width="9" height="14" viewBox="0 0 9 14" fill="none" xmlns="http://www.w3.org/2000/svg">
<path d="M1.64 11.63L6.64 6.63L1.64 1.63" stroke="black" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
)svg";

// A notch pill: 5 × 20 with 5 around it, ringed by a 1-pixel ring just outside its edge.
Rect pill(ViewId id, Color fill, Color ring);
Svg arrow(ViewId id, std::string_view picture, Color fill);
Rect background(ViewId id, const StripStyle& style, bool lit);

}  // namespace strip

// The id of the view that takes the strip `strip`'s input.
constexpr ViewId strip_hit_id(ViewId strip) { return strip ^ const_hash("ui::Strip hit", 0, 0); }

template <class State>
class Strip {
public:
    using Context = AppState<State>;
    using Node = layout::Node<State, Context>;
    // (State, AppState, phase, dx): dx is the pointer's horizontal movement in logical pixels since the
    // previous event of the drag (0 at Start).
    using OnDrag = std::function<void(State&, Context&, DragPhase, float)>;

    // Like the other controls, the strip gives `id` to no view: its parts, and the hit area where its input
    // lands (`strip_hit_id(id)`), take ids derived from it.
    Strip(ViewId id, Binding<State, StripState> binding) : id_(id), binding_(std::move(binding)) {}

    Strip& style(StripStyle style) { return style_ = std::move(style), *this; }
    Strip& notches(Color lower, Color upper) { return lower_ = lower, upper_ = upper, *this; }
    Strip& on_drag(OnDrag callback) { return on_drag_ = std::move(callback), *this; }

    // A node rebuilt from the current StripState on every layout pass; consumes the strip. It is as wide
    // as its pills and arrows (66) and as high as its arrows (30).
    Node finish()
    {
        return layout::dynamic<State, Context>(
            [strip = std::move(*this)](State& state, Context&) { return strip.compose(state); });
    }

private:
    Node compose(State& state) const
    {
        const StripState s = binding_.get(state);
        const bool lit = s.dragged || (s.hovered && !s.another_dragged);
        auto pill = [&](ViewId part, Color fill) {
            // The ring's path runs half a pixel outside the pill, so the pill keeps every pixel of its fill.
            return View<State>(strip::pill(id_ ^ part, fill, style_.pill_ring))
                .finish()
                .pad(-0.5f)
                .width(5)
                .height(20)
                .pad(5);
        };
        auto arrow = [&](ViewId part, std::string_view picture) {
            return View<State>(strip::arrow(id_ ^ part, picture, style_.arrow_fill)).finish().height(30).width(8);
        };
        Node row = layout::row<State, Context>(pill(id(), lower_), arrow(id(), strip::left_arrow),
                                               layout::space<State, Context>().height(0).width(20),
                                               arrow(id(), strip::right_arrow), pill(id(), upper_));
        Node background = View<State>(strip::background(id_ ^ id(), style_, lit)).finish();
        auto binding = binding_;
        auto on_drag = on_drag_;
        Node hit = View<State>(rect(strip_hit_id(id_)).fill({0, 0, 0, 0}))
                       .on_hover([binding](State& st, Context&, bool inside) {
                           binding.update(st, [&](StripState& b) { b.hovered = inside; });
                       })
                       .on_drag([binding, on_drag](State& st, Context& context, DragPhase phase,
                                                   const interaction::DragInfo& drag) {
                           if (phase != DragPhase::Move)
                               binding.update(st, [&](StripState& b) { b.dragged = phase == DragPhase::Start; });
                           if (on_drag)
                               on_drag(st, context, phase, phase == DragPhase::Start ? 0.0f : float(drag.delta.x));
                       })
                       .finish();
        return std::move(row).attach_under(std::move(background)).attach_over(std::move(hit));
    }

    ViewId id_;
    Binding<State, StripState> binding_;
    StripStyle style_;
    Color lower_{0, 0, 0, 0}, upper_{0, 0, 0, 0};
    OnDrag on_drag_;
};

}  // namespace ui
