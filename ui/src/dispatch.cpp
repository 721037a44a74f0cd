// Input to the gesture handlers that the last frame registered, and whether a frame must follow.
// Every dispatch walks a copy of the registry: handlers get AppState and may change it.

#include <cmath>
#include <utility>

#include "ui/app.h"
#include "ui/window_state.h"

namespace ui {

namespace shell = platform::shell;
using detail::grown;
using detail::inside;
using detail::PointerEvent;
using detail::Press;

namespace {

// Distances run straight from the start of the press, while delta runs from the last recorded
// position. With a start of (10, 10), a last position of (13, 10) and the pointer now at (13, 14),
// distance is 5 and delta is (0, 4). The relative points are measured from the area's top left
// corner.
interaction::DragInfo drag_info(const Press& press, const layout::Area& area, Point at)
{
    Point origin{double(area.x), double(area.y)};
    interaction::DragInfo info;
    info.distance = float(std::hypot(at.x - press.start.x, at.y - press.start.y));
    info.start_relative = {press.start.x - origin.x, press.start.y - origin.y};
    info.current_relative = {at.x - origin.x, at.y - origin.y};
    info.start_absolute = press.start;
    info.current_absolute = at;
    info.delta = {at.x - press.last.x, at.y - press.last.y};
    return info;
}

constexpr float press_grace = 10;      // logical pixels around a clickable area when nothing contains the point
constexpr float pixels_per_line = 10;  // of a wheel notch

// Hands the event to the pointer capture, if one is set; whether it asks for a frame.
bool captured(void* state, AppStateBase& context, PointerEvent event)
{
    const detail::PointerCapture capture = detail::window_state(context).pointer_capture;
    return capture && capture(state, context, event);
}

}  // namespace

// frame() asks this after drawing and schedules another frame when it is true.
bool AppCore::animation_in_progress()
{
    auto& state = internals();
    // Read and cleared in one step, so a request made during one frame cannot keep later frames
    // coming.
    if (std::exchange(state.keep_animating, false)) return true;
    if (state.animation_bank.in_progress(state.now)) return true;
    for (const auto& [id, entry] : state.animations) {
        bool moving = std::visit(
            [&](const auto& animated) {
                using T = std::decay_t<decltype(animated)>;
                // A text's motion is tracked in its fill, that of the other entries in their
                // shape.
                if constexpr (std::is_same_v<T, AnimatedText>)
                    return animated.fill.in_progress(state.now);
                else
                    return animated.shape.in_progress(state.now);
            },
            entry);
        if (moving) return true;
    }
    return false;
}

void AppCore::key_pressed(const shell::LogicalKey& logical)
{
    auto key = Key::from(logical);
    if (!key) return;
    auto& context = base();
    // Cleared before the handlers run, so what they leave in it concerns this key press alone.
    context.key_taken = false;
    const auto registry = internals().gestures;
    bool called = false;
    // Keys have no target: each key handler gets the press, in draw order, wherever the pointer
    // is.
    for (const auto& entry : registry) {
        if (!entry.handler.interaction_type.key || !entry.handler.interaction_handler) continue;
        entry.handler.interaction_handler(state_pointer(), context, interaction::KeyPress{*key});
        called = true;
    }
    if (called) request_redraw();
}

void AppCore::mouse_moved(double x, double y)
{
    auto& context = base();
    auto& window = internals();
    // From physical to logical pixels, the unit of the registered areas: x 300 at scale 1.5 is
    // 200.
    Point position{x / window.scale_factor, y / window.scale_factor};
    window.cursor_position = position;
    const bool capture_acted =
        captured(state_pointer(), context, {PointerEvent::Kind::Moved, position, std::nullopt, now()});
    const auto registry = window.gestures;
    bool called = false;
    for (const auto& entry : registry) {
        if (!entry.handler.interaction_type.hover || !entry.handler.interaction_handler) continue;
        // Called for areas the pointer is not in as well, with false; that is how a view learns
        // that the pointer has left it.
        entry.handler.interaction_handler(state_pointer(), context, interaction::Hover{inside(entry.area, position)});
        called = true;
    }
    // A drag follows the view that took the press, matched by id, even when the pointer is far
    // outside its area.
    if (auto press = window.press) {
        for (const auto& entry : registry) {
            if (entry.id != press->id || !entry.handler.interaction_type.drag) continue;
            called = true;
            if (!entry.handler.interaction_handler) continue;
            interaction::Drag drag{drag_info(*press, entry.area, position)};
            entry.handler.interaction_handler(state_pointer(), context, drag);
        }
        // Moved on only after the handlers, so each of them measures its delta from the previous
        // position. The loop ran on a copy, so the press itself is tested again before it is
        // written.
        if (window.press) window.press->last = position;
    }
    if (called || capture_acted) request_redraw();
}

// Runs in three steps: tell the click-outside handlers, find the one view that takes the press,
// then record the press for the moves and the release that follow. The event has no position of
// its own, so the last move supplies it; before any move there is nothing to hit.
void AppCore::mouse_pressed()
{
    auto& context = base();
    auto& window = internals();
    if (!window.cursor_position) return;
    const Point p = *window.cursor_position;

    const auto outside_registry = window.gestures;
    // Click-outside handlers hear of the press whether or not a view takes it afterwards. An
    // area's edge counts as outside.
    for (auto it = outside_registry.rbegin(); it != outside_registry.rend(); ++it) {
        const auto& handler = it->handler;
        if (!handler.interaction_type.click_outside || !handler.interaction_handler || inside(it->area, p)) continue;
        interaction::ClickOutside outside;
        outside.position = p;
        outside.area = it->area;
        handler.interaction_handler(state_pointer(), context, outside);
    }

    // Copied afresh, because the handlers just called may have changed the registry. `target`
    // points into this copy, so it must outlive the uses of `target`.
    const auto registry = window.gestures;
    auto wants_press = [](const GestureEntry& e) {
        return e.handler.interaction_type.click || e.handler.interaction_type.drag;
    };
    const GestureEntry* target = nullptr;
    // Later entries are drawn on top, so the walk from the end finds the topmost view that
    // contains the point.
    for (auto it = registry.rbegin(); it != registry.rend() && !target; ++it)
        if (wants_press(*it) && inside(it->area, p)) target = &*it;
    // Reached only when no area contains the point, so one view's margin cannot take a press from
    // another that is really under the pointer. An area from x 100 to 150 accepts 155 here, but
    // not 160, since the grown edge is outside too.
    for (auto it = registry.rbegin(); it != registry.rend() && !target; ++it)
        if (wants_press(*it) && inside(grown(it->area, press_grace), p)) target = &*it;
    if (!target) return;

    // The target is the view the entry belongs to: its click handler takes the press if it has one,
    // else its drag handler, whichever order the view added them in.
    auto handler_of = [&](bool InteractionType::*flag) -> const GestureEntry* {
        // The area is compared as well as the id, so where one id is registered with several
        // areas, the one that was hit gets the press.
        for (const auto& e : registry)
            if (e.id == target->id && e.area == target->area && e.handler.interaction_type.*flag &&
                e.handler.interaction_handler)
                return &e;
        return nullptr;
    };
    if (const auto* click = handler_of(&InteractionType::click)) {
        click->handler.interaction_handler(state_pointer(), context,
                                           interaction::Click{p, click->area, ClickPhase::Pressed});
    } else if (const auto* drag = handler_of(&InteractionType::drag)) {
        Point relative{p.x - double(drag->area.x), p.y - double(drag->area.y)};
        drag->handler.interaction_handler(state_pointer(), context, interaction::DragStart{relative, p});
    }
    // Start and last are both the pressed point, so the first move's delta is measured from here.
    // This also happens when the target had no handler to call.
    window.press = Press{target->id, p, p};
    // Comes after the target's handler, so a capture which that handler sets already sees this
    // press.
    captured(state_pointer(), context, {PointerEvent::Kind::Pressed, p, target->id, now()});
    request_redraw();
}

void AppCore::mouse_released()
{
    auto& context = base();
    auto& window = internals();
    if (!window.cursor_position) {
        window.press.reset();
        return;
    }
    const Point r = *window.cursor_position;
    // Read before the capture runs, so the event names the view that held the press at the
    // release.
    const std::optional<ViewId> pressed = window.press ? std::optional(window.press->id) : std::nullopt;
    const bool capture_acted = captured(state_pointer(), context, {PointerEvent::Kind::Released, r, pressed, now()});
    bool called = false;
    if (auto press = window.press) {
        const auto registry = window.gestures;
        for (const auto& entry : registry) {
            const auto& handler = entry.handler;
            // Matched by id alone: the view may have been drawn elsewhere since the press, and its
            // present area decides.
            if (entry.id != press->id || !handler.interaction_handler) continue;
            if (handler.interaction_type.click) {
                // A click counts only when released inside the area; anywhere else it ends as
                // Cancelled.
                auto phase = inside(entry.area, r) ? ClickPhase::Released : ClickPhase::Cancelled;
                handler.interaction_handler(state_pointer(), context, interaction::Click{r, entry.area, phase});
                called = true;
            }
            // Not an alternative to the click above: a view with both gets both endings, though
            // only its click handler was told of the press. The release happens where the last
            // move ended, so delta is zero here.
            if (handler.interaction_type.drag) {
                interaction::DragEnd end{drag_info(*press, entry.area, r)};
                handler.interaction_handler(state_pointer(), context, end);
                called = true;
            }
        }
    }
    // Cleared last, so the capture and the handlers still find the press in place.
    window.press.reset();
    if (called || capture_acted) request_redraw();
}

// close() calls this before run_on_close(), so what a gesture leaves unfinished is ended before
// the application's closing code runs. Clicks are cancelled, not released, so closing the window
// completes none. No frame is asked for.
void AppCore::end_interactions()
{
    auto& context = base();
    auto& window = internals();
    if (auto press = window.press) {
        const Point at = press->last;
        const auto registry = window.gestures;
        for (const auto& entry : registry) {
            const auto& handler = entry.handler;
            if (entry.id != press->id || !handler.interaction_handler) continue;
            if (handler.interaction_type.click)
                handler.interaction_handler(state_pointer(), context,
                                            interaction::Click{at, entry.area, ClickPhase::Cancelled});
            if (handler.interaction_type.drag)
                handler.interaction_handler(state_pointer(), context,
                                            interaction::DragEnd{drag_info(*press, entry.area, at)});
        }
        window.press.reset();
    }
    // Sent even when no press was active; if the pointer never moved, the position is a default
    // Point.
    captured(state_pointer(), context,
             {PointerEvent::Kind::Closing, window.cursor_position.value_or(Point{}), std::nullopt, now()});
}

// The topmost scroll area under the pointer takes the whole event; areas beneath it get nothing,
// even if it has no handler to call.
void AppCore::scrolled(const shell::ScrollDelta& delta)
{
    auto& context = base();
    auto& window = internals();
    if (!window.cursor_position) return;
    const auto registry = window.gestures;
    for (auto it = registry.rbegin(); it != registry.rend(); ++it) {
        if (!it->handler.interaction_type.scroll || !inside(it->area, *window.cursor_position)) continue;
        if (!it->handler.interaction_handler) return;
        interaction::Scroll scroll;
        // Three lines become 30 pixels; deltas already in pixels pass through unscaled.
        if (auto* lines = std::get_if<shell::LineDelta>(&delta))
            scroll = {lines->x * pixels_per_line, lines->y * pixels_per_line};
        else if (auto* pixels = std::get_if<shell::PixelDelta>(&delta))
            scroll = {float(pixels->x), float(pixels->y)};
        it->handler.interaction_handler(state_pointer(), context, scroll);
        request_redraw();
        return;
    }
}

}  // namespace ui
