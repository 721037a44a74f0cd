#pragma once
// Rectangles and circles, and the animation of everything a drawable shows: when a view is built with
// another fill, stroke or corner radius than last frame, the drawn value glides to it. The animation
// state lives in AppState under the view id, so it outlives the per-frame rebuilding of the tree.

#include <chrono>
#include <cstdint>
#include <optional>

#include <animation/animated.h>
#include <layout/constraints.h>
#include <render/scene.h>

namespace ui {

using ViewId = std::uint64_t;
using Color = platform::render::Color;
using Time = std::chrono::steady_clock::time_point;
using animation::Easing;

class AppStateBase;

// Carried by every drawable; they time the view's area animation and the drawable's own.
struct AnimationSettings {
    ViewId id = 0;
    std::optional<Easing> easing;   // absent: EaseOut
    std::optional<float> duration;  // milliseconds; absent: 200
    float delay = 0;                // milliseconds

    Easing effective_easing() const { return easing.value_or(Easing::EaseOut); }
    float effective_duration() const { return duration.value_or(200.0f); }
    // A value at rest on `initial`, timed by these settings.
    template <class T>
    animation::Animated<T, Time> animated(T initial) const
    {
        return animation::Animated<T, Time>(initial, effective_easing(), effective_duration(), delay);
    }
};

// Chainable setters shared by the drawable records; `Self` is the record.
template <class Self>
struct AnimationSetters {
    Self& easing(Easing easing) { return self().settings.easing = easing, self(); }
    Self& duration(float milliseconds) { return self().settings.duration = milliseconds, self(); }
    Self& delay(float milliseconds) { return self().settings.delay = milliseconds, self(); }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

// One colour channel, 0..255. Blends round half away from zero and clamp, so overshooting curves stay in range.
struct AnimatedU8 {
    std::uint8_t value = 0;
    friend bool operator==(const AnimatedU8&, const AnimatedU8&) = default;

    AnimatedU8 interpolated(const AnimatedU8& other, float fraction) const;
    // c in 0..1 to a channel: truncated clamp(c × 255 + 0.5, 0, 255).
    static AnimatedU8 from_component(float c);
};
inline float float_form(const AnimatedU8& c) { return float(c.value); }
inline AnimatedU8 interpolated(const AnimatedU8& self, const AnimatedU8& other, float ratio)
{
    return self.interpolated(other, ratio);
}

struct AnimatedColor {
    using Channel = animation::Animated<AnimatedU8, Time>;
    Channel red, green, blue, alpha;

    static AnimatedColor at_rest(Color color, const AnimationSettings& settings);
    void transition(Color color, Time now);
    bool in_progress(Time now) const;
    // The colour shown at `now`, its alpha multiplied by `visibility`.
    Color current(Time now, float visibility = 1) const;
};

// A rounded rectangle (radius present) or a circle (absent). Build with `rect` or `circle`.
struct Shape {
    AnimationSettings settings;
    std::optional<Color> fill_color;  // absent: not filled
    struct Stroke {
        Color color;
        float width = 1;  // logical pixels
    };
    std::optional<Stroke> outline;  // absent: no outline
    std::optional<float> radius;    // corner radius in logical pixels; absent on circles
};

struct Rect : Shape, AnimationSetters<Rect> {
    Rect& fill(Color color) { return fill_color = color, *this; }
    Rect& stroke(Color color, float width) { return outline = Stroke{color, width}, *this; }
    Rect& corner_rounding(float r) { return radius = r, *this; }
};
struct Circle : Shape, AnimationSetters<Circle> {
    Circle& fill(Color color) { return fill_color = color, *this; }
    Circle& stroke(Color color, float width) { return outline = Stroke{color, width}, *this; }
};

inline Rect rect(ViewId id)
{
    Rect r;
    r.settings.id = id;
    r.radius = 0.0f;
    return r;
}
inline Circle circle(ViewId id)
{
    Circle c;
    c.settings.id = id;
    return c;
}

// The animation state of one shape: only the parts the shape had when the state was made.
struct AnimatedShape {
    std::optional<animation::Animated<float, Time>> corner_radius;
    std::optional<AnimatedColor> fill;
    std::optional<AnimatedColor> stroke_color;
    std::optional<animation::Animated<float, Time>> stroke_width;

    static AnimatedShape new_from(const Shape& shape);
    void update(Time now, const Shape& shape);
    bool in_progress(Time now) const;
    void draw(AppStateBase& context, layout::Area area, Time now, float visibility) const;
};

struct AnimatedRect {
    AnimatedShape shape;
};
struct AnimatedCircle {
    AnimatedShape shape;
};

// The content step of a view (visible false with visibility 0 draws nothing).
void draw_shape(const Shape& shape, layout::Area area, AppStateBase& context, bool visible, float visibility);

}  // namespace ui
