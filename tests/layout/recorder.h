/*
 * Test trees are built from leaves that append a Mark to the Context instead of painting. A tree
 * is moved into run, which draws it once into a fresh Context and hands back the marks. Tests then
 * check their order directly, or look areas up through by_name and compare them with expect_near.
 */
#pragma once

// A state and context that record what the layout engine drew, in draw order.

#include <gtest/gtest.h>
#include <layout/layout.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace layout {
// GoogleTest finds this by argument-dependent lookup, so it must stay in Area's own namespace;
// elsewhere, failure messages would lose this format.
inline void PrintTo(const Area& a, std::ostream* out)
{
    *out << "(" << a.x << ", " << a.y << ", " << a.width << ", " << a.height << ")";
}
}  // namespace layout

namespace layout_test {

using layout::Area;

struct State {
    int builds = 0;  // Dynamic builder calls
    int dynamic_height_calls = 0;
};

struct Mark {
    std::string name;
    Area area;
    bool visible = true;
};

struct Context {
    std::vector<Mark> drawn;
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& m : drawn) out.push_back(m.name);
        return out;
    }
};

using Node = layout::Node<State, Context>;
using Value = layout::NodeValue<State, Context>;
using Cache = layout::NodeCache<State, Context>;
using Layout = layout::Layout<State, Context>;

// A callback leaf: drawn only when visible.
inline Node leaf(std::string name)
{
    return layout::draw<State, Context>([name = std::move(name)](Area a, State&, Context& c) {
        c.drawn.push_back({name, a, true});
    });
}

// An object leaf: drawn always, with the visible flag.
struct Probe : layout::Drawable<State, Context> {
    std::string name;
    explicit Probe(std::string n) : name(std::move(n)) {}
    void draw(Area a, State&, Context& c, bool visible) override { c.drawn.push_back({name, a, visible}); }
};
inline Node probe(std::string name) { return layout::draw_object(Probe(std::move(name))); }

inline Node space() { return layout::space<State, Context>(); }

// The caller keeps the state, so its counters can be read afterwards and add up over several runs;
// the overload without a state discards them.
inline std::vector<Mark> run(Node root, Area window, State& state)
{
    Context context;
    Layout::draw(std::move(root), window, state, context);
    return context.drawn;
}
inline std::vector<Mark> run(Node root, Area window)
{
    State state;
    return run(std::move(root), window, state);
}

// A repeated name keeps only its last drawn area, so give leaves distinct names when each area
// matters.
inline std::map<std::string, Area> by_name(const std::vector<Mark>& marks)
{
    std::map<std::string, Area> out;
    for (const auto& m : marks) out[m.name] = m.area;
    return out;
}

inline void expect_near(Area got, Area expected)
{
    EXPECT_NEAR(got.x, expected.x, 1e-3);
    EXPECT_NEAR(got.y, expected.y, 1e-3);
    EXPECT_NEAR(got.width, expected.width, 1e-3);
    EXPECT_NEAR(got.height, expected.height, 1e-3);
}

}  // namespace layout_test
