#pragma once
// A view: one drawable plus gesture handlers, rebuilt every frame and turned into a layout node with
// `finish`. Drawing it glides its area and visibility (AnimationBank), registers its handlers with the
// area where it is shown, then draws the content.
//
//     view<State>(rect(ui::id()).fill(color).corner_rounding(5))
//         .on_click([](State& s, AppState<State>& context, Point, layout::Area, ClickPhase phase) { ... })
//         .finish();

#include <utility>
#include <variant>
#include <vector>

#include <layout/builders.h>
#include <layout/node.h>

#include "ui/app_state.h"

namespace ui {

using ViewType = std::variant<Text, Rect, Circle, Svg, Image>;

ViewId view_id(const ViewType& view);

// The State-independent part of a view; copies share their handlers' callbacks.
struct ViewCore {
    ViewType view_type;
    std::vector<GestureHandler> gesture_handlers;
};

// Draws a view: its area and visibility glide to the given ones, `appear` handlers run the first time it
// shows, its gesture handlers take the area it is drawn at. `state` is the application's State, handed on
// to `appear` handlers.
void draw_view(ViewCore& view, layout::Area area, void* state, AppStateBase& context, bool visible);

enum class DragPhase : std::uint8_t { Start, Move, End };

template <class State>
class View final : public layout::Drawable<State, AppState<State>> {
public:
    using Context = AppState<State>;
    using Node = layout::Node<State, Context>;

    template <class Drawable>
    requires std::is_constructible_v<ViewType, Drawable&&> View(Drawable&& drawable)
        : core_{ViewType(std::forward<Drawable>(drawable)), {}}
    {
    }

    // f(State&, AppState&, Point position, layout::Area area, ClickPhase phase)
    template <class F>
    View on_click(F f) &&
    {
        return std::move(*this).template add<interaction::Click>(
            {.click = true}, [f = std::move(f)](State& s, Context& context, const interaction::Click& i) {
                f(s, context, i.position, i.area, i.phase);
            });
    }
    // As on_click; the phase is always Pressed.
    template <class F>
    View on_click_outside(F f) &&
    {
        return std::move(*this).template add<interaction::ClickOutside>(
            {.click_outside = true},
            [f = std::move(f)](State& s, Context& context, const interaction::ClickOutside& i) {
                f(s, context, i.position, i.area, i.phase);
            });
    }
    // f(State&, AppState&, DragPhase, const interaction::DragInfo&). At Start the info holds the press
    // point as both start and current, with no distance or delta.
    template <class F>
    View on_drag(F f) &&
    {
        auto wrapper = [f = std::move(f)](State& s, Context& context, const Interaction& i) {
            if (auto* start = std::get_if<interaction::DragStart>(&i)) {
                interaction::DragInfo info{0, start->relative, start->relative, start->absolute, start->absolute, {}};
                f(s, context, DragPhase::Start, info);
            } else if (auto* drag = std::get_if<interaction::Drag>(&i)) {
                f(s, context, DragPhase::Move, static_cast<const interaction::DragInfo&>(*drag));
            } else if (auto* end = std::get_if<interaction::DragEnd>(&i)) {
                f(s, context, DragPhase::End, static_cast<const interaction::DragInfo&>(*end));
            }
        };
        return std::move(*this).raw({.drag = true}, std::move(wrapper));
    }
    // f(State&, AppState&, bool inside): on every pointer move, inside or not.
    template <class F>
    View on_hover(F f) &&
    {
        return std::move(*this).template add<interaction::Hover>(
            {.hover = true},
            [f = std::move(f)](State& s, Context& context, const interaction::Hover& i) { f(s, context, i.inside); });
    }
    // f(State&, AppState&, const Key&): every key press, whichever view was clicked.
    template <class F>
    View on_key(F f) &&
    {
        return std::move(*this).template add<interaction::KeyPress>(
            {.key = true},
            [f = std::move(f)](State& s, Context& context, const interaction::KeyPress& i) { f(s, context, i.key); });
    }
    // f(State&, AppState&, float dx, float dy) in logical pixels, for the topmost view under the pointer.
    template <class F>
    View on_scroll(F f) &&
    {
        return std::move(*this).template add<interaction::Scroll>(
            {.scroll = true},
            [f = std::move(f)](State& s, Context& context, const interaction::Scroll& i) { f(s, context, i.x, i.y); });
    }
    // f(State&, AppState&): once in the program's life, at the view's first visible draw.
    template <class F>
    View on_appear(F f) &&
    {
        return std::move(*this).template add<interaction::Appear>(
            {.appear = true},
            [f = std::move(f)](State& s, Context& context, const interaction::Appear&) { f(s, context); });
    }

    // A handler for the given kinds; the callback sees every Interaction (absent: never called).
    template <class F>
    View raw(InteractionType type, F callback) &&
    {
        core_.gesture_handlers.push_back({type, HandlerCallback::make<State, Context>(std::move(callback))});
        return std::move(*this);
    }
    View raw(InteractionType type) &&
    {
        core_.gesture_handlers.push_back({type, {}});
        return std::move(*this);
    }

    // The view as a layout node. A text view is a node that sizes itself by its text in every layout
    // pass; any other view has no requirements of its own, so it is a plain draw node, which lets the
    // layout engine reuse the answers of the subtrees around it.
    Node finish() &&
    {
        if (!std::holds_alternative<Text>(core_.view_type)) return layout::draw_object(std::move(*this));
        return layout::dynamic<State, Context>([view = std::move(*this)](State&, Context& context) -> Node {
            return create_text_node<State, Context>(std::get<Text>(view.core_.view_type), context,
                                                    layout::draw_object(View(view)));
        });
    }

    void draw(layout::Area area, State& state, Context& context, bool visible) override
    {
        draw_view(core_, area, &state, context, visible);
    }

    const ViewCore& core() const { return core_; }

private:
    template <class Kind, class F>
    View add(InteractionType type, F f) &&
    {
        return std::move(*this).raw(type, [f = std::move(f)](State& s, Context& context, const Interaction& i) {
            if (auto* kind = std::get_if<Kind>(&i)) f(s, context, *kind);
        });
    }

    ViewCore core_;
};

template <class State, class Drawable>
View<State> view(Drawable&& drawable)
{
    return View<State>(std::forward<Drawable>(drawable));
}

}  // namespace ui
