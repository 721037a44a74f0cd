/*
 * Builds the nodes of a layout tree by filling in one NodeValue alternative and wrapping it in a
 * Node. Containers taking several children pass them through ungroup, so they hold a flat list
 * without groups or empty nodes. The variadic overloads only gather their arguments into a vector
 * and forward to the vector overload, which does the work. Nodes, callbacks and objects are taken
 * by value and moved into the tree, and callbacks are stored here, not run.
 */
#pragma once

// Free functions that build nodes. Builders taking lists accept either a std::vector of nodes or
// the nodes themselves: `row(std::move(nodes))`, `row(a(), b(), c())`.

#include <layout/node.h>

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace layout {

// Splices groups into place and drops empty nodes.
template <class State, class Context>
std::vector<NodeCache<State, Context>> ungroup(std::vector<Node<State, Context>> nodes)
{
    using Value = NodeValue<State, Context>;
    // For the children a, group(b, empty()), empty(), c, the group already holds just b, so
    // splicing gives a, b, empty, c and the final erase leaves a, b, c. Order is kept.
    std::vector<NodeCache<State, Context>> children;
    children.reserve(nodes.size());
    for (auto& node : nodes) {
        // One level of splicing is enough for groups made by group(), which flattens its own nodes
        // first.
        if (auto* group = node.value.template get<typename Value::Group>()) {
            for (auto& element : group->elements) children.push_back(std::move(element));
        } else {
            children.emplace_back(std::move(node.value));
        }
    }
    // Runs after splicing, so it covers elements that came out of groups as well.
    std::erase_if(children, [](const auto& child) { return child.kind.template is<typename Value::Empty>(); });
    return children;
}

namespace detail {
// State and Context are deduced from the first node alone; the assertion then turns a mixed list
// into a readable error.
template <class State, class Context, class... More>
std::vector<Node<State, Context>> node_list(Node<State, Context> first, More... more)
{
    static_assert((std::is_same_v<More, Node<State, Context>> && ...), "all children must be nodes of one tree type");
    // Filled by push_back, as a braced initialiser list would copy the nodes instead of moving
    // them. The comma fold keeps the argument order.
    std::vector<Node<State, Context>> nodes;
    nodes.reserve(1 + sizeof...(More));
    nodes.push_back(std::move(first));
    (nodes.push_back(std::move(more)), ...);
    return nodes;
}

// Shared by rows and columns. Linear cannot be deduced from the arguments, so callers name it;
// fields other than elements and spacing keep their defaults.
template <class Linear, class State, class Context>
Node<State, Context> linear(float spacing, std::vector<Node<State, Context>> nodes)
{
    Linear l;
    l.elements = ungroup(std::move(nodes));
    l.spacing = spacing;
    return Node<State, Context>(std::move(l));
}
}  // namespace detail

// The same as row_spaced with a spacing of 0. An empty vector is accepted here, while the variadic
// form needs at least one node.
template <class State, class Context>
Node<State, Context> row(std::vector<Node<State, Context>> nodes)
{
    return detail::linear<typename NodeValue<State, Context>::Row>(0.f, std::move(nodes));
}
template <class State, class Context, class... More>
Node<State, Context> row(Node<State, Context> first, More... more)
{
    return row(detail::node_list(std::move(first), std::move(more)...));
}
// Empty nodes are gone before the row is made, so they cannot take up a gap.
template <class State, class Context>
Node<State, Context> row_spaced(float spacing, std::vector<Node<State, Context>> nodes)
{
    return detail::linear<typename NodeValue<State, Context>::Row>(spacing, std::move(nodes));
}
template <class State, class Context, class... More>
Node<State, Context> row_spaced(float spacing, Node<State, Context> first, More... more)
{
    return row_spaced(spacing, detail::node_list(std::move(first), std::move(more)...));
}

template <class State, class Context>
Node<State, Context> column(std::vector<Node<State, Context>> nodes)
{
    return detail::linear<typename NodeValue<State, Context>::Column>(0.f, std::move(nodes));
}
template <class State, class Context, class... More>
Node<State, Context> column(Node<State, Context> first, More... more)
{
    return column(detail::node_list(std::move(first), std::move(more)...));
}
template <class State, class Context>
Node<State, Context> column_spaced(float spacing, std::vector<Node<State, Context>> nodes)
{
    return detail::linear<typename NodeValue<State, Context>::Column>(spacing, std::move(nodes));
}
template <class State, class Context, class... More>
Node<State, Context> column_spaced(float spacing, Node<State, Context> first, More... more)
{
    return column_spaced(spacing, detail::node_list(std::move(first), std::move(more)...));
}

// Takes no spacing, but its children are flattened like those of a row or column.
template <class State, class Context>
Node<State, Context> stack(std::vector<Node<State, Context>> nodes)
{
    typename NodeValue<State, Context>::Stack s;
    s.elements = ungroup(std::move(nodes));
    return Node<State, Context>(std::move(s));
}
template <class State, class Context, class... More>
Node<State, Context> stack(Node<State, Context> first, More... more)
{
    return stack(detail::node_list(std::move(first), std::move(more)...));
}

// A list of nodes that the enclosing container splices in place of the group.
template <class State, class Context>
Node<State, Context> group(std::vector<Node<State, Context>> nodes)
{
    typename NodeValue<State, Context>::Group g;
    // Flattening here is what lets ungroup look only one level deep when this group is spliced
    // into its container.
    g.elements = ungroup(std::move(nodes));
    return Node<State, Context>(std::move(g));
}
template <class State, class Context, class... More>
Node<State, Context> group(Node<State, Context> first, More... more)
{
    return group(detail::node_list(std::move(first), std::move(more)...));
}

// Lets a caller return a node where there is nothing to show; ungroup removes it. With no argument
// to deduce from, State and Context must be spelled out.
template <class State, class Context>
Node<State, Context> empty()
{
    return Node<State, Context>(typename NodeValue<State, Context>::Empty{});
}

// Unlike empty(), this one survives ungroup and remains a child of its container.
template <class State, class Context>
Node<State, Context> space()
{
    return Node<State, Context>(typename NodeValue<State, Context>::Space{});
}

// State and Context must be named by the caller, as a callback alone does not reveal them. The
// constraint tests an lvalue Callback, so a callable with a mutable call operator is accepted.
template <class State, class Context, class Callback>
requires std::invocable<Callback&, Area, State&, Context&> Node<State, Context> draw(Callback callback)
{
    typename NodeValue<State, Context>::Draw d;
    d.drawable.value = typename SomeDrawable<State, Context>::Callback(std::move(callback));
    return Node<State, Context>(std::move(d));
}

// Takes over ownership of the object, stored in the same drawable field that draw() fills with a
// callback.
template <class State, class Context>
Node<State, Context> draw_object(std::unique_ptr<Drawable<State, Context>> object)
{
    typename NodeValue<State, Context>::Draw d;
    d.drawable.value = std::move(object);
    return Node<State, Context>(std::move(d));
}
// Takes the drawable by value; the tree types come from the drawable's base.
template <class Object>
requires std::derived_from<Object, Drawable<typename Object::state_type, typename Object::context_type>>
auto draw_object(Object object)
{
    using State = typename Object::state_type;
    using Context = typename Object::context_type;
    // The tree types are given explicitly because they cannot be deduced from a unique_ptr to the
    // derived class; naming them allows the conversion to the base pointer.
    return draw_object<State, Context>(std::make_unique<Object>(std::move(object)));
}

// Stores a builder that makes its node from the state and context. The constraint rejects at
// compile time a builder whose result does not convert to a node of this tree.
template <class State, class Context, class Builder>
requires std::is_convertible_v<std::invoke_result_t<Builder&, State&, Context&>, Node<State, Context>>
    Node<State, Context> dynamic(Builder builder)
{
    typename NodeValue<State, Context>::Dynamic d;
    d.builder = std::move(builder);
    return Node<State, Context>(std::move(d));
}

// Like dynamic(), but the builder also receives an Area, so its node can depend on the space.
template <class State, class Context, class Builder>
requires std::is_convertible_v<std::invoke_result_t<Builder&, Area, State&, Context&>, Node<State, Context>>
    Node<State, Context> area_reader(Builder builder)
{
    typename NodeValue<State, Context>::AreaReader r;
    r.builder = std::move(builder);
    return Node<State, Context>(std::move(r));
}

// Function form of the visible() member; the node is consumed.
template <class State, class Context>
Node<State, Context> visibility(Node<State, Context> node, bool visible)
{
    return std::move(node).visible(visible);
}

// The node becomes the owner of the object.
template <class State, class Context>
Node<State, Context> custom(std::unique_ptr<CustomNode<State, Context>> object)
{
    typename NodeValue<State, Context>::Custom c;
    c.object = std::move(object);
    return Node<State, Context>(std::move(c));
}

// `before` gets the node's area ahead of drawing the element; `after` runs once it is drawn.
template <class State, class Context, class Before, class After>
requires std::invocable<Before&, Area, State&, Context&> && std::invocable<After&, State&, Context&>
    Node<State, Context> bracketed(Node<State, Context> node, Before before, After after)
{
    typename NodeValue<State, Context>::Bracketed b;
    b.before = std::move(before);
    b.after = std::move(after);
    // The element is wrapped as a NodeCache like a container's children, but does not pass through
    // ungroup: a group or empty node given here stays as it is.
    b.element = detail::hold<NodeCache<State, Context>>(std::move(node.value));
    return Node<State, Context>(std::move(b));
}

}  // namespace layout
