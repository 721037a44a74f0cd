// What a frame costs as views nest deeper, counted in builder and size-callback calls.

#include <gtest/gtest.h>

#include "recorder.h"

using namespace layout_test;

namespace {

// Containers nested `depth` deep (row, column, stack in turn), each holding the next level between
// two views. Each view is a Dynamic whose leaf takes its height from the width it is offered, so
// every answer above it depends on the size asked about.
Node nested(int depth)
{
    auto view = [](float width) {
        return layout::dynamic<State, Context>([width](State& s, Context&) {
            ++s.builds;
            return leaf("v").min_width(width).max_width(width * 4).dynamic_height([](float w, State& s, Context&) {
                ++s.dynamic_height_calls;
                return w / 2;
            });
        });
    };
    Node inner = view(8);
    for (int level = 0; level < depth; ++level) {
        switch (level % 3) {
        case 0:
            inner = layout::row_spaced(2, view(6), std::move(inner), view(10));
            break;
        case 1:
            inner = layout::column_spaced(2, view(6), std::move(inner), view(10));
            break;
        default:
            inner = layout::stack(view(6), std::move(inner), view(10));
            break;
        }
    }
    return inner;
}

// Every level asks each child about its own area and the child's slot, so a view k levels down is
// asked about a few sizes per level above it: its calls grow linearly with the depth, once each
// size asked is computed once. Recomputing forgotten sizes made them grow with the depth squared
// (and the aspect-ratio form of this tree, exponentially).
TEST(Memo, ViewCostGrowsLinearlyWithDepth)
{
    double calls_per_view[17] = {};
    for (int depth : {4, 8, 16}) {
        SCOPED_TRACE(depth);
        State state;
        const int views = 1 + 2 * depth;
        auto marks = run(nested(depth), Area{0, 0, 800, 600}, state);
        EXPECT_EQ(state.builds, views);  // one build per view per frame
        EXPECT_EQ(marks.size(), static_cast<std::size_t>(views));
        calls_per_view[depth] = static_cast<double>(state.dynamic_height_calls) / views;
    }
    // Linear would double with the depth; squared would quadruple.
    EXPECT_LE(calls_per_view[8], 2.5 * calls_per_view[4]);
    EXPECT_LE(calls_per_view[16], 2.5 * calls_per_view[8]);
}

}  // namespace
