/*
 * Builds small trees through the layout builders and modifiers, then reaches into the resulting
 * nodes to check their kind, fields and nesting. Only the splicing test lays a tree out, because
 * child order shows in the positions. The modifier tests turn on one distinction: sizing calls
 * merge into a single Explicit node, while padding and attachments add a node around what they are
 * given. The death tests cover content alignment on a node that has no content to align.
 */
#include <gtest/gtest.h>

#include <memory>

#include "recorder.h"

using namespace layout_test;
using layout::Constraint;
using layout::XAlign;
using layout::YAlign;

namespace {

// Stands for an absent bound, as in Constraint{5.f, none}: at least 5, with no maximum.
constexpr std::nullopt_t none = std::nullopt;

// The node must hold a Row, since the pointer is dereferenced unchecked. The result refers into
// the node, so a temporary argument works only within the same full expression.
const std::vector<Cache>& row_children(const Node& n) { return n.value.get<Value::Row>()->elements; }

TEST(Containers, SpliceGroupsAndDropEmptyNodes)
{
    using layout::empty;
    using layout::group;
    // Order is visible through the positions of a 400-wide row: a, b, c, d at 0, 100, 200, 300.
    Node tree = layout::row(leaf("a"), group(leaf("b"), empty<State, Context>(), leaf("c")), leaf("d"));
    // Checked before the run because the tree is moved away on the next line. One leaf, two from
    // the group and one more make 4; the empty node adds none, giving slots of 400 / 4 = 100.
    ASSERT_EQ(row_children(tree).size(), 4u);
    auto at = by_name(run(std::move(tree), Area{0, 0, 400, 10}));
    EXPECT_EQ(at["a"].x, 0);
    EXPECT_EQ(at["b"].x, 100);
    EXPECT_EQ(at["c"].x, 200);
    EXPECT_EQ(at["d"].x, 300);

    EXPECT_EQ(layout::column(leaf("a"), empty<State, Context>(), leaf("b")).value.get<Value::Column>()->elements.size(),
              2u);
    EXPECT_TRUE(row_children(layout::row(empty<State, Context>(), empty<State, Context>())).empty());
    // Groups nest: the inner group is spliced into the outer one first.
    EXPECT_EQ(row_children(layout::row(group(group(leaf("a"), leaf("b")), leaf("c")))).size(), 3u);

    Node spaced = layout::row_spaced(7, std::vector<Node>{});
    EXPECT_EQ(spaced.value.get<Value::Row>()->spacing, 7);
    EXPECT_EQ(layout::row(leaf("a")).value.get<Value::Row>()->spacing, 0);
    EXPECT_FALSE(layout::stack(leaf("a")).value.get<Value::Stack>()->x_align.has_value());
}

TEST(Modifiers, SizingMergesIntoOneExplicitNode)
{
    // The explicit return type keeps this a reference into the node; a deduced one would copy the
    // options.
    auto options = [](const Node& n) -> const layout::NodeConstraints<State, Context>& {
        return n.value.get<Value::Explicit>()->options;
    };
    // A Draw directly inside the Explicit shows that repeated sizing calls did not stack wrappers.
    auto element_is_draw = [](const Node& n) {
        return n.value.get<Value::Explicit>()->element->kind.is<Value::Draw>();
    };

    Node both = leaf("a").width(40).height(20);
    EXPECT_EQ(options(both).width, (Constraint{40.f, 40.f}));
    EXPECT_EQ(options(both).height, (Constraint{20.f, 20.f}));
    EXPECT_TRUE(element_is_draw(both));  // one wrapper, not two

    EXPECT_EQ(options(leaf("a").width(40).width(50)).width, (Constraint{50.f, 50.f}));

    Node expanded = leaf("a").expand_x().width(30);
    EXPECT_TRUE(options(expanded).expand_x);
    EXPECT_EQ(options(expanded).width, (Constraint{30.f, 30.f}));

    // Bound modifiers keep the other bound; a whole new width replaces both.
    Node bounded = leaf("a").min_width(10).max_width(50).min_height(5);
    EXPECT_EQ(options(bounded).width, (Constraint{10.f, 50.f}));
    EXPECT_EQ(options(bounded).height, (Constraint{5.f, none}));
    EXPECT_EQ(options(std::move(bounded).width(20)).width, (Constraint{20.f, 20.f}));

    // The second aspect overwrites the first, while the alignments and expansion set in between
    // must survive the merge.
    Node rest = leaf("a").aspect(2).x_align(XAlign::Leading).y_align(YAlign::Bottom).expand_y().aspect(3);
    EXPECT_EQ(options(rest).aspect, 3.f);
    EXPECT_EQ(options(rest).x_align, XAlign::Leading);
    EXPECT_EQ(options(rest).y_align, YAlign::Bottom);
    EXPECT_TRUE(options(rest).expand_y);
    EXPECT_FALSE(options(rest).expand_x);
    EXPECT_TRUE(element_is_draw(rest));
}

TEST(Modifiers, ReplacedCallbackDropsItsReference)
{
    // Held here as well so that use_count can tell whether a node still keeps the callback alive.
    auto first = std::make_shared<const layout::NodeConstraints<State, Context>::DynamicSize>(
        [](float, State&, Context&) { return 1.f; });
    layout::NodeConstraints<State, Context> options;
    options.dynamic_height = first;
    Node n = leaf("a").wrap_or_update_explicit(options);
    // Drops the local copy, leaving two owners: first and the node.
    options = {};
    EXPECT_EQ(first.use_count(), 2);
    // Replacing the callback must release the old one, which takes the count from 2 to 1.
    n = std::move(n).dynamic_height([](float, State&, Context&) { return 2.f; });
    EXPECT_EQ(first.use_count(), 1);

    // Clones of the options share the callback.
    auto copy = n.value.get<Value::Explicit>()->options;
    EXPECT_EQ(copy.dynamic_height.use_count(), 2);
}

TEST(Modifiers, WrappersNestAroundTheNodeTheyAreGiven)
{
    // The later call ends up outside, so width constrains the leaf together with its padding.
    Node sized_padding = leaf("a").pad(5).width(30);
    auto* e = sized_padding.value.get<Value::Explicit>();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->element->kind.is<Value::Padding>());

