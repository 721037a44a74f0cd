#pragma once

// The node tree an application builds every frame, and the modifiers that wrap or size a node.
// Generic over the application's state and a context, which the engine only passes to callbacks.

#include <layout/constraints.h>
#include <layout/fatal.h>
#include <layout/memo.h>
#include <layout/store.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace layout {

template <class State, class Context>
struct Node;
template <class State, class Context>
struct NodeCache;
struct Allocation;  // passes.h

// Something a `Draw` node draws; the toolkit's views implement it.
template <class State, class Context>
class Drawable {
public:
    using state_type = State;
    using context_type = Context;
    virtual ~Drawable() = default;
    // Called for hidden nodes too, with `visible` false.
    virtual void draw(Area area, State& state, Context& context, bool visible) = 0;
};

// A node kind supplied from outside the engine; stands in for the engine in each pass.
template <class State, class Context>
class CustomNode {
public:
    virtual ~CustomNode() = default;
    virtual std::optional<SizeConstraints> constraints(Area offered, State& state, Context& context) = 0;
    virtual void layout(Area area, std::optional<XAlign> x_align, std::optional<YAlign> y_align, State& state,
                        Context& context) = 0;
    virtual void draw(State& state, Context& context, bool visible) = 0;
};

template <class State, class Context>
struct SomeDrawable {
    using Callback = std::function<void(Area, State&, Context&)>;  // called only when visible
    using Object = std::unique_ptr<Drawable<State, Context>>;      // always called, with the flag
    std::variant<Callback, Object> value;
};

// The node kinds, one struct each; NodeValue names them. What each does in the passes is in
// kinds.h, one block per kind.
namespace kinds {
template <class State, class Context>
using Owned = detail::Held<NodeCache<State, Context>>;

template <class State, class Context>
struct Padding {
    Owned<State, Context> element;
    float leading = 0, trailing = 0, top = 0, bottom = 0;
};
template <class State, class Context>
struct Linear {
    std::vector<NodeCache<State, Context>> elements;
    float spacing = 0;
    std::optional<XAlign> x_align;
    std::optional<YAlign> y_align;
    // What the last constraints query handed the children, kept for the layout pass at that area.
    detail::Held<Allocation> allocation;
};
template <class State, class Context>
struct Column : Linear<State, Context> {
};  // top to bottom
template <class State, class Context>
struct Row : Linear<State, Context> {
};  // left to right
template <class State, class Context>
struct Stack {  // later children over earlier ones
    std::vector<NodeCache<State, Context>> elements;
    std::optional<XAlign> x_align;
    std::optional<YAlign> y_align;
};
template <class State, class Context>
struct Group {  // spliced into the enclosing container, never laid out itself
    std::vector<NodeCache<State, Context>> elements;
};
template <class State, class Context>
struct Offset {
    Owned<State, Context> element;
    float offset_x = 0, offset_y = 0;
};
template <class State, class Context>
struct Draw {
    SomeDrawable<State, Context> drawable;
    Area area;  // written by the layout pass
};
template <class State, class Context>
struct Explicit {
    NodeConstraints<State, Context> options;
    Owned<State, Context> element;
    // The element is a Draw or Space, whose answer is the default for every area: the
    // constraints query can skip asking it (and reaching into its memory).
    bool plain_element = false;
};
template <class State, class Context>
struct Empty {
};
template <class State, class Context>
struct Space {
};
template <class State, class Context>
struct AreaReader {  // replaced during layout by what the builder returns for its area
    std::function<Node<State, Context>(Area, State&, Context&)> builder;
};
template <class State, class Context>
struct Coupled {  // `coupled` is sized to `element`, drawn over it or under it
    Owned<State, Context> element;
    Owned<State, Context> coupled;
    bool over = true;
};
template <class State, class Context>
struct Visibility {
    Owned<State, Context> element;
    bool visible = true;
};
template <class State, class Context>
struct Custom {
    std::unique_ptr<CustomNode<State, Context>> object;
};
template <class State, class Context>
struct Dynamic {  // built from the state afresh each frame
    std::function<Node<State, Context>(State&, Context&)> builder;
    Owned<State, Context> built;  // what the layout pass laid out: the one drawn
    // Built by the first constraints query and asked by every later one in the frame. Kept apart
    // from `built`, so that a query after layout (an attachment sizing itself to its element)
    // cannot replace what was laid out.
    Owned<State, Context> queried;
};
template <class State, class Context>
struct Bracketed {
    std::function<void(Area, State&, Context&)> before;
    std::function<void(State&, Context&)> after;
    Owned<State, Context> element;
    std::optional<Area> area;  // written by the layout pass
};
}  // namespace kinds

