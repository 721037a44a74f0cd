// Layout::draw on generated trees: a column of rows, each row 10 columns of 10 leaves, so the depth
// stays the same from 1k to 100k leaves and only the breadth grows.
//
//   layout_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <layout/layout.h>

#include <memory>

namespace {

struct State {
    int builds = 0;
};
struct Context {
    double sum = 0;  // keeps the draw callbacks from being optimised away
};

using Node = layout::Node<State, Context>;
using layout::Area;

constexpr int leaves_per_column = 10;
constexpr int columns_per_row = 10;

Node leaf()
{
    return layout::draw<State, Context>([](Area a, State&, Context& c) { c.sum += a.x + a.width; });
}

// A mix of fixed, bounded, unbounded, aspect and dynamic children.
Node child(int i)
{
    switch (i % 8) {
    case 0:
        return leaf().width(20).height(10);
    case 1:
        return leaf().min_width(5).max_width(40);
    case 2:
        return leaf();
    case 3:
        return leaf().aspect(1.5f);
    case 4:
        return layout::space<State, Context>();
    case 5:
        return layout::dynamic<State, Context>([](State& s, Context&) {
            ++s.builds;
            return leaf().height(12);
        });
    case 6:
        return leaf().pad(2);
    default:
        return leaf().min_height(4);
    }
}

struct Tree {
    Node root;
    long nodes = 0;  // every node built, wrappers included (dynamic content counted once)
};

long count(const layout::NodeValue<State, Context>& v);

Tree build(int leaves)
{
    int rows = leaves / (leaves_per_column * columns_per_row);
    std::vector<Node> row_nodes;
    row_nodes.reserve(rows);
    int i = 0;
    for (int r = 0; r < rows; ++r) {
        std::vector<Node> columns;
        columns.reserve(columns_per_row);
        for (int c = 0; c < columns_per_row; ++c) {
            std::vector<Node> children;
            children.reserve(leaves_per_column);
            for (int l = 0; l < leaves_per_column; ++l) children.push_back(child(i++));
            columns.push_back(layout::column_spaced(2, std::move(children)));
        }
        row_nodes.push_back(layout::row_spaced(4, std::move(columns)));
    }
    Tree t{layout::column(std::move(row_nodes))};
    t.nodes = count(t.root.value);
    return t;
}

long count(const layout::NodeValue<State, Context>& v)
{
    using V = layout::NodeValue<State, Context>;
    return std::visit(
        [](const auto& n) -> long {
            using T = std::decay_t<decltype(n)>;
            if constexpr (requires { n.elements; }) {
                long total = 1;
                for (const auto& e : n.elements) total += count(e.kind);
                return total;
            } else if constexpr (std::is_same_v<T, typename V::Dynamic>) {
                return 3;  // itself, and the sized leaf it builds
            } else if constexpr (requires { n.element; }) {
                return 1 + count(n.element->kind);
            } else {
                return 1;
            }
        },
        v.v);
}

Area window_for(int leaves)
{
    int rows = leaves / (leaves_per_column * columns_per_row);
    return Area{0, 0, 1200, static_cast<float>(rows) * 150};
}

void report(benchmark::State& st, int leaves, long nodes)
{
    st.counters["leaves"] = leaves;
    st.counters["nodes"] = static_cast<double>(nodes);
    st.counters["ns_per_leaf"] =
        benchmark::Counter(static_cast<double>(leaves) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    st.counters["ns_per_node"] = benchmark::Counter(
        static_cast<double>(nodes) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Only Layout::draw is timed; building and dropping the tree are not.
void BM_LayoutDraw(benchmark::State& st)
{
    const int leaves = static_cast<int>(st.range(0));
    const Area window = window_for(leaves);
    State state;
    Context context;
    long nodes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        Tree tree = build(leaves);
        nodes = tree.nodes;
        auto frame = std::make_unique<layout::Layout<State, Context>>(std::move(tree.root));
        st.ResumeTiming();
        state.builds = 0;
        frame->draw(window, state, context);
        st.PauseTiming();
        st.counters["builds_per_dynamic"] = state.builds / (leaves / 8.0);
        frame.reset();
        st.ResumeTiming();
    }
    benchmark::DoNotOptimize(context.sum);
    report(st, leaves, nodes);
}

// A whole frame as the toolkit runs it: build, lay out, draw, drop.
void BM_BuildLayoutDrawDrop(benchmark::State& st)
{
    const int leaves = static_cast<int>(st.range(0));
    const Area window = window_for(leaves);
    State state;
    Context context;
    long nodes = 0;
    for (auto _ : st) {
        Tree tree = build(leaves);
        nodes = tree.nodes;
        layout::Layout<State, Context>::draw(std::move(tree.root), window, state, context);
    }
    benchmark::DoNotOptimize(context.sum);
    report(st, leaves, nodes);
}

// Containers nested `depth` deep (row, column, stack in turn), each holding the next level and two
// views. Every level asks its children about two or three areas; a view's builder must still run a
// constant number of times per frame, and the frame cost grow linearly with the depth. The second
// argument puts an aspect ratio inside each view, which makes every answer depend on the size.
Node nested(int depth, bool aspect)
{
    auto view = [aspect](float width) {
        return layout::dynamic<State, Context>([width, aspect](State& s, Context&) {
            ++s.builds;
            Node n = leaf().min_width(width).max_width(width * 4);
            return aspect ? std::move(n).aspect(2) : std::move(n).height(10);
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

void BM_DeepNesting(benchmark::State& st)
{
    const int depth = static_cast<int>(st.range(0));
    const bool aspect = st.range(1) != 0;
    const int views = 1 + 2 * depth;
    State state;
    Context context;
    for (auto _ : st) {
        st.PauseTiming();
        auto frame = std::make_unique<layout::Layout<State, Context>>(nested(depth, aspect));
        state.builds = 0;
        st.ResumeTiming();
        frame->draw(Area{0, 0, 800, 600}, state, context);
        st.PauseTiming();
        frame.reset();
        st.ResumeTiming();
    }
    benchmark::DoNotOptimize(context.sum);
    st.counters["builds_per_dynamic"] = static_cast<double>(state.builds) / views;
    st.counters["depth"] = depth;
}

// Rows of columns as a form lays them out: fixed, bounded, flexible and aspect-ratio leaves with
// gaps between them, and spacing in every row and column. Only Layout::draw is timed.
Node form_leaf(int i)
{
    switch (i % 5) {
    case 0:
        return leaf().width(24).height(12);  // fixed
    case 1:
        return leaf().min_width(8).max_width(60).max_height(30);  // bounded
    case 2:
        return leaf();  // flexible
    case 3:
        return leaf().aspect(1.5f);
    default:
        return layout::space<State, Context>().height(4);  // a gap
    }
}

Node form(int leaves)
{
    const int rows = leaves / (leaves_per_column * columns_per_row);
    std::vector<Node> row_nodes;
    row_nodes.reserve(rows);
    int i = 0;
    for (int r = 0; r < rows; ++r) {
        std::vector<Node> columns;
        columns.reserve(columns_per_row);
        for (int c = 0; c < columns_per_row; ++c) {
            std::vector<Node> cells;
            cells.reserve(leaves_per_column);
            // Shifted per column, so that neighbouring columns differ.
            for (int l = 0; l < leaves_per_column; ++l) cells.push_back(form_leaf(i++ + c));
            columns.push_back(layout::column_spaced(3, std::move(cells)));
        }
        row_nodes.push_back(layout::row_spaced(6, std::move(columns)));
    }
    return layout::column_spaced(8, std::move(row_nodes));
}

void BM_RowsOfColumns(benchmark::State& st)
{
    const int leaves = static_cast<int>(st.range(0));
    const Area window = window_for(leaves);
    State state;
    Context context;
    for (auto _ : st) {
        st.PauseTiming();
        auto frame = std::make_unique<layout::Layout<State, Context>>(form(leaves));
        st.ResumeTiming();
        frame->draw(window, state, context);
        st.PauseTiming();
        frame.reset();
        st.ResumeTiming();
    }
    benchmark::DoNotOptimize(context.sum);
    st.counters["leaves"] = leaves;
}

BENCHMARK(BM_LayoutDraw)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepNesting)
    ->ArgsProduct({{4, 8, 12, 16}, {0, 1}})
    ->ArgNames({"depth", "aspect"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsOfColumns)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildLayoutDrawDrop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