    Node twice = leaf("a").pad(1).pad(2);
    auto* outer = twice.value.get<Value::Padding>();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->leading, 2);
    EXPECT_TRUE(outer->element->kind.is<Value::Padding>());

    Node padded = leaf("a").pad(1, 2, 3, 4);
    auto* unequal = padded.value.get<Value::Padding>();
    EXPECT_EQ(std::tie(unequal->leading, unequal->trailing, unequal->top, unequal->bottom),
              std::make_tuple(1.f, 2.f, 3.f, 4.f));

    Node under = leaf("a").attach_under(leaf("bg"));
    EXPECT_FALSE(under.value.get<Value::Coupled>()->over);
    EXPECT_TRUE(leaf("a").attach_over(leaf("hit")).value.get<Value::Coupled>()->over);
    EXPECT_FALSE(leaf("a").visible(false).value.get<Value::Visibility>()->visible);

    // Content alignment is stored in the row itself, so the outermost node is still a Row.
    Node aligned = layout::row(leaf("a")).content_x_align(XAlign::Trailing).content_y_align(YAlign::Top);
    auto* row = aligned.value.get<Value::Row>();
    EXPECT_EQ(row->x_align, XAlign::Trailing);
    EXPECT_EQ(row->y_align, YAlign::Top);
}

TEST(Builders, DrawObjectHoldsZeroAreaUntilLaidOut)
{
    Node n = probe("p");
    EXPECT_EQ(n.value.get<Value::Draw>()->area, (Area{0, 0, 0, 0}));
    // Creating a Dynamic leaves its subtree unbuilt; built is null at this point.
    Node d = layout::dynamic<State, Context>([](State&, Context&) { return space(); });
    EXPECT_EQ(d.value.get<Value::Dynamic>()->built, nullptr);
}

TEST(ModifiersDeathTest, ContentAlignmentNeedsAContainer)
{
    // Runs the death statement in a freshly started test process instead of only a forked one,
    // which matters if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(leaf("a").content_x_align(XAlign::Leading), "content_x_align applies only to a row, column or stack");
}

// Stops as platform::fatal does: the message on standard error and exit status 1.
TEST(ModifiersDeathTest, StopsThroughTheFatalPath)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The anchors make the message the entire standard error output, so an extra line before or
    // after it fails the test.
    EXPECT_EXIT(leaf("a").content_y_align(YAlign::Top), testing::ExitedWithCode(1),
                "^layout: content_y_align applies only to a row, column or stack\n$");
}

}  // namespace
