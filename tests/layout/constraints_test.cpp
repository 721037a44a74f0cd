/*
 * Pins the arithmetic of size bounds: how a value is clamped, how the bounds of neighbours and of
 * parent and child combine, how from_size turns node options into bounds, and how
 * Area::constrained turns bounds into a rectangle. An absent bound means unlimited, and NaN gets
 * its own cases because ordinary comparisons with it are false. The tables build Constraint values
 * directly with braces, which skips the check in new_; the death tests at the end cover the bounds
 * that must stop the program.
 */
#include <gtest/gtest.h>
#include <layout/constraints.h>

#include <cmath>
#include <limits>
#include <optional>

using layout::Area;
using layout::Constraint;
using layout::SizeConstraints;
using layout::XAlign;
using layout::YAlign;

namespace {

constexpr std::nullopt_t none = std::nullopt;
// At namespace scope, so the callbacks below can return it without capturing it.
const float nan = std::numeric_limits<float>::quiet_NaN();

// The callback signatures need these two types, but the tests pass their data through lambda
// captures, so both stay empty.
struct State {};
struct Context {};
using Options = layout::NodeConstraints<State, Context>;

std::string show(const Constraint& c) { return c.dump(); }

TEST(NanIgnoringExtremes, OtherOperandWinsOverNan)
{
    EXPECT_EQ(layout::larger(nan, 3), 3);
    EXPECT_EQ(layout::larger(3, nan), 3);
    EXPECT_EQ(layout::smaller(nan, 3), 3);
    EXPECT_EQ(layout::smaller(3, nan), 3);
    EXPECT_EQ(layout::larger(2, 3), 3);
    EXPECT_EQ(layout::smaller(2, 3), 2);
    // NaN is unequal even to itself, so the result needs isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(layout::larger(nan, nan)));
}

TEST(ConstraintClamp, LimitsToPresentBounds)
{
    // NaN survives when both bounds are present but yields to a single one: 5..10 returns NaN,
    // 5..none returns 5 and none..10 returns 10. Code that clamps into two bounds must still be
    // ready for NaN.
    struct Case {
        Constraint c;
        float value;
        float expected;  // NaN: expect NaN
    } cases[] = {
        {{5.f, 10.f}, 3, 5},  {{5.f, 10.f}, 12, 10},    {{5.f, 10.f}, 7, 7},    {{5.f, 10.f}, nan, nan},
        {{5.f, none}, 3, 5},  {{5.f, none}, nan, 5},    {{none, 10.f}, 12, 10}, {{none, 10.f}, nan, 10},
        {{none, none}, 7, 7}, {{none, none}, nan, nan},
    };
    for (const auto& [c, value, expected] : cases) {
        SCOPED_TRACE(show(c) + " value " + std::to_string(value));
        float got = c.clamp(value);
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(got, expected);
    }
}

TEST(ConstraintCombine, AdjacentPriorityAndSum)
{
    // adjacent takes the larger of the lower bounds and of the upper bounds; sum adds them, plus
    // the spacing. For none..30 with 5..20 and spacing 4, adjacent is 5..30, while the sum is 0 +
    // 5 + 4 = 9 up to 30 + 20 + 4 = 54.
    struct Case {
        Constraint a, b;
        float spacing;
        Constraint adjacent, sum;
    } cases[] = {
        // An unbounded sibling makes the group unbounded; a missing lower adds 0 to the sum.
        {{10.f, none}, {5.f, 40.f}, 4, {10.f, none}, {19.f, none}},
        {{none, 30.f}, {5.f, 20.f}, 4, {5.f, 30.f}, {9.f, 54.f}},
        {{10.f, none}, {none, 50.f}, 4, {10.f, none}, {14.f, none}},
        // Spacing is not counted when neither side has a bound.
        {{none, none}, {none, none}, 4, {none, none}, {none, none}},
        {{3.f, 8.f}, {4.f, 6.f}, 0, {4.f, 8.f}, {7.f, 14.f}},
    };
    for (const auto& [a, b, spacing, adjacent, sum] : cases) {
        SCOPED_TRACE(show(a) + " with " + show(b));
        EXPECT_EQ(Constraint::combine_adjacent_priority(a, b), adjacent);
        EXPECT_EQ(Constraint::combine_sum(a, b, spacing), sum);
    }
}

TEST(SizeConstraintsCombine, AdjacentPriorityDropsAspectExpandAndAlignment)
{
    SizeConstraints a;
    a.width = {10.f, 20.f};
    a.aspect = 2;
    a.expand_x = true;
    a.x_align = XAlign::Leading;
    SizeConstraints b;
    b.height = {5.f, none};
    b.expand_y = true;
    b.y_align = YAlign::Bottom;
    // Aspect, expansion and alignment stay at their defaults here, so the comparison also proves
    // that none of them came through from a or b. The width upper of 20 disappears because b has
    // no width bound.
    SizeConstraints expected;
    expected.width = {10.f, none};
    expected.height = {5.f, none};
    EXPECT_EQ(SizeConstraints::combine_adjacent_priority(a, b), expected);
    EXPECT_EQ(SizeConstraints::default_(), SizeConstraints{});
}

TEST(SizeConstraintsCombine, ExplicitBoundsWinOverTheChild)
{
    // The child's bounds are pulled into the node's own range. With own none..30 and child
    // 40..none, the lower drops from 40 to 30 and the missing upper becomes 30, so the width is
    // fixed at 30.
    struct Case {
        Constraint own;
        bool expand;
        Constraint child;
        Constraint expected;
    } cases[] = {
        {{100.f, 100.f}, false, {150.f, none}, {100.f, 100.f}},  // child's lower capped by own upper
        {{50.f, none}, false, {none, 20.f}, {50.f, 50.f}},       // child's upper raised to own lower
        {{none, none}, false, {10.f, 40.f}, {10.f, 40.f}},      {{none, 30.f}, false, {40.f, none}, {30.f, 30.f}},
        {{20.f, 100.f}, true, {none, 50.f}, {20.f, none}},  // expansion removes the upper bound
        {{none, none}, true, {10.f, 40.f}, {10.f, none}},
    };
    for (const auto& [own, expand, child, expected] : cases) {
        SCOPED_TRACE(show(own) + " over " + show(child));
        SizeConstraints e;
        e.width = own;
        e.expand_x = expand;
        SizeConstraints c;
        c.width = child;
        SizeConstraints r = e.combine_explicit_with_child(c);
        EXPECT_EQ(r.width, expected);
        // The flag comes from the explicit node, as the child's is left false in this table.
        EXPECT_EQ(r.expand_x, expand);
    }
}

TEST(SizeConstraintsCombine, ExplicitAspectFlagsAndAlignment)
{
    SizeConstraints child;
    child.aspect = 2;
    child.expand_y = true;
    child.x_align = XAlign::Trailing;

    SizeConstraints own;
    SizeConstraints r = own.combine_explicit_with_child(child);
    EXPECT_EQ(r.aspect, 2.f);  // inherited when the explicit node does not expand
    // Unlike the aspect, the child's expansion and alignment are not inherited.
    EXPECT_FALSE(r.expand_y);
    EXPECT_EQ(r.x_align, std::nullopt);

    // Expansion on the explicit node, even along one axis, stops it from taking over the child's
    // aspect of 2.
    own.expand_y = true;
    own.y_align = YAlign::Top;
    r = own.combine_explicit_with_child(child);
    EXPECT_EQ(r.aspect, std::nullopt);
    EXPECT_TRUE(r.expand_y);
    EXPECT_EQ(r.y_align, YAlign::Top);

    // own still expands here, so its own aspect holds regardless of expansion.
    own.aspect = 3;
    EXPECT_EQ(own.combine_explicit_with_child(child).aspect, 3.f);
}

TEST(FromSize, ValidatesAndResolvesCallbacksAndAspect)
{
    State state;
    Context context;

    Options fixed_by_callback;
    fixed_by_callback.height = {0.f, 50.f};
    // A value the layout would not pass, so the check below fails if the callback did not run.
    float seen_width = -1;
    // The callback receives the offered width, 120. The comma expression records it and returns 80
    // as the height. It captures by reference, so seen_width must outlive the options' use.
    fixed_by_callback.dynamic_height = std::make_shared<const Options::DynamicSize>(
        [&](float width, State&, Context&) { return seen_width = width, 80.f; });
    SizeConstraints r = SizeConstraints::from_size(fixed_by_callback, Area{0, 0, 120, 90}, state, context);
    EXPECT_EQ(seen_width, 120);
    EXPECT_EQ(r.height, (Constraint{50.f, 50.f}));  // 80 clamped into 0..50
    EXPECT_EQ(r.width, Constraint::none());

    Options by_height;
    float seen_height = -1;
    by_height.dynamic_width = std::make_shared<const Options::DynamicSize>(
        [&](float height, State&, Context&) { return seen_height = height, 30.f; });
    r = SizeConstraints::from_size(by_height, Area{0, 0, 120, 90}, state, context);
    EXPECT_EQ(seen_height, 90);
    // With no bounds of its own to clamp against, the returned 30 becomes both lower and upper.
    EXPECT_EQ(r.width, (Constraint{30.f, 30.f}));

    // Aspect is width over height. The largest box of ratio 0.5 inside 100 × 100 is 50 wide and
    // 100 high, and these become the upper bounds; the lower bounds stay absent.
    Options ratio;
    ratio.aspect = 0.5f;
    ratio.expand_x = true;
    ratio.y_align = YAlign::Bottom;
    r = SizeConstraints::from_size(ratio, Area{0, 0, 100, 100}, state, context);
    EXPECT_EQ(r.width, (Constraint{none, 50.f}));
    EXPECT_EQ(r.height, (Constraint{none, 100.f}));
    EXPECT_EQ(r.aspect, 0.5f);
    EXPECT_TRUE(r.expand_x);
    EXPECT_EQ(r.y_align, YAlign::Bottom);

    // The aspect cap never drops below 0 even for a negative offered extent.
    r = SizeConstraints::from_size(ratio, Area{0, 0, -10, 100}, state, context);
    EXPECT_EQ(r.width.upper, 0.f);
}

TEST(AreaConstrained, SizesAndAlignsWithinTheOfferedArea)
{
    // Height is left unbounded, so these cases keep the offered height of 10.
    auto with_width = [](Constraint w, bool expand = false) {
        SizeConstraints c;
        c.width = w;
        c.expand_x = expand;
        return c;
    };
    SizeConstraints ratio;
    ratio.aspect = 2;
    SizeConstraints own_alignment = with_width({none, 20.f});
    own_alignment.x_align = XAlign::Leading;
    own_alignment.height = {none, 20.f};
    own_alignment.y_align = YAlign::Bottom;
    SizeConstraints crossed = with_width({50.f, 30.f});  // cannot come from new_, must not stop here

    // Centring halves the difference even when it is negative: a lower bound of 150 in 100 starts
    // at (100 - 150) / 2 = -25, and trailing at 100 - 150 = -50. Aspect 2 in 300 × 100 gives a
    // width of 2 * 100 = 200, starting at (300 - 200) / 2 = 50. With its own bottom alignment, a
    // height of 20 in 10..110 starts at 90.
    struct Case {
        const char* name;
        Area offered;
        SizeConstraints c;
        XAlign x;
        Area expected;
    } cases[] = {
        {"expand ignores upper", {0, 0, 300, 10}, with_width({0.f, 100.f}, true), XAlign::Center, {0, 0, 300, 10}},
        {"upper limits", {0, 0, 300, 10}, with_width({0.f, 100.f}), XAlign::Center, {100, 0, 100, 10}},
        {"expand still honours lower",
         {0, 0, 30, 10},
         with_width({50.f, 100.f}, true),
         XAlign::Leading,
         {0, 0, 50, 10}},
        {"aspect shrinks width", {0, 0, 300, 100}, ratio, XAlign::Center, {50, 0, 200, 100}},
        {"aspect shrinks height", {0, 0, 100, 300}, ratio, XAlign::Center, {0, 125, 100, 50}},
        {"lower overflows centred", {0, 0, 100, 10}, with_width({150.f, none}), XAlign::Center, {-25, 0, 150, 10}},
        {"lower overflows trailing", {0, 0, 100, 10}, with_width({150.f, none}), XAlign::Trailing, {-50, 0, 150, 10}},
        {"own alignment overrides", {10, 10, 100, 100}, own_alignment, XAlign::Trailing, {10, 90, 20, 20}},
        {"crossed bounds take lower", {0, 0, 100, 10}, crossed, XAlign::Leading, {0, 0, 50, 10}},
    };
    for (const auto& [name, offered, c, x, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Area::constrained(offered, c, x, YAlign::Center), expected);
    }
}

using ConstraintDeathTest = ::testing::Test;

TEST_F(ConstraintDeathTest, BrokenBoundsStopTheProgram)
{
    // In this style the test binary is run again for the dying statement, which avoids forking a
    // process with live threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying call runs in a child process, so this object keeps its bounds in the parent and
    // can be used again further down.
    Constraint upper_four{none, 4.f};
    // The expected text is a regular expression matched against stderr, hence the escaped braces.
    EXPECT_DEATH(upper_four.set_lower(5.f), "Invalid constraint: 5, self: Constraint \\{ lower: none, upper: 4 \\}");
    Constraint lower_four{4.f, none};
    EXPECT_DEATH(lower_four.set_upper(3.f), "Invalid constraint: 3, self: Constraint");
    EXPECT_DEATH(Constraint::new_(5.f, 4.f), "check_constraints\\(lower, upper\\)");
    EXPECT_DEATH(Constraint::new_(nan, 4.f), "check_constraints");
    // The extra parentheses are needed because the preprocessor would split the macro arguments at
    // the comma inside the braces.
    EXPECT_DEATH((Constraint{5.f, 4.f}.clamp(1)), "clamp");
    SizeConstraints crossed;
    // Brace assignment accepts crossed bounds; they are caught when the constraints are combined.
    crossed.width = {60.f, 40.f};
    EXPECT_DEATH(crossed.combine_explicit_with_child(SizeConstraints{}), "check_constraints");

    // Setting an absent bound never fails; equal bounds are fine.
    upper_four.set_lower(none);
    upper_four.set_lower(4.f);
    EXPECT_EQ(upper_four, (Constraint{4.f, 4.f}));
    lower_four.set_upper(none);
    EXPECT_EQ(lower_four, (Constraint{4.f, none}));
}

TEST_F(ConstraintDeathTest, NanFromCallbackStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    State state;
    Context context;
    Options options;
    // With both bounds present clamp hands NaN back, as its table shows, so a later check has to
    // stop it. A single bound would replace the NaN and nothing would fail.
    options.height = {0.f, 50.f};
    options.dynamic_height = std::make_shared<const Options::DynamicSize>([](float, State&, Context&) { return nan; });
    EXPECT_DEATH(SizeConstraints::from_size(options, Area{0, 0, 10, 10}, state, context), "Invalid constraint");
}

}  // namespace
