#include "ui/shape.h"

#include <algorithm>
#include <cmath>

#include "ui/app_state.h"
#include "ui/window_state.h"

namespace ui {

using detail::AnimationEntry;

namespace render = platform::render;

AnimatedU8 AnimatedU8::interpolated(const AnimatedU8& other, float fraction) const
{
    float v = std::round(float(value) + (float(other.value) - float(value)) * fraction);
    return {std::uint8_t(std::clamp(v, 0.0f, 255.0f))};
}

AnimatedU8 AnimatedU8::from_component(float c)
{
    float v = std::clamp(c * 255.0f + 0.5f, 0.0f, 255.0f);
    return {std::uint8_t(v)};
}

AnimatedColor AnimatedColor::at_rest(Color color, const AnimationSettings& settings)
{
    return {
        settings.animated(AnimatedU8::from_component(color.r)), settings.animated(AnimatedU8::from_component(color.g)),
        settings.animated(AnimatedU8::from_component(color.b)), settings.animated(AnimatedU8::from_component(color.a))};
}

void AnimatedColor::transition(Color color, Time now)
{
    animation::transition(red, AnimatedU8::from_component(color.r), now);
    animation::transition(green, AnimatedU8::from_component(color.g), now);
    animation::transition(blue, AnimatedU8::from_component(color.b), now);
    animation::transition(alpha, AnimatedU8::from_component(color.a), now);
}

bool AnimatedColor::in_progress(Time now) const
{
    return animation::in_progress(red, now) || animation::in_progress(green, now) ||
           animation::in_progress(blue, now) || animation::in_progress(alpha, now);
}

Color AnimatedColor::current(Time now, float visibility) const
{
    auto channel = [&](const Channel& c) { return float(animation::animate(c, now).value) / 255.0f; };
    return {channel(red), channel(green), channel(blue), channel(alpha) * visibility};
}

AnimatedShape AnimatedShape::new_from(const Shape& shape)
{
    const auto& settings = shape.settings;
    AnimatedShape state;
    if (shape.radius) state.corner_radius = settings.animated(*shape.radius);
    if (shape.fill_color) state.fill = AnimatedColor::at_rest(*shape.fill_color, settings);
    if (shape.outline) {
        state.stroke_color = AnimatedColor::at_rest(shape.outline->color, settings);
        state.stroke_width = settings.animated(shape.outline->width);
    }
    return state;
}

void AnimatedShape::update(Time now, const Shape& shape)
{
    if (fill && shape.fill_color) fill->transition(*shape.fill_color, now);
    if (stroke_color && shape.outline) {
        stroke_color->transition(shape.outline->color, now);
        animation::transition(*stroke_width, shape.outline->width, now);
    }
    if (corner_radius && shape.radius) animation::transition(*corner_radius, *shape.radius, now);
}

bool AnimatedShape::in_progress(Time now) const
{
    return (corner_radius && animation::in_progress(*corner_radius, now)) || (fill && fill->in_progress(now)) ||
           (stroke_color && (stroke_color->in_progress(now) || animation::in_progress(*stroke_width, now)));
}

void AnimatedShape::draw(AppStateBase& context, layout::Area area, Time now, float visibility) const
{
    render::Path path;
    if (corner_radius) {
        double x0 = area.x, y0 = area.y, x1 = double(area.x) + area.width, y1 = double(area.y) + area.height;
        if (x1 < x0) std::swap(x0, x1);
        if (y1 < y0) std::swap(y0, y1);
        double r =
            std::min<double>(std::abs(animation::animate(*corner_radius, now)), std::min(x1 - x0, y1 - y0) * 0.5);
        path = render::Path::rounded_rect(x0, y0, x1 - x0, y1 - y0, {r, r, r, r});
    } else {
        double radius = layout::smaller(area.width, area.height) * 0.5;
        path = render::Path::circle(area.x + area.width * 0.5, area.y + area.height * 0.5, radius);
    }

    DrawContext draw = context.draw_context();
    if (fill) draw.fill(path, fill->current(now, visibility));
    if (stroke_color) {
        render::StrokeStyle style{animation::animate(*stroke_width, now), render::LineJoin::Round,
                                  render::LineCap::Round, 4};
        draw.stroke(path, style, stroke_color->current(now, visibility));
    }
    if (!fill && !stroke_color) draw.fill(path, {0, 0, 0, visibility});
}

void draw_shape(const Shape& shape, layout::Area area, AppStateBase& context, bool visible, float visibility)
{
    detail::WindowState& window = detail::window_state(context);
    if (!visible && visibility == 0) return;
    const bool is_rect = shape.radius.has_value();
    auto found = window.animations.find(shape.settings.id);
    if (found == window.animations.end()) {
        AnimationEntry entry = is_rect ? AnimationEntry(AnimatedRect{AnimatedShape::new_from(shape)})
                                       : AnimationEntry(AnimatedCircle{AnimatedShape::new_from(shape)});
        found = window.animations.emplace(shape.settings.id, std::move(entry)).first;
    }
    AnimatedShape* state = nullptr;
    if (auto* r = std::get_if<AnimatedRect>(&found->second); r && is_rect) state = &r->shape;
    if (auto* c = std::get_if<AnimatedCircle>(&found->second); c && !is_rect) state = &c->shape;
    if (!state) {
        // Another kind held the id: nothing this frame, a fresh state at the next draw.
        window.animations.erase(found);
        return;
    }
    state->update(window.now, shape);
    state->draw(context, area, window.now, visibility);
}

}  // namespace ui
