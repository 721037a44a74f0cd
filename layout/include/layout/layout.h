#pragma once

// The layout engine: include this one header.
//
//   Layout<State, Context>(root).draw(window_area, state, context);
//
// lays the tree out in the window's area and draws it.

#include <layout/builders.h>
#include <layout/constraints.h>
#include <layout/node.h>
#include <layout/passes.h>

namespace layout {

// The root of one frame's tree.
template <class State, class Context>
struct Layout {
    NodeValue<State, Context> root;

    explicit Layout(Node<State, Context> node) : root(std::move(node.value)) {}

    void draw(Area window, State& state, Context& context)
    {
        // The root's own query is not memoised; a root larger than the window is centred on it.
        SizeConstraints c = constraints(root, window, state, context).value_or(SizeConstraints{});
        Area area = Area::constrained(window, c, XAlign::Center, YAlign::Center);
        layout::layout(root, area, std::nullopt, std::nullopt, state, context);
        layout::draw(root, state, context, true);
    }

    // One frame in one call.
    static void draw(Node<State, Context> node, Area window, State& state, Context& context)
    {
        Layout(std::move(node)).draw(window, state, context);
    }
};

}  // namespace layout
