#pragma once
// Timing of one animated value, and where it stands at a given time.

#include <animation/easing.h>
#include <animation/time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace animation {

// A curve and the length of one play along it.
struct Timing {
    Easing easing;
    float duration_ms = 0.0f;
};

template <AnimationTime Time>
struct Animation {
    Easing easing;                         // curve for the forward direction
    float duration_ms = 0.0f;              // one forward play
    std::optional<Timing> reverse_timing;  // backward direction; absent = `easing` and `duration_ms`
    std::optional<Time> start;             // when the running transition began; absent = never started
    float origin = 0.0f;                   // float form where the running transition began
    float destination = 0.0f;              // float form of the target
    float delay_ms = 0.0f;                 // after `start`, before progress begins
    std::uint32_t repetitions = 1;         // number of plays
    bool auto_reverse = false;             // each play is followed by a return play
    bool repeat_forever = false;           // never completes (unless its total length is 0)

    Timing forward() const { return {easing, duration_ms}; }
    Timing backward() const { return reverse_timing ? *reverse_timing : forward(); }
};

struct Progress {
    float linear = 0.0f;   // position within the current play, 0 to 1
    float eased = 0.0f;    // the curve at `linear`
    bool complete = true;  // finished, or never started
};

// Nothing is stored between queries: progress is computed from `start` and `now` alone.
template <AnimationTime Time>
Progress current_progress(const Animation<Time>& animation, const Time& now)
{
    if (!animation.start) {
        return {0.0f, 0.0f, true};
    }
    const float elapsed = std::max(0.0f, elapsed_since(now, *animation.start) - animation.delay_ms);
    const float forward_ms = animation.duration_ms;
    const float backward_ms = animation.reverse_timing ? animation.reverse_timing->duration_ms : forward_ms;
    const bool falling = animation.origin > animation.destination;

    // The play under way: its curve and length, the time into it, and its direction. With auto-reverse,
    // plays alternate forward and back; otherwise a falling value uses the backward pair throughout.
    const Easing* curve = &animation.easing;
    float play_ms = forward_ms;
    float position = elapsed;
    bool going_back = false;
    if (animation.auto_reverse) {
        const float cycle = std::fmod(elapsed, forward_ms + backward_ms);
        if (!(cycle < forward_ms)) {
            going_back = true;
            position = cycle - forward_ms;
        } else {
            position = cycle;
        }
    }
    if (going_back || (!animation.auto_reverse && falling)) {
        if (animation.reverse_timing) {
            curve = &animation.reverse_timing->easing;
        }
        play_ms = backward_ms;
    }

    // Total length: forward and backward plays alternate, starting and ending forward when odd.
    const std::uint64_t plays =
        animation.auto_reverse ? 2 * std::uint64_t{animation.repetitions} + 1 : std::uint64_t{animation.repetitions};
    const float n = static_cast<float>(plays);
    float total;
    if (plays <= 1) {
        total = n * (falling ? backward_ms : forward_ms);
    } else if (plays % 2 == 0) {
        total = n * 0.5f * forward_ms + n * 0.5f * backward_ms;
    } else {
        total = forward_ms + (n - 1.0f) * 0.5f * (forward_ms + backward_ms);
    }

    if (total == 0.0f || (elapsed >= total && !animation.repeat_forever)) {
        return {1.0f, value(*curve, 1.0f), true};
    }
    // A zero-length play inside a longer animation (possible only with a zero reverse duration) is at its
    // end at once, rather than at 0 ÷ 0.
    float linear = 1.0f;
    if (play_ms > 0.0f) {
        const float ratio = position / play_ms;
        linear = ratio - std::floor(ratio);  // ratio modulo 1, for a ratio that is never negative
    }
    if (going_back) {
        linear = 1.0f - linear;
    }
    return {linear, value(*curve, linear), false};
}

}  // namespace animation
