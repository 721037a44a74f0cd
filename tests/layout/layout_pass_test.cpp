/*
 * Runs small node trees through the constraints, layout and draw passes and compares the recorded
 * rectangles, drawing order and callback counts with expected ones. Many tests use run or
 * Layout::draw for a whole frame; others call layout_axis, constraints, layout or draw directly to
 * look at one pass. Drawn marks collect in Context and call counters in State, so a test that
 * reuses a State sees running totals unless it resets it. The Memo tests pin how often builders
 * and callbacks run, and can fail on a caching change that leaves the rectangles right.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "recorder.h"

using namespace layout_test;
using layout::Constraint;
using layout::SizeConstraints;
using layout::XAlign;
using layout::YAlign;

namespace {

using layout::column;
using layout::column_spaced;
using layout::row;
using layout::row_spaced;
using layout::stack;

struct TreeCase {
    const char* name;
    // A factory, so the table holds recipes and a fresh tree is built when the case runs.
    std::function<Node()> tree;
    Area window;
    // Keyed by leaf name, so names within one tree must be distinct.
    std::map<std::string, Area> expected;
};

TEST(LayoutDraw, TreesGetExpectedRectangles)
{
    // The same as (280 - 50) / 2, since the two free children end up with all that the fixed one
    // leaves. The third child then starts at 60 + 115 + 10 = 185.
    const float share = 115.f;  // (300 - 20) / 3 plus half of the fixed child's surplus of 43.3
    // Some of the arithmetic: two lower bounds of 80 in 100 overflow by 60, so the row starts at
    // -30. Padding of 1, 2, 3, 4 is leading, trailing, top, bottom, which turns the slot 100..200
    // into x 101, width 97, y 3 and height 43. A width of 20 is centred at 40 before the offset
    // moves it to 45.
    TreeCase cases[] = {
        {"three free children share evenly",
         [] { return row(leaf("a"), leaf("b"), leaf("c")); },
         {0, 0, 300, 50},
         {{"a", {0, 0, 100, 50}}, {"b", {100, 0, 100, 50}}, {"c", {200, 0, 100, 50}}}},
        {"a fixed child's surplus goes to the free ones",
         [] { return row_spaced(10, leaf("a").width(50), leaf("b"), leaf("c")); },
         {0, 0, 300, 50},
         {{"a", {0, 0, 50, 50}}, {"b", {60, 0, share, 50}}, {"c", {185, 0, share, 50}}}},
        {"lower bounds overflow around the centre",
         [] { return row(leaf("a").min_width(80), leaf("b").min_width(80)); },
         {0, 0, 100, 50},
         {{"a", {-30, 0, 80, 50}}, {"b", {50, 0, 80, 50}}}},
        {"leftover space leading",
         [] {
             // The children stop at 50 each and the expanded row spans 300, so 200 is left over,
             // here after them.
             return row(leaf("a").max_width(50), leaf("b").max_width(50)).content_x_align(XAlign::Leading).expand_x();
         },
         {0, 0, 300, 50},
         {{"a", {0, 0, 50, 50}}, {"b", {50, 0, 50, 50}}}},
        {"leftover space centred",
         [] { return row(leaf("a").max_width(50), leaf("b").max_width(50)).expand_x(); },
         {0, 0, 300, 50},
         {{"a", {100, 0, 50, 50}}, {"b", {150, 0, 50, 50}}}},
        {"leftover space trailing",
         [] {
             // The same leftover of 200 now comes before the children, so the first starts at 200.
             return row(leaf("a").max_width(50), leaf("b").max_width(50)).content_x_align(XAlign::Trailing).expand_x();
         },
         {0, 0, 300, 50},
         {{"a", {200, 0, 50, 50}}, {"b", {250, 0, 50, 50}}}},
        {"aspect caps the width from the row's height",
         [] { return row(leaf("a").aspect(2), leaf("b").height(50)).content_x_align(XAlign::Leading).expand_x(); },
         {0, 0, 300, 50},
         {{"a", {0, 0, 100, 50}}, {"b", {100, 0, 200, 50}}}},
        {"an expanded child's upper bound does not cap its share",
         [] { return row(leaf("a").max_width(50).expand_x(), leaf("b")); },
         {0, 0, 300, 50},
         {{"a", {0, 0, 150, 50}}, {"b", {150, 0, 150, 50}}}},
        {"hidden child takes no slot and no spacing",
         [] { return column_spaced(10, leaf("hidden").visible(false), leaf("a")); },
         {0, 0, 100, 200},
         {{"a", {0, 0, 100, 200}}}},
        {"column splits the height with spacing",
         [] { return column_spaced(10, leaf("a").height(20), leaf("b")); },
         {0, 0, 100, 100},
         {{"a", {0, 0, 100, 20}}, {"b", {0, 30, 100, 70}}}},
        {"root larger than the window is centred on it",
         [] { return leaf("a").min_width(400).min_height(300); },
         {0, 0, 200, 100},
         {{"a", {-100, -100, 400, 300}}}},
        {"padding insets, unequal padding per side",
         [] { return row(leaf("a").pad(10), leaf("b").pad(1, 2, 3, 4)); },
         {0, 0, 200, 50},
         {{"a", {10, 10, 80, 30}}, {"b", {101, 3, 97, 43}}}},
        {"padding larger than the area leaves zero size",
         [] { return leaf("a").pad(30); },
         {0, 0, 40, 40},
         {{"a", {30, 30, 0, 0}}}},
        {"offset shifts the sized child",
         [] { return leaf("a").width(20).offset(5, 7); },
         {0, 0, 100, 100},
         {{"a", {45, 7, 20, 100}}}},
        {"stack places each child by the stack's alignment",
         [] {
             // The small child goes to the bottom left, at y = 100 - 10 = 90. The other has no
             // bounds and fills the stack, so alignment does not show on it.
             return stack(leaf("a").width(20).height(10), leaf("b"))
                 .content_x_align(XAlign::Leading)
                 .content_y_align(YAlign::Bottom);
         },
         {0, 0, 100, 100},
         {{"a", {0, 90, 20, 10}}, {"b", {0, 0, 100, 100}}}},
        {"explicit child aligns by the row's alignment inside its slot",
         [] { return column(leaf("a").width(20).height(10)).content_x_align(XAlign::Trailing).expand(); },
         {0, 0, 100, 100},
         {{"a", {80, 45, 20, 10}}}},
        {"own alignment beats the container's",
         [] {
             // By the container's alignment the first child would start at 100 - 20 = 80; its own
             // puts it at 0.
             return column(leaf("a").width(20).x_align(XAlign::Leading), leaf("b")).content_x_align(XAlign::Trailing);
         },
         {0, 0, 100, 100},
         {{"a", {0, 0, 20, 50}}, {"b", {0, 50, 100, 50}}}},
        {"coupled node is sized to its element",
         [] { return leaf("a").width(40).attach_under(leaf("bg")); },
         {0, 0, 100, 100},
         {{"a", {30, 0, 40, 100}}, {"bg", {30, 0, 40, 100}}}},
        {"area reader builds for the area it is given",
         [] {
             // The name carries the width the builder was given. The reader starts with half of
             // 200 and gains the 40 that the fixed sibling leaves, which makes 140.
             return row(layout::area_reader<State, Context>(
                            [](Area a, State&, Context&) { return leaf("w" + std::to_string(int(a.width))); }),
                        leaf("b").width(60));
         },
         {0, 0, 200, 50},
         {{"w140", {0, 0, 140, 50}}, {"b", {140, 0, 60, 50}}}},
        {"an attachment follows what an area reader built, not the reader's answer",
         [] {
             // The reader's slot is 100 wide, as the sibling's start at 100 shows. The leaf it
             // builds is 50 wide and centred there at 25, and the background takes that rectangle
             // instead of the whole slot.
             return row(layout::area_reader<State, Context>([](Area, State&, Context&) {
                            return leaf("w").width(50);
                        }).attach_under(leaf("bg")),
                        leaf("b"));
         },
         {0, 0, 200, 50},
         {{"w", {25, 0, 50, 50}}, {"bg", {25, 0, 50, 50}}, {"b", {100, 0, 100, 50}}}},
        {"dynamic height follows the width offered",
         [] { return column(leaf("a").dynamic_height([](float w, State&, Context&) { return w / 4; }), leaf("b")); },
         {0, 0, 100, 100},
         {{"a", {0, 0, 100, 25}}, {"b", {0, 25, 100, 75}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = by_name(run(c.tree(), c.window));
        // Equal counts together with every expected name found leave no room for an extra mark,
        // such as one from the hidden leaf.
        ASSERT_EQ(got.size(), c.expected.size());
        for (const auto& [name, area] : c.expected) {
            SCOPED_TRACE(name);
            // Checked first because indexing with a missing name would create an empty area and
            // give a misleading failure.
            ASSERT_TRUE(got.count(name));
            expect_near(got[name], area);
        }
    }
}

// Positions follow cursor + size + spacing, summed left to right; float addition is not
// associative, so adding size + spacing first lands a bit off for these values.
TEST(LayoutAxis, PositionsSumCursorSizeAndSpacingInOrder)
{
    struct Case {
        float start, length, spacing;
    } cases[] = {{0.1f, 100.f, 0.3f}, {0.1f, 301.7f, 0.1f}, {0.3f, 100.f, 0.7f}, {0.1f, 97.3f, 0.3f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.length << " " << c.spacing);
        // Two gaps lie between three children, and the rest is split evenly.
        const float share = (c.length - 2 * c.spacing) / 3;
        float expected[3];
        expected[0] = c.start;
        for (int i = 1; i < 3; ++i) expected[i] = expected[i - 1] + share + c.spacing;

        State state;
        Context context;
        for (auto orientation : {layout::Orientation::Horizontal, layout::Orientation::Vertical}) {
            const bool across = orientation == layout::Orientation::Horizontal;
            // Built anew for each orientation, so answers remembered from the horizontal run
            // cannot serve the vertical one.
            std::vector<Cache> children = layout::ungroup(layout::detail::node_list(leaf("a"), leaf("b"), leaf("c")));
            const Area offered = across ? Area{c.start, 0, c.length, 10} : Area{0, c.start, 10, c.length};
            auto areas = layout::layout_axis(children, c.spacing, offered, orientation, XAlign::Leading, YAlign::Top,
                                             state, context);
            // Compared exactly, as a tolerance would hide the rounding difference this test is
            // about.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(across ? areas[i].x : areas[i].y, expected[i]) << i;
        }
    }
}

// A toolkit view: a Dynamic whose builder makes a drawable object.
Node view(std::string name)
{
    // The builder owns its copy of the name and passes it on without moving it, so a second run
    // would still find it intact.
    return layout::dynamic<State, Context>([name = std::move(name)](State&, Context&) { return probe(name); });
}

// An attachment asks its element for its requirement after laying it out; the views drawn must be
// the ones laid out, not copies rebuilt by that question.
TEST(LayoutDraw, AttachedViewsAreDrawnWhereTheyWereLaidOut)
{
    // The fixed view takes 40 of the 200 and leaves 160 to the leaf. The background must share the
    // view's rectangle, not the row's.
    auto got = by_name(run(row(leaf("a"), view("v").width(40).attach_under(view("bg"))), {0, 0, 200, 50}));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got["a"], (Area{0, 0, 160, 50}));
    EXPECT_EQ(got["v"], (Area{160, 0, 40, 50}));
    EXPECT_EQ(got["bg"], (Area{160, 0, 40, 50}));
}

// A strip of pills and chevrons, each a view, with a track under it and a hit area over it; the
// chevrons read their area while being laid out.
TEST(LayoutDraw, DragStripDrawsEveryViewAtItsArea)
{
    auto pill = [](std::string name) { return view(std::move(name)).width(40); };
    // Two builders are nested: the Dynamic returns an area reader, which names its probe after the
    // x it was given. Each lambda copies the name because it runs after the enclosing call has
    // returned.
    auto chevron = [](std::string name) {
        return layout::dynamic<State, Context>([name](State&, Context&) {
                   return layout::area_reader<State, Context>(
                       [name](Area a, State&, Context&) { return probe(name + "@" + std::to_string(int(a.x))); });
               })
            .width(20);
    };
    // Four pills of 40, four chevrons of 20 and seven gaps of 4 give 160 + 80 + 28 = 268.
    auto strip = row_spaced(4, pill("p1"), chevron("c1"), pill("p2"), chevron("c2"), pill("p3"), chevron("c3"),
                            pill("p4"), chevron("c4"))
                     .attach_under(view("track"))
                     .attach_over(view("hit"));
    auto marks = run(std::move(strip), {0, 0, 300, 40});
    // 268 wide in all, centred in 300: starts at 16; under the strip first, over it last.
    std::vector<std::string> order;
    // The order is read from the marks before by_name turns them into a lookup by name.
    for (const auto& m : marks) order.push_back(m.name);
    EXPECT_EQ(order, (std::vector<std::string>{"track", "c4@264", "p4", "c3@196", "p3", "c2@128", "p2", "c1@60", "p1",
                                               "hit"}));
    auto got = by_name(marks);
    // Starts advance by size plus gap: 16 + 40 + 4 = 60, then 60 + 20 + 4 = 84. The number in a
    // chevron's name must equal its drawn x, which shows that the reader saw its final area.
    const std::map<std::string, Area> expected = {{"track", {16, 0, 268, 40}}, {"hit", {16, 0, 268, 40}},
                                                  {"p1", {16, 0, 40, 40}},     {"c1@60", {60, 0, 20, 40}},
                                                  {"p2", {84, 0, 40, 40}},     {"c2@128", {128, 0, 20, 40}},
                                                  {"p3", {152, 0, 40, 40}},    {"c3@196", {196, 0, 20, 40}},
                                                  {"p4", {220, 0, 40, 40}},    {"c4@264", {264, 0, 20, 40}}};
    for (const auto& [name, area] : expected) EXPECT_EQ(got[name], area) << name;
}

TEST(LayoutDraw, DrawOrder)
{
    // Rows and columns draw in reverse, so where children overflow into each other an earlier one
    // ends up on top. A stack draws in order, so there the last one does.
    struct Case {
        const char* name;
        std::function<Node()> tree;
        std::vector<std::string> order;
    } cases[] = {
        {"stack first to last", [] { return stack(leaf("a"), leaf("b"), leaf("c")); }, {"a", "b", "c"}},
        {"row last to first", [] { return row(leaf("a"), leaf("b"), leaf("c")); }, {"c", "b", "a"}},
        {"column last to first", [] { return column(leaf("a"), leaf("b"), leaf("c")); }, {"c", "b", "a"}},
        {"attach_under draws the background first", [] { return leaf("a").attach_under(leaf("bg")); }, {"bg", "a"}},
        {"attach_over draws the overlay last", [] { return leaf("a").attach_over(leaf("hit")); }, {"a", "hit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State state;
        Context context;
        // Drawn into a Context kept here, since the sequence of names is what is compared.
        Layout::draw(c.tree(), Area{0, 0, 90, 90}, state, context);
        EXPECT_EQ(context.names(), c.order);
    }
}

TEST(LayoutDraw, HiddenSubtreesAreWalkedButCallbacksSkipped)
{
    // The outer row draws its last child first, so "shown" precedes the hidden subtree. Within
    // that subtree the drawable object is still called, with visible false, while the leaf's
    // callback is left out and records nothing.
    auto marks = run(row(row(leaf("callback"), probe("object")).visible(false), probe("shown")), Area{0, 0, 100, 10});
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].name, "shown");
    EXPECT_TRUE(marks[0].visible);
    EXPECT_EQ(marks[1].name, "object");
    EXPECT_FALSE(marks[1].visible);
}

TEST(LayoutDraw, BracketedCallsSurroundTheElement)
{
    State state;
    Context context;
    auto before = [](Area a, State&, Context& c) { c.drawn.push_back({"before", a, true}); };
    // The closing call gets no area, so an empty one is recorded for it.
    auto after = [](State&, Context& c) { c.drawn.push_back({"after", {}, true}); };
    Layout::draw(layout::bracketed(leaf("a").pad(5), before, after), Area{0, 0, 40, 20}, state, context);
    EXPECT_EQ(context.names(), (std::vector<std::string>{"before", "a", "after"}));
    // The opening call sees the full area offered to the bracketed element; the padding of 5
    // applies inside it, which gives the leaf 30 × 10.
    EXPECT_EQ(context.drawn[0].area, (Area{0, 0, 40, 20}));
    EXPECT_EQ(context.drawn[1].area, (Area{5, 5, 30, 10}));
}

struct Recorded : layout::CustomNode<State, Context> {
    // Borrowed from the test, which must keep the log alive for as long as the tree exists.
    std::vector<std::string>* log;
    explicit Recorded(std::vector<std::string>* l) : log(l) {}
    std::optional<SizeConstraints> constraints(Area offered, State&, Context&) override
    {
        log->push_back("constraints " + std::to_string(int(offered.width)));
        SizeConstraints c;
        // Fixed at 30 whatever is offered, so a logged width of 100 means the whole row and 30
        // means the node's slot.
        c.width = {30.f, 30.f};
        return c;
    }
    void layout(Area area, std::optional<XAlign> x, std::optional<YAlign>, State&, Context&) override
    {
        // Of the alignments only a trailing one is written down, which is enough to show that the
        // row handed its own on to the child.
        log->push_back("layout " + std::to_string(int(area.width)) + (x == XAlign::Trailing ? " trailing" : ""));
    }
    void draw(State&, Context&, bool visible) override { log->push_back(visible ? "draw" : "draw hidden"); }
};

TEST(LayoutDraw, CustomNodeStandsInForEveryPass)
{
    std::vector<std::string> log;
    // The tree owns the node, so the test can watch it only through the log.
    auto tree = row(layout::custom<State, Context>(std::make_unique<Recorded>(&log))).content_x_align(XAlign::Trailing);
    run(std::move(tree), Area{0, 0, 100, 10});
    // Asked for the whole row, then for its own slot; laid out in its slot with the row's alignment.
    EXPECT_EQ(log, (std::vector<std::string>{"constraints 100", "constraints 30", "constraints 30",
                                             "layout 30 trailing", "draw"}));
}

// The query of a container: first answer whole, later ones summed along the axis.
TEST(ConstraintsQuery, ContainersCombineTheirChildren)
{
    State state;
    Context context;
    const Area area{0, 0, 100, 100};

    // With a single child there is nothing to combine, so even the expansion flag, which combining
    // drops, comes through.
    Node single = column(leaf("a").min_height(10).expand_y());
    auto c = layout::constraints(single.value, area, state, context);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->expand_y);  // one child: its requirement unchanged
    EXPECT_EQ(c->height, (Constraint{10.f, std::nullopt}));

    // The two heights add up along the column, while the widths take the larger lower bound. The
    // first leaf has no upper bound on either axis, so neither does the column.
    Node two = column_spaced(5, leaf("a").min_height(10).expand_y(), leaf("b").height(20).width(30));
    c = layout::constraints(two.value, area, state, context);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->expand_y);
    EXPECT_EQ(c->height, (Constraint{35.f, std::nullopt}));  // 10 + 20 + spacing 5
    EXPECT_EQ(c->width, (Constraint{30.f, std::nullopt}));   // the unbounded sibling wins upward

    // Absent answers add no spacing.
    Node hidden = row_spaced(5, leaf("a").width(10), leaf("h").width(50).visible(false), leaf("b").width(20));
    c = layout::constraints(hidden.value, area, state, context);
    // Two visible children have one gap: 10 + 20 + 5 = 35. Counting the hidden one would give 40
    // for the gaps alone, and more with its width.
    EXPECT_EQ(c->width, (Constraint{35.f, 35.f}));

    Node nothing = row(leaf("h").visible(false));
    // When no child answers, the container has no answer either, which differs from an answer
    // without bounds.
    EXPECT_FALSE(layout::constraints(nothing.value, area, state, context));
    Node empty_stack = stack(std::vector<Node>{});
    EXPECT_FALSE(layout::constraints(empty_stack.value, area, state, context));

    Node padded = leaf("a").width(10).pad(1, 2, 3, 4);
    c = layout::constraints(padded.value, area, state, context);
    // Horizontal padding of 1 + 2 is added to both bounds. The height has no bounds, so the
    // vertical padding has nothing to add to.
    EXPECT_EQ(c->width, (Constraint{13.f, 13.f}));
    EXPECT_EQ(c->height, Constraint::none());
}

Node counted()
{
    return layout::dynamic<State, Context>([](State& s, Context&) {
        // Counted inside the builder, so the total shows how often it really ran, not how often
        // the node was asked.
        ++s.builds;
        return leaf("d");
    });
}

// The builder reads only the state, so one build answers every area asked about in the frame.
TEST(Memo, DynamicBuildsOnceWhateverTheAreasAsked)
{
    State state;
    Context context;
    Cache child(layout::dynamic<State, Context>([](State& s, Context&) {
                    ++s.builds;
                    return leaf("a").width(10);
                }).value);
    const Area a{0, 0, 100, 50};
    const Area b{0, 0, 80, 50};
    // The sequence covers a repeated area, a changed one and a return to the first; the same
    // requirement must come back each time.
    for (Area area : {a, a, b, a}) EXPECT_EQ(layout::constraints(child, area, state, context)->width.upper, 10.f);
    EXPECT_EQ(state.builds, 1);

    Cache nested(row(leaf("x"), counted().pad(1)).value);
    for (Area area : {a, b, a}) layout::constraints(nested, area, state, context);
    // The counter carries on from the first part, so 2 means a single build for the nested node,
    // even though it sits under padding inside a row.
    EXPECT_EQ(state.builds, 2);
}

// Answers that cannot depend on the area are reused for any area; answers that depend on the size
// (aspect, dynamic sizes) for any area of the same size, a few sizes kept; the rest only for the
// area last asked about, and never when absent.
TEST(Memo, AnswersAreReusedAsFarAsTheyCanReach)
{
    State state;
    Context context;
    const Area a{0, 0, 100, 50};
    const Area b{0, 0, 100, 20};

    Cache fixed(leaf("f").width(10).pad(2).value);
    auto first = layout::constraints(fixed, a, state, context);
    // The area has a different height, but a fixed width with padding does not depend on it.
    EXPECT_EQ(layout::constraints(fixed, b, state, context), first);

    Cache ratio(row(leaf("r").aspect(2)).value);
    EXPECT_EQ(layout::constraints(ratio, a, state, context)->width.upper, 100.f);
    // The cap follows the height: 50 * 2 = 100 for the first area and 20 * 2 = 40 for this one.
    // Going back to the first must bring 100 again, not the 40 answered last.
    EXPECT_EQ(layout::constraints(ratio, b, state, context)->width.upper, 40.f);
    EXPECT_EQ(layout::constraints(ratio, a, state, context)->width.upper, 100.f);

    // Every size asked is kept. dynamic_height runs twice per computation of the explicit node
    // (its allocation, its requirement), which the column asks about its whole area and its slot.
    Cache sized(column(leaf("s").dynamic_height([](float w, State& s, Context&) {
                    ++s.dynamic_height_calls;
                    return w / 2;
                })).value);
    // calls is a running total. A new size adds 4: two computations with two callback runs in
    // each. A size seen before adds none, even when the area has moved, so the total goes 4, 4, 8,
    // 12, 12, 16, 16.
    struct Step {
        Area area;
        float height;
        int calls;
    } steps[] = {{{0, 0, 100, 1000}, 50, 4}, {{30, 7, 100, 1000}, 50, 4},  {{0, 0, 80, 1000}, 40, 8},
                 {{0, 0, 60, 1000}, 30, 12}, {{-5, 9, 100, 1000}, 50, 12}, {{0, 0, 40, 1000}, 20, 16},
                 {{0, 0, 80, 1000}, 40, 16}};  // 80 was asked before
    for (const auto& step : steps) {
        SCOPED_TRACE(step.area.width);
        // The column's height bound is the leaf's, half the offered width, since it has one child
        // and no spacing.
        EXPECT_EQ(layout::constraints(sized, step.area, state, context)->height.upper, step.height);
        EXPECT_EQ(state.dynamic_height_calls, step.calls);
    }

    struct Absent : layout::CustomNode<State, Context> {
        int* calls;
        explicit Absent(int* c) : calls(c) {}
        std::optional<SizeConstraints> constraints(Area, State&, Context&) override
        {
            // Counted through a pointer because the node itself is handed over to the tree.
            ++*calls;
            return std::nullopt;
        }
        void layout(Area, std::optional<XAlign>, std::optional<YAlign>, State&, Context&) override {}
        void draw(State&, Context&, bool) override {}
    };
    // Declared before the cache, so it outlives the node that points to it.
    int calls = 0;
    Cache custom(layout::custom<State, Context>(std::make_unique<Absent>(&calls)).value);
    layout::constraints(custom, a, state, context);
    layout::constraints(custom, a, state, context);
    // The same area twice gives two calls, since a missing answer is asked for again.
    EXPECT_EQ(calls, 2);
}

// Whole-frame counts: a Dynamic builds once, for the first query, and that build is laid out and drawn.
TEST(Memo, WholeFrameCallCounts)
{
    State state;
    // The State is passed in so that its counters can be read once the frame is over.
    run(counted(), Area{0, 0, 100, 100}, state);
    EXPECT_EQ(state.builds, 1);

    state = {};
    run(row(counted(), counted()), Area{0, 0, 100, 100}, state);
    // Two separate nodes build once each; nothing is shared between them although their builders
    // are alike.
    EXPECT_EQ(state.builds, 2);

    // A subtree holding an area reader is built afresh for layout: the queries asked the reader,
    // layout replaces it.
    state = {};
    // The counter sits in the outer Dynamic, so it shows when the whole subtree is rebuilt, not
    // how often the reader inside runs.
    auto reading = [] {
        return layout::dynamic<State, Context>([](State& s, Context&) {
            ++s.builds;
            return layout::area_reader<State, Context>([](Area, State&, Context&) { return leaf("r"); });
        });
    };
    run(row(reading(), leaf("x")), Area{0, 0, 100, 100}, state);
    // One build answers the queries and a second is laid out and drawn.
    EXPECT_EQ(state.builds, 2);

    // Queried for the column's area and its own slot, then laid out: 2 + 2 + 1; the column's area,
    // asked again, is remembered.
    state = {};
    auto marks = run(column(leaf("a").dynamic_height([](float, State& s, Context&) {
                         ++s.dynamic_height_calls;
                         return 20.f;
                     }),
                            leaf("b")),
                     Area{0, 0, 100, 100}, state);
    EXPECT_EQ(state.dynamic_height_calls, 5);
    EXPECT_EQ(by_name(marks)["a"], (Area{0, 0, 100, 20}));
}

// Every container level asks its children about two or three areas; the cost of a view deep down
// must not double with each level.
TEST(Memo, DeepViewsBuildOncePerFrame)
{
    // If the work doubled at each level, depth 12 would need about 4096 builds. The shallow depth
    // shows whether a failure depends on depth at all.
    for (int depth : {4, 12}) {
        SCOPED_TRACE(depth);
        Node tree = counted();
        for (int level = 0; level < depth; ++level) {
            Node sibling = leaf("s" + std::to_string(level)).min_width(3);
            // Rows and columns alternate, and so does the side the deep branch sits on, so both
            // axes and both positions are covered. The old tree is moved into the new container
            // before the variable is assigned again.
            tree = level % 2 ? row_spaced(2, std::move(tree), std::move(sibling))
                             : column_spaced(2, std::move(sibling), std::move(tree));
        }
        // Fresh for each depth, so the expected count starts from zero.
        State state;
        auto marks = run(std::move(tree), Area{0, 0, 400, 300}, state);
        EXPECT_EQ(state.builds, 1);
        // One mark for the sibling at each level, plus the leaf at the bottom.
        EXPECT_EQ(marks.size(), static_cast<std::size_t>(depth + 1));
    }
}

TEST(LayoutAxis, RedistributesInStepsBoundedByTheTightestChild)
{
    // Surplus 3 × (100 - 10) = 270 after the fixed children; the first free child may grow only 5 more,
    // so the first step is 5 each; the remaining 260 goes to the other free child in the next step.
    State state;
    Context context;
    // Five children start from an even share of 100, and the fixed ones keep 10 of it.
    std::vector<Cache> children = layout::ungroup(layout::detail::node_list(
        leaf("a").width(10), leaf("b").width(10), leaf("c").width(10), leaf("d").max_width(105), leaf("e")));
    auto areas = layout::layout_axis(children, 0, Area{0, 0, 500, 10}, layout::Orientation::Horizontal, XAlign::Leading,
                                     YAlign::Center, state, context);
    ASSERT_EQ(areas.size(), 5u);
    EXPECT_EQ(areas[3].width, 105);
    // 100 + 5 + 260 = 365. With the fixed 30 and the capped 105 this fills the 500 exactly, and
    // the last child starts at 30 + 105 = 135.
    EXPECT_EQ(areas[4].width, 365);
    EXPECT_EQ(areas[4].x, 135);

    // A negative entry among zeros is enough for a yes, while NaN among zeros and an empty list
    // give a no.
    EXPECT_TRUE(layout::can_accommodate(std::vector<float>{0, 0, -1}));
    EXPECT_FALSE(layout::can_accommodate(std::vector<float>{0, std::nanf(""), 0}));
    EXPECT_FALSE(layout::can_accommodate(std::vector<float>{}));
}

using LayoutDeathTest = ::testing::Test;

TEST_F(LayoutDeathTest, BrokenTreesStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A Group at the root has no container around it to take its children in, so it reaches the
    // first pass as it is.
    EXPECT_DEATH(run(layout::group(leaf("a"), leaf("b")), Area{0, 0, 10, 10}),
                 "internal error: Group node reached the constraints pass");
    // Padding keeps the Empty node in the tree as its content, and the query runs into it there.
    EXPECT_DEATH(run(layout::empty<State, Context>().pad(2), Area{0, 0, 10, 10}),
                 "internal error: Empty node reached the constraints pass");

    State state;
    Context context;
    Node reader = layout::area_reader<State, Context>([](Area, State&, Context&) { return leaf("a"); });
    // Layout puts what the reader builds in its place, so drawing can meet a reader only when
    // layout was skipped, as it is here.
    EXPECT_DEATH(layout::draw(reader.value, state, context, true), "AreaReader node reached the draw pass");
    // Also drawn without layout; the message differs because a Dynamic may stay in the tree, but
    // has to be built first.
    Node dynamic = layout::dynamic<State, Context>([](State&, Context&) { return leaf("a"); });
    EXPECT_DEATH(layout::draw(dynamic.value, state, context, true), "Dynamic node was drawn before it was laid out");
    Node group = layout::group(leaf("a"));
    // Calls layout directly, past the constraints pass that stopped the group above. The pattern
    // ends before the name of the pass, so it accepts any.
    EXPECT_DEATH(layout::layout(group.value, Area{}, std::nullopt, std::nullopt, state, context),
                 "internal error: Group node reached the");
}

}  // namespace
