#include <animation/animated.h>

#include "manual_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>

namespace animation_test {

// A colour-channel-like type from outside the library: an integer 0..255 whose blends round halves away from
// zero and clamp, plugged in through the same free functions a toolkit would declare.
struct Channel {
    std::uint8_t level = 0;
    friend bool operator==(const Channel&, const Channel&) = default;
};
float float_form(const Channel& channel) { return channel.level; }
Channel interpolated(const Channel& self, const Channel& other, float ratio)
{
    const float blended = std::round(self.level + (other.level - self.level) * ratio);
    return {static_cast<std::uint8_t>(std::fmin(255.0f, std::fmax(0.0f, blended)))};
}

// Equality finer than the float form: the tag changes the value but not where it is drawn.
struct Tagged {
    float position = 0.0f;
    int tag = 0;
    friend bool operator==(const Tagged&, const Tagged&) = default;
};
float float_form(const Tagged& tagged) { return tagged.position; }

}  // namespace animation_test

namespace animation {
namespace {

using animation_test::at;
using animation_test::Channel;
using animation_test::ManualTime;
using animation_test::Tagged;

using AnimatedFloat = Animated<float, ManualTime>;

static_assert(Animatable<Channel> && Interpolable<Channel>);
static_assert(Animatable<bool> && !Interpolable<bool>);
static_assert(!Animatable<double> && !Interpolable<int>, "no silent narrowing to float");
static_assert(AnimationTime<ManualTime> && AnimationTime<std::chrono::steady_clock::time_point>);

TEST(Animated, AtRestShowsItsValue)
{
    const AnimatedFloat resting(5.0f, Easing::Linear, 100.0f);
    EXPECT_FALSE(in_progress(resting, at(0)));
    EXPECT_EQ(animate(resting, at(1000)), 5.0f);
    EXPECT_FALSE(resting.animation.start.has_value());
}

TEST(Animated, DelayHoldsTheOriginThenMoves)
{
    AnimatedFloat animated(0.0f, Easing::Linear, 200.0f, 100.0f);
    transition(animated, 10.0f, at(0));
    EXPECT_TRUE(in_progress(animated, at(50)));
    EXPECT_EQ(animate(animated, at(50)), 0.0f);
    EXPECT_FLOAT_EQ(animate(animated, at(200)), 5.0f);
    EXPECT_TRUE(in_progress(animated, at(299)));
    EXPECT_FALSE(in_progress(animated, at(300)));
    EXPECT_EQ(animate(animated, at(300)), 10.0f);
}

// Retargeted half way, the value continues from where it is shown; the new transition takes a full duration.
TEST(Animated, RetargetInFlightContinuesFromTheShownValue)
{
    struct Step {
        float time_ms;
        float expected;
    };
    AnimatedFloat animated(0.0f, Easing::Linear, 100.0f);
    transition(animated, 100.0f, at(0));
    EXPECT_FLOAT_EQ(animate(animated, at(50)), 50.0f);

    transition(animated, 0.0f, at(50));
    EXPECT_FLOAT_EQ(animated.animation.origin, 50.0f);
    EXPECT_EQ(animated.animation.start->ms, 50.0f);
    EXPECT_EQ(animated.last_value, 100.0f);
    for (const Step step :
         {Step{50, 50}, Step{75, 37.5f}, Step{100, 25}, Step{149, 0.5f}, Step{150, 0}, Step{400, 0}}) {
        EXPECT_NEAR(animate(animated, at(step.time_ms)), step.expected, 1e-4) << "at " << step.time_ms;
    }
    EXPECT_TRUE(in_progress(animated, at(149)));
    EXPECT_FALSE(in_progress(animated, at(150)));
}

// A non-linear curve restarts from its beginning at the shown value: no jump, but the speed changes.
TEST(Animated, RetargetRestartsTheCurve)
{
    AnimatedFloat animated(0.0f, Easing::EaseInQuad, 100.0f);
    transition(animated, 100.0f, at(0));
    EXPECT_FLOAT_EQ(animate(animated, at(50)), 25.0f);
    transition(animated, 200.0f, at(50));
    EXPECT_FLOAT_EQ(animate(animated, at(50)), 25.0f);
    EXPECT_FLOAT_EQ(animate(animated, at(100)), 25.0f + 175.0f * 0.25f);
    EXPECT_FLOAT_EQ(animate(animated, at(150)), 200.0f);
}

TEST(Animated, SameTargetChangesNothing)
{
    AnimatedFloat animated(0.0f, Easing::Linear, 100.0f);
    transition(animated, 100.0f, at(0));
    transition(animated, 100.0f, at(60));
    transition_instantaneous(animated, 100.0f, at(70));
    EXPECT_EQ(animated.animation.start->ms, 0.0f);
    EXPECT_EQ(animated.animation.origin, 0.0f);
    EXPECT_EQ(animated.last_value, 0.0f);
    EXPECT_FLOAT_EQ(animate(animated, at(80)), 80.0f);
}

// After a transition has completed, the next one starts from the old target, not from where it began.
TEST(Animated, TransitionAfterCompletionStartsAtTheOldTarget)
{
    AnimatedFloat animated(0.0f, Easing::Linear, 100.0f);
    transition(animated, 100.0f, at(0));
    transition(animated, 200.0f, at(500));
    EXPECT_EQ(animated.animation.origin, 100.0f);
    EXPECT_EQ(animated.animation.start->ms, 500.0f);
    EXPECT_FLOAT_EQ(animate(animated, at(550)), 150.0f);
}

TEST(Animated, InstantaneousJumpsAndKeepsTheStart)
{
    AnimatedFloat idle(0.0f, Easing::Linear, 100.0f);
    transition_instantaneous(idle, 40.0f, at(10));
    EXPECT_EQ(animate(idle, at(10)), 40.0f);
    EXPECT_FALSE(idle.animation.start.has_value());
    EXPECT_FALSE(in_progress(idle, at(10)));
    transition(idle, 80.0f, at(20));  // moves on from the jumped-to value
    EXPECT_FLOAT_EQ(animate(idle, at(70)), 60.0f);

    AnimatedFloat moving(0.0f, Easing::Linear, 100.0f);
    transition(moving, 100.0f, at(0));
    transition_instantaneous(moving, 30.0f, at(50));
    EXPECT_EQ(moving.animation.start->ms, 0.0f);
    EXPECT_EQ(moving.animation.origin, 30.0f);
    EXPECT_EQ(moving.last_value, 100.0f);
    EXPECT_FLOAT_EQ(animate(moving, at(50)), 30.0f);
    EXPECT_FLOAT_EQ(animate(moving, at(90)), 30.0f);
    transition(moving, 50.0f, at(60));  // the jump also moved the destination the next transition starts from
    EXPECT_FLOAT_EQ(moving.animation.origin, 30.0f);
}

TEST(Animated, EqualFloatFormLeavesTheTimingAlone)
{
    Animated<Tagged, ManualTime> animated(Tagged{1.0f, 0}, Easing::Linear, 100.0f);
    transition(animated, Tagged{1.0f, 7}, at(20));
    EXPECT_EQ(animated.value.tag, 7);
    EXPECT_EQ(animated.last_value.tag, 0);
    EXPECT_FALSE(animated.animation.start.has_value());
    EXPECT_EQ(animated.animation.destination, 1.0f);
}

// Rising uses the forward curve, falling the reverse timing's; false and true map to the two given values.
TEST(Animated, BooleanMapsToOneOfTwoValues)
{
    Animated<bool, ManualTime> visible(false, Easing::EaseInCubic, 100.0f);
    visible.set_reverse_timing(Easing::EaseInQuad, 200.0f);
    EXPECT_EQ(animate(visible, 10.0f, 20.0f, at(0)), 20.0f);

    transition(visible, true, at(0));
    EXPECT_FLOAT_EQ(animate(visible, 1.0f, 0.0f, at(50)), 0.125f);
    EXPECT_FLOAT_EQ(animate(visible, 10.0f, 20.0f, at(50)), 18.75f);
    EXPECT_FALSE(in_progress(visible, at(100)));

    transition(visible, false, at(1000));
    EXPECT_FLOAT_EQ(animate(visible, 1.0f, 0.0f, at(1100)), 0.75f);
    EXPECT_TRUE(in_progress(visible, at(1199)));
    EXPECT_EQ(animate(visible, 1.0f, 0.0f, at(1200)), 0.0f);
}

// Turned back half way up, a boolean falls from where it was shown (0.5), not from the top.
TEST(Animated, BooleanRetargetInFlight)
{
    Animated<bool, ManualTime> visible(false, Easing::Linear, 100.0f);
    transition(visible, true, at(0));
    transition(visible, false, at(50));
    EXPECT_FLOAT_EQ(visible.animation.origin, 0.5f);
    EXPECT_FLOAT_EQ(animate(visible, 1.0f, 0.0f, at(50)), 0.5f);
    EXPECT_FLOAT_EQ(animate(visible, 1.0f, 0.0f, at(100)), 0.25f);
    EXPECT_FLOAT_EQ(animate(visible, 200.0f, 100.0f, at(100)), 125.0f);
}

TEST(Animated, ExternalTypeBlendsThroughItsOwnRule)
{
    Animated<Channel, ManualTime> red(Channel{0}, Easing::Linear, 200.0f);
    transition(red, Channel{255}, at(0));
    EXPECT_EQ(animate(red, at(100)).level, 128);  // 127.5 rounds away from zero
    transition(red, Channel{0}, at(100));
    EXPECT_FLOAT_EQ(red.animation.origin, 127.5f);
    EXPECT_EQ(animate(red, at(100)).level, 128);
    EXPECT_EQ(animate(red, at(200)).level, 64);
    EXPECT_EQ(animate(red, at(300)).level, 0);

    // An overshooting curve is clamped by the channel's rule, not by the library.
    Animated<Channel, ManualTime> green(Channel{200}, Easing::EaseOutBack, 100.0f);
    transition(green, Channel{255}, at(0));
    EXPECT_EQ(animate(green, at(50)).level, 255);
}

// Mapping through a function lets a float animation be drawn as another interpolable type.
TEST(Animated, MapsThroughAFunction)
{
    AnimatedFloat level(0.0f, Easing::Linear, 100.0f);
    transition(level, 255.0f, at(0));
    const auto as_channel = [](float v) { return Channel{static_cast<std::uint8_t>(v)}; };
    EXPECT_EQ(animate(level, as_channel, at(20)).level, 51);
}

TEST(Animated, AutoReverseRepeatsThroughTheSetters)
{
    AnimatedFloat pulse(0.0f, Easing::Linear, 100.0f);
    pulse.set_auto_reverse(true).set_repetitions(1).set_reverse_timing(Easing::Linear, 50.0f);
    transition(pulse, 10.0f, at(0));
    EXPECT_FLOAT_EQ(animate(pulse, at(50)), 5.0f);
    EXPECT_FLOAT_EQ(animate(pulse, at(125)), 5.0f);  // half way back
    EXPECT_FLOAT_EQ(animate(pulse, at(200)), 5.0f);  // half way forward again
    EXPECT_FALSE(in_progress(pulse, at(250)));
    EXPECT_EQ(animate(pulse, at(250)), 10.0f);

    pulse.set_repeat_forever(true);
    EXPECT_TRUE(in_progress(pulse, at(100000)));
}

TEST(SteadyClock, ElapsedIsWholeMilliseconds)
{
    using namespace std::chrono;
    const steady_clock::time_point t0 = steady_clock::now();
    EXPECT_EQ(elapsed_since(t0 + 1500ms + 999us, t0), 1500.0f);
    EXPECT_EQ(elapsed_since(t0 + 2s, t0), 2000.0f);
    EXPECT_EQ(elapsed_since(t0 + 999us, t0), 0.0f);
    EXPECT_EQ(elapsed_since(t0 + hours(24 * 40), t0), 3456000000.0f);
    EXPECT_EQ(elapsed_since(t0, t0 + 5ms), 0.0f);  // earlier than the reference counts as no time
}

TEST(SteadyClock, DrivesAnAnimatedValue)
{
    using namespace std::chrono;
    const steady_clock::time_point t0 = steady_clock::now();
    Animated<float> width(0.0f, Easing::Linear, 100.0f);
    transition(width, 100.0f, t0);
    EXPECT_FLOAT_EQ(animate(width, t0 + 25ms + 900us), 25.0f);
    EXPECT_TRUE(in_progress(width, t0 + 99ms));
    EXPECT_FALSE(in_progress(width, t0 + 100ms));
}

}  // namespace
}  // namespace animation