template <class State, class Context>
struct NodeValue {
    using Cache = NodeCache<State, Context>;
    using Owned = kinds::Owned<State, Context>;

    using Padding = kinds::Padding<State, Context>;
    using Linear = kinds::Linear<State, Context>;
    using Column = kinds::Column<State, Context>;
    using Row = kinds::Row<State, Context>;
    using Stack = kinds::Stack<State, Context>;
    using Group = kinds::Group<State, Context>;
    using Offset = kinds::Offset<State, Context>;
    using Draw = kinds::Draw<State, Context>;
    using Explicit = kinds::Explicit<State, Context>;
    using Empty = kinds::Empty<State, Context>;
    using Space = kinds::Space<State, Context>;
    using AreaReader = kinds::AreaReader<State, Context>;
    using Coupled = kinds::Coupled<State, Context>;
    using Visibility = kinds::Visibility<State, Context>;
    using Custom = kinds::Custom<State, Context>;
    using Dynamic = kinds::Dynamic<State, Context>;
    using Bracketed = kinds::Bracketed<State, Context>;

    using Variant = std::variant<Padding, Column, Row, Stack, Group, Offset, Draw, Explicit, Empty, Space, AreaReader,
                                 Coupled, Visibility, Custom, Dynamic, Bracketed>;
    Variant v;

    NodeValue() : v(Empty{}) {}
    template <class Alternative>
    requires std::is_constructible_v<Variant, Alternative&&> NodeValue(Alternative&& alternative)
        : v(std::forward<Alternative>(alternative))
    {
    }

    template <class Alternative>
    bool is() const
    {
        return std::holds_alternative<Alternative>(v);
    }
    template <class Alternative>
    Alternative* get()
    {
        return std::get_if<Alternative>(&v);
    }
    template <class Alternative>
    const Alternative* get() const
    {
        return std::get_if<Alternative>(&v);
    }
};

// How a container or wrapper holds a child: the child plus the memo of its constraints queries.
// The memo is never cleared; a tree lives for one frame. It comes first: a container's queries of
// its children mostly touch nothing else.
template <class State, class Context>
struct NodeCache : Memo {
    NodeValue<State, Context> kind;

    explicit NodeCache(NodeValue<State, Context>&& value) : kind(std::move(value)) {}
};

// What builders accept and return. Modifiers consume the node: `std::move(node).pad(5)`, or chain on
// a temporary: `space<S, C>().width(5).height(20)`.
template <class State, class Context>
struct Node {
    using Value = NodeValue<State, Context>;
    using Options = NodeConstraints<State, Context>;
    using DynamicSize = typename Options::DynamicSize;

    Value value;

    Node() = default;
    explicit Node(Value&& v) : value(std::move(v)) {}
    template <class Alternative>
    requires std::is_constructible_v<typename Value::Variant, Alternative&&>
    explicit Node(Alternative&& alternative) : value(std::forward<Alternative>(alternative)) {}

    Node pad(float amount) && { return std::move(*this).pad(amount, amount, amount, amount); }
    Node pad(float leading, float trailing, float top, float bottom) &&
    {
        typename Value::Padding p;
        p.element = own();
        p.leading = leading;
        p.trailing = trailing;
        p.top = top;
        p.bottom = bottom;
        return Node(std::move(p));
    }
    Node offset(float dx, float dy) &&
    {
        typename Value::Offset o;
        o.element = own();
        o.offset_x = dx;
        o.offset_y = dy;
        return Node(std::move(o));
    }
    Node attach_over(Node other) && { return std::move(*this).couple(std::move(other), true); }
    Node attach_under(Node other) && { return std::move(*this).couple(std::move(other), false); }
    Node visible(bool visible) &&
    {
        typename Value::Visibility w;
        w.element = own();
        w.visible = visible;
        return Node(std::move(w));
    }

