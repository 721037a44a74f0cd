#pragma once
// A value that moves towards its target over time instead of jumping. Retargeting in flight restarts the
// transition from wherever the value is shown, so an interrupted property never jumps.

#include <animation/animation.h>
#include <animation/easing.h>
#include <animation/interpolable.h>
#include <animation/time.h>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace animation {

template <Animatable T, AnimationTime Time = std::chrono::steady_clock::time_point>
struct Animated {
    Animation<Time> animation;
    T value;       // the current target
    T last_value;  // the target before the latest transition

    // At rest on `initial`. Creators in this program always set easing and duration; the defaults are the
    // toolkit's own.
    explicit Animated(T initial, Easing easing = Easing::EaseOut, float duration_ms = 200.0f, float delay_ms = 0.0f)
        : value(initial), last_value(initial)
    {
        animation.easing = std::move(easing);
        animation.duration_ms = duration_ms;
        animation.delay_ms = delay_ms;
        animation.origin = float_form(value);
        animation.destination = animation.origin;
    }

    Animated& set_reverse_timing(Easing easing, float duration_ms)
    {
        animation.reverse_timing = Timing{std::move(easing), duration_ms};
        return *this;
    }
    Animated& set_repetitions(std::uint32_t repetitions)
    {
        animation.repetitions = repetitions;
        return *this;
    }
    Animated& set_auto_reverse(bool auto_reverse)
    {
        animation.auto_reverse = auto_reverse;
        return *this;
    }
    Animated& set_repeat_forever(bool repeat_forever)
    {
        animation.repeat_forever = repeat_forever;
        return *this;
    }
};

template <Animatable T, AnimationTime Time>
void transition_internal(Animated<T, Time>& animated, T new_value, const Time& now, bool instantaneous)
{
    Animation<Time>& animation = animated.animation;
    if (new_value == animated.value) {
        return;
    }
    animated.last_value = std::move(animated.value);
    animated.value = std::move(new_value);
    const float destination = float_form(animated.value);
    if (destination == animation.destination) {
        return;
    }
    if (instantaneous) {
        animation.origin = destination;
    } else {
        // Start from what is shown now, so a retarget in flight continues from the current position.
        const Progress progress = current_progress(animation, now);
        if (progress.complete) {
            animation.origin = animation.destination;
        } else {
            animation.origin += (animation.destination - animation.origin) * progress.eased;
        }
        animation.start = now;
    }
    animation.destination = destination;
}

// Moves to a new target over the animation's duration; nothing happens if it is the current target.
template <Animatable T, AnimationTime Time>
void transition(Animated<T, Time>& animated, T new_value, const Time& now)
{
    transition_internal(animated, std::move(new_value), now, false);
}

// Jumps to a new target. The start time is kept, so a transition already running stays timed as it was.
template <Animatable T, AnimationTime Time>
void transition_instantaneous(Animated<T, Time>& animated, T new_value, const Time& now)
{
    transition_internal(animated, std::move(new_value), now, true);
}

template <Animatable T, AnimationTime Time>
bool in_progress(const Animated<T, Time>& animated, const Time& now)
{
    return !current_progress(animated.animation, now).complete;
}

// The value shown at `now`, blended in `map`'s result type. `origin` lies on the line between the previous
// and the current target (in float form); the blend starts from that point, mapped, and eases to the target.
template <Animatable T, AnimationTime Time, class Map>
requires std::invocable<const Map&, const T&> && Interpolable<std::invoke_result_t<const Map&, const T&>>
auto animate(const Animated<T, Time>& animated, const Map& map, const Time& now)
{
    const Animation<Time>& animation = animated.animation;
    const float last = float_form(animated.last_value);
    const float target = float_form(animated.value);
    const float from_ratio = last != target ? (animation.origin - last) / (target - last) : 0.0f;
    auto mapped_target = map(animated.value);
    auto from = interpolated(map(animated.last_value), mapped_target, from_ratio);
    return interpolated(from, mapped_target, current_progress(animation, now).eased);
}

// Values that blend themselves (floats; another module's colour channels).
template <Animatable T, AnimationTime Time>
requires Interpolable<T> T animate(const Animated<T, Time>& animated, const Time& now)
{
    return animate(
        animated, [](const T& value) { return value; }, now);
}

// A boolean shown as one of two values: `if_true` for true, `if_false` for false, blended in between.
template <AnimationTime Time, Interpolable U>
U animate(const Animated<bool, Time>& animated, const U& if_true, const U& if_false, const Time& now)
{
    return animate(
        animated, [&](bool value) { return value ? if_true : if_false; }, now);
}

}  // namespace animation
