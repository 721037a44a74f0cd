// Blocks of a frame's tree come back to the thread's slabs and are cut again for the next tree,
// whichever thread drops the tree.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "recorder.h"

using namespace layout_test;

namespace {

// A few thousand held blocks: wrappers, sized leaves and Dynamic subtrees.
Node frame_tree()
{
    std::vector<Node> rows;
    for (int r = 0; r < 40; ++r) {
        std::vector<Node> cells;
        for (int c = 0; c < 20; ++c) {
            Node cell = c % 3 ? leaf("x").width(5).pad(1)
                              : layout::dynamic<State, Context>([](State&, Context&) { return leaf("d").aspect(2); });
            cells.push_back(std::move(cell));
        }
        rows.push_back(layout::row(std::move(cells)));
    }
    return layout::column(std::move(rows));
}

std::size_t slabs() { return layout::detail::thread_arena ? layout::detail::thread_arena->slabs() : 0; }

TEST(BlockArena, FramesReuseTheSlabsOfTheFramesBefore)
{
    run(frame_tree(), Area{0, 0, 800, 600});
    const std::size_t after_one = slabs();
    EXPECT_GT(after_one, 1u);
    for (int i = 0; i < 20; ++i) run(frame_tree(), Area{0, 0, 800, 600});
    EXPECT_EQ(slabs(), after_one);

    // Two trees alive at once (the next frame built before the last one is dropped) need two sets.
    Node kept = frame_tree();
    for (int i = 0; i < 20; ++i) run(frame_tree(), Area{0, 0, 800, 600});
    EXPECT_LE(slabs(), 2 * after_one + 1);
}

TEST(BlockArena, TreesDroppedOnAnotherThreadFreeTheirSlabs)
{
    run(frame_tree(), Area{0, 0, 800, 600});
    const std::size_t after_one = slabs();
    for (int i = 0; i < 10; ++i) {
        Node tree = frame_tree();
        std::thread([t = std::move(tree)]() mutable { Node dropped = std::move(t); }).join();
    }
    run(frame_tree(), Area{0, 0, 800, 600});
    EXPECT_EQ(slabs(), after_one);
}

TEST(BlockArena, TreesOutliveTheThreadThatBuiltThem)
{
    std::vector<Node> trees;
    std::thread([&] {
        trees.push_back(frame_tree());
        trees.push_back(frame_tree());
    }).join();
    // The builder's arena has ended; its slabs are released as their last blocks are given back.
    auto marks = run(std::move(trees[0]), Area{0, 0, 800, 600});
    EXPECT_FALSE(marks.empty());
    trees.clear();
}

}  // namespace