    Node width(float w) &&
    {
        Options o;
        o.width = {w, w};
        return std::move(*this).wrap_or_update_explicit(std::move(o));
    }
    Node height(float h) &&
    {
        Options o;
        o.height = {h, h};
        return std::move(*this).wrap_or_update_explicit(std::move(o));
    }
    // The bound modifiers keep the other bound of the same axis, which a plain merge would clear.
    Node min_width(float w) && { return std::move(*this).bound_width(w, std::nullopt); }
    Node max_width(float w) && { return std::move(*this).bound_width(std::nullopt, w); }
    Node min_height(float h) && { return std::move(*this).bound_height(h, std::nullopt); }
    Node max_height(float h) && { return std::move(*this).bound_height(std::nullopt, h); }
    Node dynamic_height(DynamicSize callback) &&
    {
        Options o;
        o.dynamic_height = std::make_shared<const DynamicSize>(std::move(callback));
        return std::move(*this).wrap_or_update_explicit(std::move(o));
    }
    Node dynamic_width(DynamicSize callback) &&
    {
        Options o;
        o.dynamic_width = std::make_shared<const DynamicSize>(std::move(callback));
        return std::move(*this).wrap_or_update_explicit(std::move(o));
    }
    Node aspect(float ratio) &&
    {
        Options o;
        o.aspect = ratio;
        return std::move(*this).wrap_or_update_explicit(std::move(o));
    }
    Node expand_x() &&
    {
        Options o;
        o.expand_x = true;
        return std::move(*this).wrap_or_update_explicit(std::move(o));
    }
    Node expand_y() &&
    {
        Options o;
        o.expand_y = true;
        return std::move(*this).wrap_or_update_explicit(std::move(o));
    }
    Node expand() && { return std::move(*this).expand_x().expand_y(); }
    Node x_align(XAlign align) &&
    {
        Options o;
        o.x_align = align;
        return std::move(*this).wrap_or_update_explicit(std::move(o));
    }
    Node y_align(YAlign align) &&
    {
        Options o;
        o.y_align = align;
        return std::move(*this).wrap_or_update_explicit(std::move(o));
    }

    // How a row, column or stack places its children; any other node is a broken description.
    Node content_x_align(XAlign align) &&
    {
        if (auto* l = linear())
            l->x_align = align;
        else if (auto* s = value.template get<typename Value::Stack>())
            s->x_align = align;
        else
            fatal("content_x_align applies only to a row, column or stack");
        return std::move(*this);
    }
    Node content_y_align(YAlign align) &&
    {
        if (auto* l = linear())
            l->y_align = align;
        else if (auto* s = value.template get<typename Value::Stack>())
            s->y_align = align;
        else
            fatal("content_y_align applies only to a row, column or stack");
        return std::move(*this);
    }

    // Successive sizing modifiers on one node merge into one `Explicit` instead of nesting:
    // width(40).height(20) fixes both axes, width(40).width(50) ends at 50.
    Node wrap_or_update_explicit(Options options) &&
    {
        auto* e = value.template get<typename Value::Explicit>();
        if (!e) {
            typename Value::Explicit wrapped;
            wrapped.options = std::move(options);
            wrapped.plain_element =
                value.template is<typename Value::Draw>() || value.template is<typename Value::Space>();
            wrapped.element = own();
            return Node(std::move(wrapped));
        }
        Options& old = e->options;
        if (options.width.lower || options.width.upper) old.width = options.width;
        if (options.height.lower || options.height.upper) old.height = options.height;
        if (options.aspect) old.aspect = options.aspect;
        if (options.dynamic_height) old.dynamic_height = std::move(options.dynamic_height);
        if (options.dynamic_width) old.dynamic_width = std::move(options.dynamic_width);
        if (options.x_align) old.x_align = options.x_align;
        if (options.y_align) old.y_align = options.y_align;
        old.expand_x = old.expand_x || options.expand_x;
        old.expand_y = old.expand_y || options.expand_y;
        return std::move(*this);
    }

private:
    typename Value::Owned own() { return detail::hold<NodeCache<State, Context>>(std::move(value)); }

    Node couple(Node other, bool over) &&
    {
        typename Value::Coupled c;
        c.element = own();
        c.coupled = other.own();
        c.over = over;
        return Node(std::move(c));
    }

    typename Value::Linear* linear()
    {
        if (auto* r = value.template get<typename Value::Row>()) return r;
        if (auto* c = value.template get<typename Value::Column>()) return c;
        return nullptr;
    }

    const Options* explicit_options() const
    {
        auto* e = value.template get<typename Value::Explicit>();
        return e ? &e->options : nullptr;
    }
    Node bound_width(std::optional<float> lower, std::optional<float> upper) &&
    {
        if (auto* old = explicit_options()) {
            if (!lower) lower = old->width.lower;
            if (!upper) upper = old->width.upper;
        }
        Options o;
        o.width = {lower, upper};
        return std::move(*this).wrap_or_update_explicit(std::move(o));
    }
    Node bound_height(std::optional<float> lower, std::optional<float> upper) &&
    {
        if (auto* old = explicit_options()) {
            if (!lower) lower = old->height.lower;
            if (!upper) upper = old->height.upper;
        }
        Options o;
        o.height = {lower, upper};
        return std::move(*this).wrap_or_update_explicit(std::move(o));
    }
};

}  // namespace layout
