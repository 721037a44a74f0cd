/*
 * Draws one view per draw_view call, easing its position, size and visibility between frames. The
 * state is one ViewAnimation per view id in the window's animation bank: draw_view takes the
 * record out, gives it new targets, draws with the values it yields at window.now and puts it
 * back. Gesture handlers are handed to the window along with the area drawn.
 */
#include "ui/view.h"

#include "ui/window_state.h"

namespace ui {

bool AnimationBank::in_progress(Time now) const
{
    // One unfinished value in one record is enough for true; an empty bank gives false.
    for (const auto& [id, r] : records) {
        if (animation::in_progress(r.visible, now) || animation::in_progress(r.x, now) ||
            animation::in_progress(r.y, now) || animation::in_progress(r.width, now) ||
            animation::in_progress(r.height, now))
            return true;
    }
    return false;
}

namespace {

const AnimationSettings& settings_of(const ViewType& view)
{
    // The spelled-out return type keeps the lambda from returning a copy; the reference is good
    // only while view holds this drawable.
    return std::visit([](const auto& drawable) -> const AnimationSettings& { return drawable.settings; }, view);
}

ViewAnimation new_record(const AnimationSettings& settings, bool visible, layout::Area area)
{
    return {settings.animated(visible), settings.animated(area.x), settings.animated(area.y),
            settings.animated(area.width), settings.animated(area.height)};
}

void put_back(AnimationBank& bank, ViewId id, ViewAnimation&& record)
{
    bank.records.insert_or_assign(id, std::move(record));
}

void draw_content(const ViewType& view, layout::Area area, float settled_width, AppStateBase& context, float visibility)
{
    std::visit(
        [&](const auto& drawable) {
            using T = std::decay_t<decltype(drawable)>;
            if constexpr (std::is_same_v<T, Text>)
                draw_text(drawable, area, settled_width, context, true, visibility);
            else if constexpr (std::is_same_v<T, Svg>)
                draw_svg(drawable, area, context, true, visibility);
            else if constexpr (std::is_same_v<T, Image>)
                draw_image(drawable, area, context, true, visibility);
            else
                draw_shape(drawable, area, context, true, visibility);
        },
        view);
}

}  // namespace

ViewId view_id(const ViewType& view) { return settings_of(view).id; }

void draw_view(ViewCore& view, layout::Area area, void* state, AppStateBase& context, bool visible)
{
    detail::WindowState& window = detail::window_state(context);
    const AnimationSettings& settings = settings_of(view.view_type);
    const ViewId id = settings.id;
    const Time now = window.now;

    // extract removes the record, so a path that returns without put_back forgets it and the next
    // draw starts from new_record.
    auto found = window.animation_bank.records.extract(id);
    ViewAnimation record = found ? std::move(found.mapped()) : new_record(settings, visible, area);

    // move is bound to the float instantiation, so the bool visible needs its own branch below.
    auto move = window.resized ? animation::transition_instantaneous<float, Time> : animation::transition<float, Time>;
    if (window.resized)
        animation::transition_instantaneous(record.visible, visible, now);
    else
        animation::transition(record.visible, visible, now);
    move(record.x, area.x, now);
    move(record.y, area.y, now);
    move(record.width, area.width, now);
    move(record.height, area.height, now);

    if (!visible) {
        // Kept only once faded out; a record dropped mid-fade starts afresh (shown at once) next time.
        if (!animation::in_progress(record.visible, now)) put_back(window.animation_bank, id, std::move(record));
        return;
    }

    const layout::Area shown{animation::animate(record.x, now), animation::animate(record.y, now),
                             animation::animate(record.width, now), animation::animate(record.height, now)};
    const float visibility = animation::animate(record.visible, 1.0f, 0.0f, now);
    // A view hidden last frame comes back with visibility 0: absent this one frame, fresh the next.
    if (visibility == 0) return;

    // insert reports true only for an id not yet in the set, so drawing the view again does not
    // repeat Appear. This has to precede the loop that moves the handlers away.
    if (window.appeared.insert(id).second) {
        for (const auto& handler : view.gesture_handlers)
            if (handler.interaction_type.appear && handler.interaction_handler)
                handler.interaction_handler(state, context, interaction::Appear{});
    }

    // Gestures get the animated area, which matches what is drawn, not the target area.
    for (auto& handler : view.gesture_handlers) window.gestures.push_back({id, shown, std::move(handler)});
    view.gesture_handlers.clear();

    // Only text uses the settled width: while a width eases from 100 to 200, shown.width passes
    // through the values between, but draw_text is given 200 throughout.
    draw_content(view.view_type, shown, area.width, context, visibility);
    put_back(window.animation_bank, id, std::move(record));
}

}  // namespace ui
