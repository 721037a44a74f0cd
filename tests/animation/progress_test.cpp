/*
 * Runs current_progress over a table of animation settings and elapsed times, checking the linear
 * position, the eased position and whether the animation is complete. Each row's Plan becomes a
 * fresh Animation started at time 0 on a hand-set clock, so the time passed in is the time since
 * the start and rows cannot affect each other. Two more tests cover an animation that was never
 * started and a custom curve that does not end at 1.
 */
#include <animation/animation.h>

#include "manual_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace animation {
namespace {

using animation_test::at;
using animation_test::ManualTime;

// The defaults describe one rising, linear play of 100 ms, so a row names just what it changes.
// The designated initialisers in the table must follow the order of these fields.
struct Plan {
    Easing easing = Easing::Linear;
    float duration_ms = 100.0f;
    float delay_ms = 0.0f;
    // Without auto_reverse, 0 is complete at once, even with repeat_forever; with auto_reverse it
    // still gives one play.
    std::uint32_t repetitions = 1;
    bool auto_reverse = false;
    // Lifts the limit set by repetitions: with the default of 1, 950 ms is nine full plays plus 50
    // ms.
    bool repeat_forever = false;
    // When empty, the return play uses the easing and duration above.
    std::optional<Timing> reverse_timing = std::nullopt;
    // A falling play takes reverse_timing if there is one, but with auto_reverse the first play
    // keeps the forward timing: 50 ms of 100 gives 0.5 although quad_50 is set.
    bool falling = false;  // origin above destination
};

Animation<ManualTime> started_at_0(const Plan& plan)
{
    Animation<ManualTime> animation;
    animation.easing = plan.easing;
    animation.duration_ms = plan.duration_ms;
    animation.delay_ms = plan.delay_ms;
    animation.repetitions = plan.repetitions;
    animation.auto_reverse = plan.auto_reverse;
    animation.repeat_forever = plan.repeat_forever;
    animation.reverse_timing = plan.reverse_timing;
    // The direction affects which timing applies, not the sense of progress: falling rows also
    // expect it to rise from 0 to 1.
    animation.origin = plan.falling ? 1.0f : 0.0f;
    animation.destination = plan.falling ? 0.0f : 1.0f;
    // Without a start the animation would count as never started and report complete at 0.
    animation.start = at(0);
    return animation;
}

// elapsed_ms includes the delay: 200 ms with a delay of 100 and a duration of 200 is half way. The
// expected values are linear, eased and complete, in that order.
struct ProgressRow {
    const char* what;
    Plan plan;
    float elapsed_ms;
    Progress expected;
};

// A quadratic reverse curve can be told from the linear forward one: half way it gives 0.25, not
// 0.5. The 50 ms version also shows whose duration was used.
const Timing quad_100{Easing::EaseInQuad, 100.0f};
const Timing quad_50{Easing::EaseInQuad, 50.0f};

// On a return play linear falls from 1 and the reverse curve is applied to that falling value: 20
// ms into a 100 ms return, linear is 0.8 and eased is 0.8² = 0.64.
const ProgressRow progress_table[] = {
    // Delay: nothing moves until it has passed, then the play runs its full duration.
    {"inside the delay", {.duration_ms = 200, .delay_ms = 100}, 50, {0, 0, false}},
    {"inside the delay, eased",
     {.easing = Easing::EaseOutBack, .duration_ms = 200, .delay_ms = 100},
     50,
     {0, 0, false}},
    {"half way after the delay", {.duration_ms = 200, .delay_ms = 100}, 200, {0.5f, 0.5f, false}},
    {"just before the end", {.duration_ms = 200, .delay_ms = 100}, 299, {0.995f, 0.995f, false}},
    {"at the end", {.duration_ms = 200, .delay_ms = 100}, 300, {1, 1, true}},
    {"long after the end", {.duration_ms = 200, .delay_ms = 100}, 5000, {1, 1, true}},
    {"curve applied", {.easing = Easing::EaseIn, .duration_ms = 200}, 100, {0.5f, 0.2928932f, false}},
    {"clock before the start", {}, -50, {0, 0, false}},

    // Repetitions without auto-reverse: the play restarts from 0 each time.
    {"second of three plays", {.repetitions = 3}, 150, {0.5f, 0.5f, false}},
    {"third of three plays", {.repetitions = 3}, 275, {0.75f, 0.75f, false}},
    {"after three plays", {.repetitions = 3}, 300, {1, 1, true}},
    {"no plays", {.repetitions = 0}, 0, {1, 1, true}},
    {"no plays, forever", {.repetitions = 0, .repeat_forever = true}, 10, {1, 1, true}},
    {"zero duration", {.duration_ms = 0}, 0, {1, 1, true}},
    {"forever, tenth play", {.repeat_forever = true}, 950, {0.5f, 0.5f, false}},

    // Auto-reverse: 2 × repetitions + 1 plays, alternating; the return play uses the reverse timing.
    {"first play", {.repetitions = 1, .auto_reverse = true, .reverse_timing = quad_100}, 50, {0.5f, 0.5f, false}},
    {"return play", {.repetitions = 1, .auto_reverse = true, .reverse_timing = quad_100}, 150, {0.5f, 0.25f, false}},
    {"return play, early",
     {.repetitions = 1, .auto_reverse = true, .reverse_timing = quad_100},
     120,
     {0.8f, 0.64f, false}},
    {"forward again", {.repetitions = 1, .auto_reverse = true, .reverse_timing = quad_100}, 250, {0.5f, 0.5f, false}},
    {"after all three", {.repetitions = 1, .auto_reverse = true, .reverse_timing = quad_100}, 300, {1, 1, true}},
    {"short return play",
     {.repetitions = 1, .auto_reverse = true, .reverse_timing = quad_50},
     125,
     {0.5f, 0.25f, false}},
    {"forward after short return",
     {.repetitions = 1, .auto_reverse = true, .reverse_timing = quad_50},
     175,
     {0.25f, 0.25f, false}},
    {"just before 100 + 50 + 100",
     {.repetitions = 1, .auto_reverse = true, .reverse_timing = quad_50},
     249,
     {0.99f, 0.99f, false}},
    {"after 100 + 50 + 100", {.repetitions = 1, .auto_reverse = true, .reverse_timing = quad_50}, 250, {1, 1, true}},
    {"auto-reverse, no repetitions", {.repetitions = 0, .auto_reverse = true}, 50, {0.5f, 0.5f, false}},
    {"auto-reverse, no repetitions, done", {.repetitions = 0, .auto_reverse = true}, 100, {1, 1, true}},
    {"auto-reverse, falling, first play",
     {.repetitions = 1, .auto_reverse = true, .reverse_timing = quad_50, .falling = true},
     50,
     {0.5f, 0.5f, false}},
    {"auto-reverse forever, return play", {.auto_reverse = true, .repeat_forever = true}, 1130, {0.7f, 0.7f, false}},

    // A falling value plays the reverse timing forwards, and its length sets the total.
    {"falling, reverse curve", {.reverse_timing = quad_50, .falling = true}, 25, {0.5f, 0.25f, false}},
    {"falling, done", {.reverse_timing = quad_50, .falling = true}, 50, {1, 1, true}},
    {"falling, no reverse timing", {.easing = Easing::EaseInCubic, .falling = true}, 50, {0.5f, 0.125f, false}},
    // Two plays count one forward and one backward length (150 ms) while the play itself stays forward.
    {"two plays, mixed lengths", {.repetitions = 2, .reverse_timing = quad_50}, 120, {0.2f, 0.2f, false}},
    {"two plays, mixed lengths, done", {.repetitions = 2, .reverse_timing = quad_50}, 150, {1, 1, true}},
    // The falling play has zero length inside a 100 ms total: it sits at its end instead of at 0 ÷ 0.
    {"zero-length play",
     {.repetitions = 2, .reverse_timing = Timing{Easing::Linear, 0}, .falling = true},
     50,
     {1, 1, false}},
};

TEST(CurrentProgress, FollowsDelayRepetitionsAndReversing)
{
    for (const ProgressRow& row : progress_table) {
        const Progress progress = current_progress(started_at_0(row.plan), at(row.elapsed_ms));
        // The positions come from float division, so they get a tolerance, while completion must
        // match exactly. EXPECT lets the remaining rows run after a failure, and the label tells
        // which row it was.
        EXPECT_NEAR(progress.linear, row.expected.linear, 1e-5) << row.what;
        EXPECT_NEAR(progress.eased, row.expected.eased, 1e-5) << row.what;
        EXPECT_EQ(progress.complete, row.expected.complete) << row.what;
    }
}

TEST(CurrentProgress, NeverStartedIsCompleteAtZero)
{
    Animation<ManualTime> idle;
    // A nonzero duration makes sure that completion comes from the missing start, since a zero
    // duration is complete too, but at 1.
    idle.duration_ms = 100;
    const Progress progress = current_progress(idle, at(50));
    EXPECT_EQ(progress.linear, 0.0f);
    EXPECT_EQ(progress.eased, 0.0f);
    EXPECT_TRUE(progress.complete);
}

// A completed animation reports the chosen curve at 1, which only a custom curve can make differ from 1.
TEST(CurrentProgress, CompleteReportsTheCurveAtOne)
{
    Plan plan;
    plan.easing = Easing::custom([](float x) { return x * 3.0f; });
    // The default plan lasts 100 ms, so this is the first moment at which it is complete.
    const Progress done = current_progress(started_at_0(plan), at(100));
    EXPECT_TRUE(done.complete);
    EXPECT_EQ(done.linear, 1.0f);
    // The custom function gives 3 at 1, so a shortcut that returned 1 for every finished animation
    // would fail here.
    EXPECT_EQ(done.eased, 3.0f);
}

}  // namespace
}  // namespace animation
