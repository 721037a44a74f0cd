#pragma once
// The clock an animation is timed by. Any time type works that has
//     float elapsed_since(const Time& now, const Time& earlier);   // milliseconds from earlier to now
// visible by argument-dependent lookup (tests use a manual clock this way).

#include <chrono>
#include <concepts>

namespace animation {

// Whole milliseconds, fractions dropped. A time before `earlier` counts as no time: a monotonic interval
// cannot be negative.
inline float elapsed_since(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point earlier)
{
    if (now <= earlier) {
        return 0.0f;
    }
    return static_cast<float>(std::chrono::duration_cast<std::chrono::milliseconds>(now - earlier).count());
}

template <class Time>
concept AnimationTime = std::copyable<Time> && requires(const Time& time)
{
    {
        elapsed_since(time, time)
        } -> std::same_as<float>;
};

}  // namespace animation
