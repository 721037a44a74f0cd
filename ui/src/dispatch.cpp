// Input to the gesture handlers that the last frame registered, and whether a frame must follow.
// Every dispatch walks a copy of the registry: handlers get AppState and may change it.

#include <cmath>

#include "ui/app.h"

namespace ui {

namespace shell = platform::shell;

namespace {

// Strictly inside: a point on an edge is outside.
bool inside(const layout::Area& a, Point p)
{
    return p.x > double(a.x) && p.y > double(a.y) && p.y < double(a.y) + double(a.height) &&
           p.x < double(a.x) + double(a.width);
}

layout::Area grown(const layout::Area& a, float by)
{
    return {a.x - by, a.y - by, a.width + 2 * by, a.height + 2 * by};
}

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

platform::text::Contexts text_contexts(AppStateBase& app) { return {app.font_context, app.layout_context}; }

constexpr float press_grace = 10;      // logical pixels around a clickable area when nothing contains the point
constexpr float pixels_per_line = 10;  // of a wheel notch

}  // namespace

bool AppCore::animation_in_progress()
{
    auto& state = base();
    if (state.animation_bank.in_progress(state.now)) return true;
    for (const auto& [id, entry] : state.animations) {
        bool moving = std::visit(
            [&](const auto& animated) {
                using T = std::decay_t<decltype(animated)>;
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
    auto& app = base();
    app.key_taken = false;
    const auto registry = app.gestures;
    bool called = false;
    for (const auto& entry : registry) {
        if (!entry.handler.interaction_type.key || !entry.handler.interaction_handler) continue;
        entry.handler.interaction_handler(state_pointer(), app, interaction::KeyPress{*key});
        called = true;
    }
    if (called) request_redraw();
}

void AppCore::mouse_moved(double x, double y)
{
    auto& app = base();
    Point position{x / app.scale_factor, y / app.scale_factor};
    app.cursor_position = position;
    // The edited field's editor follows the pointer (extending a drag-selection while held).
    const bool editing = app.editing.has_value();
    if (editing) {
        app.editing->editor.mouse_moved(float(position.x - app.editing->area.x),
                                        float(position.y - app.editing->area.y), text_contexts(app));
    }
    const auto registry = app.gestures;
    bool called = false;
    for (const auto& entry : registry) {
        if (!entry.handler.interaction_type.hover || !entry.handler.interaction_handler) continue;
        entry.handler.interaction_handler(state_pointer(), app, interaction::Hover{inside(entry.area, position)});
        called = true;
    }
    if (auto press = app.press) {
        for (const auto& entry : registry) {
            if (entry.id != press->id || !entry.handler.interaction_type.drag) continue;
            called = true;
            if (!entry.handler.interaction_handler) continue;
            interaction::Drag drag{drag_info(*press, entry.area, position)};
            entry.handler.interaction_handler(state_pointer(), app, drag);
        }
        if (app.press) app.press->last = position;
    }
    if (called || editing) request_redraw();
}

void AppCore::mouse_pressed()
{
    auto& app = base();
    if (!app.cursor_position) return;
    const Point p = *app.cursor_position;

    const auto outside_registry = app.gestures;
    for (auto it = outside_registry.rbegin(); it != outside_registry.rend(); ++it) {
        const auto& handler = it->handler;
        if (!handler.interaction_type.click_outside || !handler.interaction_handler || inside(it->area, p)) continue;
        interaction::ClickOutside outside;
        outside.position = p;
        outside.area = it->area;
        handler.interaction_handler(state_pointer(), app, outside);
    }

    const auto registry = app.gestures;
    auto wants_press = [](const GestureEntry& e) {
        return e.handler.interaction_type.click || e.handler.interaction_type.drag;
    };
    const GestureEntry* target = nullptr;
    for (auto it = registry.rbegin(); it != registry.rend() && !target; ++it)
        if (wants_press(*it) && inside(it->area, p)) target = &*it;
    for (auto it = registry.rbegin(); it != registry.rend() && !target; ++it)
        if (wants_press(*it) && inside(grown(it->area, press_grace), p)) target = &*it;
    if (!target) return;

    // The target is the view the entry belongs to: its click handler takes the press if it has one,
    // else its drag handler, whichever order the view added them in.
    auto handler_of = [&](bool InteractionType::*flag) -> const GestureEntry* {
        for (const auto& e : registry)
            if (e.id == target->id && e.area == target->area && e.handler.interaction_type.*flag &&
                e.handler.interaction_handler)
                return &e;
        return nullptr;
    };
    if (const auto* click = handler_of(&InteractionType::click)) {
        click->handler.interaction_handler(state_pointer(), app,
                                           interaction::Click{p, click->area, ClickPhase::Pressed});
    } else if (const auto* drag = handler_of(&InteractionType::drag)) {
        Point relative{p.x - double(drag->area.x), p.y - double(drag->area.y)};
        drag->handler.interaction_handler(state_pointer(), app, interaction::DragStart{relative, p});
    }
    app.press = Press{target->id, p, p};
    // After the target's Click, so the click that has just started editing places the caret too.
    if (app.editing && inside(grown(app.editing->area, press_grace), p))
        app.editing->editor.mouse_pressed(text_contexts(app), now());
    request_redraw();
}

void AppCore::mouse_released()
{
    auto& app = base();
    if (!app.cursor_position) {
        app.press.reset();
        return;
    }
    const Point r = *app.cursor_position;
    // A release outside the edited field ends editing, unless the press began on the field (a drag-selection
    // that left it).
    const bool editing = app.editing.has_value();
    if (editing) {
        app.editing->editor.pointer_held = false;
        const bool pressed_on_field = app.press && app.press->id == app.editing->id;
        if (!inside(app.editing->area, r) && !pressed_on_field) app.end_editing();
    }
    bool called = false;
    if (auto press = app.press) {
        const auto registry = app.gestures;
        for (const auto& entry : registry) {
            const auto& handler = entry.handler;
            if (entry.id != press->id || !handler.interaction_handler) continue;
            if (handler.interaction_type.click) {
                auto phase = inside(entry.area, r) ? ClickPhase::Released : ClickPhase::Cancelled;
                handler.interaction_handler(state_pointer(), app, interaction::Click{r, entry.area, phase});
                called = true;
            }
            if (handler.interaction_type.drag) {
                interaction::DragEnd end{drag_info(*press, entry.area, r)};
                handler.interaction_handler(state_pointer(), app, end);
                called = true;
            }
        }
    }
    app.press.reset();
    if (called || editing) request_redraw();
}

void AppCore::end_interactions()
{
    auto& app = base();
    if (auto press = app.press) {
        const Point at = press->last;
        const auto registry = app.gestures;
        for (const auto& entry : registry) {
            const auto& handler = entry.handler;
            if (entry.id != press->id || !handler.interaction_handler) continue;
            if (handler.interaction_type.click)
                handler.interaction_handler(state_pointer(), app,
                                            interaction::Click{at, entry.area, ClickPhase::Cancelled});
            if (handler.interaction_type.drag)
                handler.interaction_handler(state_pointer(), app,
                                            interaction::DragEnd{drag_info(*press, entry.area, at)});
        }
        app.press.reset();
    }
    if (app.editing) {
        const ViewId edited = app.editing->id;
        const Point at = app.cursor_position.value_or(Point{});
        const auto registry = app.gestures;
        for (const auto& entry : registry) {
            const auto& handler = entry.handler;
            if (entry.id != edited || !handler.interaction_type.click_outside || !handler.interaction_handler) continue;
            interaction::ClickOutside outside;
            outside.position = at;
            outside.area = entry.area;
            handler.interaction_handler(state_pointer(), app, outside);
        }
        app.end_editing();  // a field without that handler
    }
}

void AppCore::scrolled(const shell::ScrollDelta& delta)
{
    auto& app = base();
    if (!app.cursor_position) return;
    const auto registry = app.gestures;
    for (auto it = registry.rbegin(); it != registry.rend(); ++it) {
        if (!it->handler.interaction_type.scroll || !inside(it->area, *app.cursor_position)) continue;
        if (!it->handler.interaction_handler) return;
        interaction::Scroll scroll;
        if (auto* lines = std::get_if<shell::LineDelta>(&delta))
            scroll = {lines->x * pixels_per_line, lines->y * pixels_per_line};
        else if (auto* pixels = std::get_if<shell::PixelDelta>(&delta))
            scroll = {float(pixels->x), float(pixels->y)};
        it->handler.interaction_handler(state_pointer(), app, scroll);
        request_redraw();
        return;
    }
}

}  // namespace ui
