/*
 * Checks the named easing curves three ways: against a table of expected values, against their
 * mirrored partners, and at and just inside the endpoints. Custom functions and equality follow.
 * The tests call value(kind, x) directly and share no mutable state. Both the table test and the
 * mirror test rely on the numeric order of Easing::Kind, which the table test checks row by row.
 */
#include <animation/easing.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

namespace animation {
namespace {

constexpr std::array<float, 10> sample_x = {0.0f, 0.1f, 0.25f, 0.3f, 0.5f, 0.6f, 0.75f, 0.8f, 0.95f, 1.0f};

struct CurveRow {
    Easing::Kind kind;
    std::array<float, 10> expected;  // at each of sample_x, computed independently in double precision
};

// Covers every branch of the piecewise curves: both halves of the In-Out curves, all four bounce parabolas,
// the overshoot of Back and Elastic.
constexpr CurveRow curve_table[] = {
    {Easing::Linear, {0, 0.1, 0.25, 0.3, 0.5, 0.6, 0.75, 0.8, 0.95, 1}},
    {Easing::EaseIn, {0, 0.01231166, 0.07612047, 0.1089935, 0.2928932, 0.4122147, 0.6173166, 0.690983, 0.9215409, 1}},
    {Easing::EaseOut, {0, 0.1564345, 0.3826834, 0.4539905, 0.7071068, 0.809017, 0.9238795, 0.9510565, 0.9969173, 1}},
    {Easing::EaseInOut, {0, 0.02447174, 0.1464466, 0.2061074, 0.5, 0.6545085, 0.8535534, 0.9045085, 0.9938442, 1}},
    {Easing::EaseInQuad, {0, 0.01, 0.0625, 0.09, 0.25, 0.36, 0.5625, 0.64, 0.9025, 1}},
    {Easing::EaseOutQuad, {0, 0.19, 0.4375, 0.51, 0.75, 0.84, 0.9375, 0.96, 0.9975, 1}},
    {Easing::EaseInOutQuad, {0, 0.02, 0.125, 0.18, 0.5, 0.68, 0.875, 0.92, 0.995, 1}},
    {Easing::EaseInCubic, {0, 0.001, 0.015625, 0.027, 0.125, 0.216, 0.421875, 0.512, 0.857375, 1}},
    {Easing::EaseOutCubic, {0, 0.271, 0.578125, 0.657, 0.875, 0.936, 0.984375, 0.992, 0.999875, 1}},
    {Easing::EaseInOutCubic, {0, 0.004, 0.0625, 0.108, 0.5, 0.744, 0.9375, 0.968, 0.9995, 1}},
    {Easing::EaseInQuart, {0, 0.0001, 0.00390625, 0.0081, 0.0625, 0.1296, 0.3164062, 0.4096, 0.8145062, 1}},
    {Easing::EaseOutQuart, {0, 0.3439, 0.6835938, 0.7599, 0.9375, 0.9744, 0.9960938, 0.9984, 0.9999938, 1}},
    {Easing::EaseInOutQuart, {0, 0.0008, 0.03125, 0.0648, 0.5, 0.7952, 0.96875, 0.9872, 0.99995, 1}},
    {Easing::EaseInQuint, {0, 1e-05, 0.0009765625, 0.00243, 0.03125, 0.07776, 0.2373047, 0.32768, 0.7737809, 1}},
    {Easing::EaseOutQuint, {0, 0.40951, 0.7626953, 0.83193, 0.96875, 0.98976, 0.9990234, 0.99968, 0.9999997, 1}},
    {Easing::EaseInOutQuint, {0, 0.00016, 0.015625, 0.03888, 0.5, 0.83616, 0.984375, 0.99488, 0.999995, 1}},
    {Easing::EaseInExpo, {0, 0.001953125, 0.005524272, 0.0078125, 0.03125, 0.0625, 0.1767767, 0.25, 0.7071068, 1}},
    {Easing::EaseOutExpo, {0, 0.5, 0.8232233, 0.875, 0.96875, 0.984375, 0.9944757, 0.9960938, 0.9986189, 1}},
    {Easing::EaseInOutExpo, {0, 0.001953125, 0.015625, 0.03125, 0.5, 0.875, 0.984375, 0.9921875, 0.9990234, 1}},
    {Easing::EaseInCirc, {0, 0.005012563, 0.03175416, 0.0460608, 0.1339746, 0.2, 0.3385622, 0.4, 0.6877501, 1}},
    {Easing::EaseOutCirc,
     {0, 0.4358899, 0.6614378, 0.7141428, 0.8660254, 0.9165151, 0.9682458, 0.9797959, 0.9987492, 1}},
    {Easing::EaseInOutCirc, {0, 0.01010205, 0.0669873, 0.1, 0.5, 0.8, 0.9330127, 0.9582576, 0.9974937, 1}},
    {Easing::EaseInBack,
     {0, -0.01431422, -0.06413656, -0.08019954, -0.0876975, -0.02902752, 0.1825903, 0.2941978, 0.7805912, 1}},
    {Easing::EaseOutBack, {0, 0.408828, 0.8174097, 0.9071323, 1.087697, 1.099352, 1.064137, 1.046451, 1.003916, 1}},
    {Easing::EaseInOutBack,
     {0, -0.03751855, -0.09968184, -0.07883348, 0.5, 0.9100742, 1.099682, 1.092556, 1.011177, 1}},
    {Easing::EaseInElastic,
     {0, 0.001953125, -0.005524272, -0.00390625, -0.015625, -0.03125, 0.08838835, -0.125, 0.3535534, 1}},
    {Easing::EaseOutElastic, {0, 1.25, 0.9116117, 0.875, 1.015625, 0.984375, 1.005524, 1.001953, 0.9993095, 1}},
    {Easing::EaseInOutElastic,
     {0, 0.0003391566, 0.01196944, 0.02393889, 0.5, 1.117462, 0.9880306, 1.003906, 0.9990234, 1}},
    {Easing::EaseInBounce, {0, 0.011875, 0.02734375, 0.069375, 0.234375, 0.09, 0.5273438, 0.6975, 0.9810937, 1}},
    {Easing::EaseOutBounce, {0, 0.075625, 0.4726562, 0.680625, 0.765625, 0.7725, 0.9726562, 0.94, 0.9845312, 1}},
    {Easing::EaseInOutBounce, {0, 0.03, 0.1171875, 0.045, 0.5, 0.65125, 0.8828125, 0.88625, 0.9940625, 1}},
};

TEST(Easing, EveryNamedCurveMatchesItsFormula)
{
    // A curve added to the enum fails here until it has a row. Together with the order check
    // below, this proves that each named kind is tested exactly once.
    ASSERT_EQ(std::size(curve_table), std::size_t{Easing::named_curve_count});
    for (std::size_t row = 0; row < std::size(curve_table); ++row) {
        const CurveRow& curve = curve_table[row];
        ASSERT_EQ(curve.kind, static_cast<Easing::Kind>(row)) << "table out of order";
        for (std::size_t i = 0; i < sample_x.size(); ++i) {
            // The tolerance covers the table's seven significant digits and float arithmetic. For
            // example, EaseInOutCubic at 0.6 is 1 − 0.8³ / 2 = 0.744.
            EXPECT_NEAR(value(curve.kind, sample_x[i]), curve.expected[i], 1e-5)
                << name(curve.kind) << " at " << sample_x[i];
        }
    }
}

// Each In curve is its Out curve turned half a revolution, and each In-Out curve is symmetric about (0.5, 0.5).
TEST(Easing, InAndOutCurvesMirrorEachOther)
{
    // From EaseInQuad on, the kinds come in threes, In, Out, In-Out, so one step of 3 moves to the
    // next family. The last family starts at EaseInBounce. A kind inserted between them would pair
    // unrelated curves.
    for (int family = Easing::EaseInQuad; family <= Easing::EaseInBounce; family += 3) {
        const auto in = static_cast<Easing::Kind>(family);
        const auto out = static_cast<Easing::Kind>(family + 1);
        const auto in_out = static_cast<Easing::Kind>(family + 2);
        // 1/64 is exact in binary, so x gathers no rounding error, 1 − x is exact as well, and the
        // loop includes x = 1. A step such as 0.1 could miss the end.
        for (float x = 0.0f; x <= 1.0f; x += 1.0f / 64.0f) {
            // EaseInQuad at 0.25 is 0.0625, and EaseOutQuad at 0.75 is 0.9375, which is 1 −
            // 0.0625.
            EXPECT_NEAR(value(in, x), 1.0f - value(out, 1.0f - x), 1e-5) << name(in) << " at " << x;
            // At x = 0.5 both sides use the same point, so this also forces the curve through 0.5
            // there.
            EXPECT_NEAR(value(in_out, x), 1.0f - value(in_out, 1.0f - x), 1e-5) << name(in_out) << " at " << x;
        }
    }
    // EaseIn, EaseOut and EaseInOut come before EaseInQuad in the enum, so the loop above does not
    // reach them. They are held to a tighter tolerance.
    for (float x = 0.0f; x <= 1.0f; x += 1.0f / 64.0f) {
        EXPECT_NEAR(value(Easing::EaseIn, x), 1.0f - value(Easing::EaseOut, 1.0f - x), 1e-6) << x;
        EXPECT_NEAR(value(Easing::EaseInOut, x), 1.0f - value(Easing::EaseInOut, 1.0f - x), 1e-6) << x;
    }
}

// Every curve starts at 0 and ends at 1; the exponential and elastic curves hit them exactly because their
// formulas special-case those endpoints (2^(10x − 10) alone would give 2^−10 at 0).
TEST(Easing, EndpointsAreZeroAndOne)
{
    for (int kind = 0; kind < Easing::named_curve_count; ++kind) {
        EXPECT_NEAR(value(static_cast<Easing::Kind>(kind), 0.0f), 0.0f, 1e-6) << name(static_cast<Easing::Kind>(kind));
        EXPECT_NEAR(value(static_cast<Easing::Kind>(kind), 1.0f), 1.0f, 1e-6) << name(static_cast<Easing::Kind>(kind));
    }
    for (Easing::Kind exact : {Easing::EaseInExpo, Easing::EaseOutExpo, Easing::EaseInOutExpo, Easing::EaseInElastic,
                               Easing::EaseOutElastic, Easing::EaseInOutElastic}) {
        EXPECT_EQ(value(exact, 0.0f), 0.0f) << name(exact);
        EXPECT_EQ(value(exact, 1.0f), 1.0f) << name(exact);
    }
    // Bounce reaches 1 by arithmetic, 7.5625 × (1 − 2.625/2.75)² + 0.984375, so the comparison
    // allows a few units in the last place instead of exact equality.
    EXPECT_FLOAT_EQ(value(Easing::EaseOutBounce, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(value(Easing::EaseInBack, 1.0f), 1.0f);  // c3 − c1 = 1
}

// The endpoint tests are equality on the float, not a tolerance: a hair inside the endpoint the formula
// applies, with its jump.
TEST(Easing, EndpointTestsAreExactEquality)
{
    // The neighbouring floats are the closest inputs that still differ from the endpoints. A
    // special case written with even a tiny tolerance would catch them and fail this test.
    const float just_above_0 = std::nextafter(0.0f, 1.0f);
    const float just_below_1 = std::nextafter(1.0f, 0.0f);
    // Each value is the formula's limit at x = 0: the exponent becomes −10, and the In-Out forms
    // halve the result to 2^−11. The elastic sines make the jump about −0.00049 for In and
    // +0.000085 for In-Out.
    const std::pair<Easing::Kind, float> near_0[] = {
        {Easing::EaseInExpo, 0x1p-10f},
        {Easing::EaseInOutExpo, 0x1p-11f},
        {Easing::EaseInElastic, -0x1p-10f * std::sin(-10.75f * 2.0f * 3.14159265f / 3.0f)},
        {Easing::EaseInOutElastic, -0x1p-11f * std::sin(-11.125f * 2.0f * 3.14159265f / 4.5f)},
    };
    for (const auto& [kind, expected] : near_0) {
        // The smallest jump, about 0.000085, is far above 1e-7, so a result of 0 cannot pass.
        EXPECT_NEAR(value(kind, just_above_0), expected, 1e-7) << name(kind);
        EXPECT_NE(value(kind, just_above_0), 0.0f) << name(kind);
    }
    // Below 1 neighbouring floats are about 6e-8 apart, so this tolerance allows little more than
    // one step, while the jump itself is about 0.001.
    EXPECT_NEAR(value(Easing::EaseOutExpo, just_below_1), 1.0f - 0x1p-10f, 1e-7);
    EXPECT_NEAR(value(Easing::EaseInOutExpo, just_below_1), 1.0f - 0x1p-11f, 1e-7);
    // At 0 the Out elastic curve's formula also gives 0, and the In expo curve's formula at 1 gives 1: those
    // endpoints are not special-cased, and agree anyway.
    EXPECT_EQ(value(Easing::EaseInExpo, 1.0f), 1.0f);
    EXPECT_EQ(value(Easing::EaseOutExpo, 0.0f), 0.0f);
}

TEST(Easing, CustomAppliesItsFunction)
{
    // A staircase of quarters has results that floats hold exactly, so the checks can use
    // equality: 0.3 × 4 = 1.2, floored to 1, gives 0.25.
    const Easing steps = Easing::custom([](float x) { return std::floor(x * 4.0f) / 4.0f; });
    EXPECT_EQ(steps.kind(), Easing::Custom);
    EXPECT_EQ(value(steps, 0.3f), 0.25f);
    EXPECT_EQ(value(steps, 1.0f), 1.0f);
    // −0.4 floors to −1, giving −0.25; an input clamped to 0 would give 0.
    EXPECT_EQ(value(steps, -0.1f), -0.25f);  // no clamping: the function sees x as it is

    // The bare tag carries no function and behaves as Linear rather than calling nothing.
    EXPECT_EQ(value(Easing::Custom, 0.3f), 0.3f);
}

TEST(Easing, EqualityComparesCurvesAndSharedFunctions)
{
    // Functions cannot be compared by what they compute, so custom curves are equal when they
    // share one function object, as a copy does with its source.
    const Easing custom = Easing::custom([](float x) { return x; });
    const Easing copy = custom;
    EXPECT_EQ(copy, custom);
    // The body is the same but the function object is new, so the two differ.
    EXPECT_NE(Easing::custom([](float x) { return x; }), custom);
    EXPECT_EQ(Easing(Easing::EaseOut), Easing::EaseOut);
    EXPECT_NE(Easing(Easing::EaseOut), Easing::EaseIn);
    // Both return x unchanged, yet their kinds differ: equality does not look at results.
    EXPECT_NE(Easing(Easing::Linear), custom);
}

}  // namespace
}  // namespace animation
