/*
 * Turns a tree of layout nodes into final rectangles and draw calls, with one specialisation of
 * KindPasses per kind. Requirements travel up: a wrapper or container asks its children through
 * detail::query about the rectangles it would give them, handing on the same reach pointer.
 * Rectangles then travel down through layout, which passes no reach because it reports no answer.
 * What layout leaves in the nodes (the areas in Draw and Bracketed, the subtree held by Dynamic,
 * the node that replaces an AreaReader) is what draw uses, so layout has to run before draw. Rows,
 * columns and Dynamic can also carry work done for a query over into layout.
 */
#pragma once

// What each node kind does in each pass, one block per kind: its constraints (the requirement it
// reports when offered an area), its allocation (the areas it hands its children), its layout
// (final areas, top-down) and its draw. passes.h dispatches here and checks that every kind of
// NodeValue has its block.
//
// In each block `n` is the kind's payload and `node` the NodeValue holding it; `reach` is raised
// to how far the answer depends on the offered area (see Reach).

#include <layout/passes.h>

namespace layout {

namespace detail {
template <class Padding>
Area padded(const Padding& n, Area offered)
{
    // The extents stop at zero: an offered width of 10 with 8 leading and 8 trailing gives 0, not
    // -6, while x still moves by 8. As larger ignores a NaN operand, a NaN extent becomes 0 as
    // well.
    return Area{offered.x + n.leading, offered.y + n.top, larger(0, offered.width - n.leading - n.trailing),
                larger(0, offered.height - n.top - n.bottom)};
}

template <class Offset>
Area shifted(const Offset& n, Area offered)
{
    // The size is untouched and nothing is clipped, so the child may reach outside the area its
    // parent was offered.
    return Area{offered.x + n.offset_x, offered.y + n.offset_y, offered.width, offered.height};
}

// from_size reads the offered area only through aspect and the dynamic callbacks.
template <class State, class Context>
bool depends_on_area(const NodeConstraints<State, Context>& o)
{
    // Fixed bounds resolve to the same value for any area. Explicit uses this test both to raise
    // its reach and to decide whether a second resolution is needed, so an option that makes
    // from_size read the area has to be listed here too.
    return o.aspect || o.dynamic_height || o.dynamic_width;
}

// Kinds that are never laid out: containers splice groups and drop empty nodes, so reaching a pass
// means one was placed directly inside a wrapper or at the root.
template <class Kind, class State, class Context>
struct Unplaceable {
    // None of these bodies returns a value, so they count on internal_error not coming back. They
    // name KindPasses<Kind> only inside the bodies, which are instantiated on use; that lets
    // KindPasses<Kind> itself inherit from this struct and define its name afterwards.
    static std::optional<SizeConstraints> constraints(Kind&, NodeValue<State, Context>&, Area, State&, Context&, Reach*)
    {
        internal_error(KindPasses<Kind>::name, "constraints");
    }
    static AreaList allocate(Kind&, NodeValue<State, Context>&, Area, XAlign, YAlign, State&, Context&, Reach*)
    {
        internal_error(KindPasses<Kind>::name, "area allocation");
    }
    static void layout(Kind&, NodeValue<State, Context>&, Area, std::optional<XAlign>, std::optional<YAlign>, State&,
                       Context&)
    {
        internal_error(KindPasses<Kind>::name, "layout");
    }
    static void draw(Kind&, NodeValue<State, Context>&, State&, Context&, bool)
    {
        internal_error(KindPasses<Kind>::name, "draw");
    }
};

// Rows and columns: the same passes along their own axis.
template <class Kind, class State, class Context, Orientation orientation>
struct LinearPasses {
    static std::optional<SizeConstraints> constraints(Kind& n, NodeValue<State, Context>& node, Area offered,
                                                      State& state, Context& context, Reach* reach)
    {
        // Space is shared out first, and each child is then asked again about its own share rather
        // than the whole area, since an answer such as a height derived from a width depends on
        // the share it gets.
        AreaList areas = allocate(n, node, offered, XAlign::Center, YAlign::Center, state, context, reach);
        SizeConstraints total;
        bool any = false;
        // Children and areas are matched by position, and stopping at the shorter of the two keeps
        // both indexes in range.
        std::size_t pairs = std::min(n.elements.size(), areas.size());
        for (std::size_t i = 0; i < pairs; ++i) {
            const std::optional<SizeConstraints>& answer = query(n.elements[i], areas[i], state, context, reach);
            if (!answer) continue;  // adds no spacing either
            if (!any) {
                total = *answer;  // the first answer whole, aspect, expansion and alignment included
                any = true;
                continue;
            }
            Constraint& main = orientation == Orientation::Horizontal ? total.width : total.height;
            Constraint& cross = orientation == Orientation::Horizontal ? total.height : total.width;
            const Constraint& answer_main = orientation == Orientation::Horizontal ? answer->width : answer->height;
            const Constraint& answer_cross = orientation == Orientation::Horizontal ? answer->height : answer->width;
            // Spacing is added once per further answer: lower bounds of 10, 20 and 30 with spacing
            // 5 become 35 and then 70. A missing lower bound counts as 0 when the other side has
            // one, while a single missing upper bound leaves the total unbounded.
            main.sum(answer_main, n.spacing);
            // Across the axis the children share one extent, so the largest bounds count: 10 to 40
            // beside 20 to 30 gives 20 to 40.
            cross.adjacent_priority(answer_cross);
            // A ratio, expansion or alignment taken from the first child does not describe several
            // children together. With a single answer this point is not reached, so a row with one
            // answering child reports exactly what that child does.
            total.aspect.reset();
            total.expand_x = total.expand_y = false;
            total.x_align.reset();
            total.y_align.reset();
        }
        // Tested only after the loop, because the queries in it may raise the reach further, and
        // because the areas are moved away here. An Exact answer must not be reused, so its areas
        // are not kept for layout either.
        if (reach && *reach != Reach::Exact) keep(n, offered, std::move(areas));
        if (!any) return std::nullopt;
        return total;
    }
    // The defaults are ignored: a row's or column's own alignments decide.
    static AreaList allocate(Kind& n, NodeValue<State, Context>&, Area offered, XAlign, YAlign, State& state,
                             Context& context, Reach* reach)
    {
        // The reach is passed on because the split itself may rest on the children's answers;
        // alignments left unset fall back to the centre.
        return layout_axis(n.elements, n.spacing, offered, orientation, n.x_align.value_or(XAlign::Center),
                           n.y_align.value_or(YAlign::Center), state, context, reach);
    }
    static void layout(Kind& n, NodeValue<State, Context>& node, Area area, std::optional<XAlign>,
                       std::optional<YAlign>, State& state, Context& context)
    {
        AreaList areas;
        // The kept split is used only when the final area equals, in all four fields, the one it
        // was made for. A query for another area in between has replaced it, and then the split is
        // made anew.
        if (n.allocation && n.allocation->valid && n.allocation->offered == area) {
            areas = std::move(n.allocation->areas);
            // The list has just been moved out, so the entry has to be marked as spent; otherwise
            // a second layout in the same area would take a moved-from list.
            n.allocation->valid = false;
        } else {
            areas = allocate(n, node, area, XAlign::Center, YAlign::Center, state, context, nullptr);
        }
        std::size_t pairs = std::min(n.elements.size(), areas.size());
        // The alignments go down as optionals, not yet defaulted. An Explicit child uses them when
        // it has none of its own and centres itself when they are unset too.
        for (std::size_t i = 0; i < pairs; ++i)
            layout::layout(n.elements[i].kind, areas[i], n.x_align, n.y_align, state, context);
    }
    // The last child first.
    static void draw(Kind& n, NodeValue<State, Context>&, State& state, Context& context, bool visible)
    {
        // Where children overlap, the first one is therefore painted last and ends up on top, the
        // opposite of a Stack.
        for (auto it = n.elements.rbegin(); it != n.elements.rend(); ++it)
            layout::draw(it->kind, state, context, visible);
    }

private:
    static void keep(Kind& n, Area offered, AreaList&& areas)
    {
        // The holder is created on the first call and then reused. It has room for one split, so
        // the area queried last is the one that layout can pick up.
        if (!n.allocation) n.allocation = hold<Allocation>();
        n.allocation->offered = offered;
        n.allocation->areas = std::move(areas);
        n.allocation->valid = true;
    }
};
}  // namespace detail

template <class State, class Context>
struct KindPasses<kinds::Padding<State, Context>> {
    using Kind = kinds::Padding<State, Context>;
    static constexpr const char* name = "Padding";

    static std::optional<SizeConstraints> constraints(Kind& n, NodeValue<State, Context>&, Area offered, State& state,
                                                      Context& context, Reach* reach)
    {
        // The child is asked about the same reduced rectangle that layout will give it, so its
        // answer fits the space it really gets.
        const std::optional<SizeConstraints>& e =
            detail::query(*n.element, detail::padded(n, offered), state, context, reach);
        if (!e) return std::nullopt;
        // An absent bound stays absent. Treating it as 0 plus the padding would turn an unlimited
        // child into one limited to the width of its padding.
        auto grow = [](std::optional<float> bound, float by) {
            return bound ? std::optional<float>(*bound + by) : std::nullopt;
        };
        float across = n.leading + n.trailing;
        float down = n.top + n.bottom;
        // Starting from an empty requirement leaves out the child's aspect, expansion and
        // alignment. The ratio, for one, holds for the child alone and not for the child with its
        // padding.
        SizeConstraints c;
        // With 4 leading and 6 trailing, a child width of 20 to 50 is reported as 30 to 60. new_
        // stops the program if the resulting bounds are crossed or, when both are set, one is NaN.
        c.width = Constraint::new_(grow(e->width.lower, across), grow(e->width.upper, across));
        c.height = Constraint::new_(grow(e->height.lower, down), grow(e->height.upper, down));
        return c;
    }
    static AreaList allocate(Kind& n, NodeValue<State, Context>&, Area offered, XAlign, YAlign, State&, Context&,
                             Reach*)
    {
        return AreaList(detail::padded(n, offered));
    }
    static void layout(Kind& n, NodeValue<State, Context>&, Area area, std::optional<XAlign>, std::optional<YAlign>,
                       State& state, Context& context)
    {
        // Alignments inherited from above end here; the child is placed inside the padding by its
        // own alignment or by the centre default.
        layout::layout(n.element->kind, detail::padded(n, area), std::nullopt, std::nullopt, state, context);
    }
    static void draw(Kind& n, NodeValue<State, Context>&, State& state, Context& context, bool visible)
    {
        layout::draw(n.element->kind, state, context, visible);
    }
};

// Vertical makes height the main axis: heights are summed with the spacing between them, and
// widths are merged to the largest bounds.
template <class State, class Context>
struct KindPasses<kinds::Column<State, Context>>
    : detail::LinearPasses<kinds::Column<State, Context>, State, Context, Orientation::Vertical> {
    static constexpr const char* name = "Column";
};

// The mirror image of Column: widths are summed with the spacing between them, and heights are
// merged.
template <class State, class Context>
struct KindPasses<kinds::Row<State, Context>>
    : detail::LinearPasses<kinds::Row<State, Context>, State, Context, Orientation::Horizontal> {
    static constexpr const char* name = "Row";
};

// Children lie on top of each other: each is sized and aligned on its own within the same offered
// area, and none takes space from another.
template <class State, class Context>
struct KindPasses<kinds::Stack<State, Context>> {
    using Kind = kinds::Stack<State, Context>;
    static constexpr const char* name = "Stack";

    // Every child is asked about the first child's area.
    static std::optional<SizeConstraints> constraints(Kind& n, NodeValue<State, Context>& node, Area offered,
                                                      State& state, Context& context, Reach* reach)
    {
        AreaList areas = allocate(n, node, offered, XAlign::Center, YAlign::Center, state, context, reach);
        // Has to come before areas[0] is read, as a stack without children has an empty list. An
        // absent answer also makes a surrounding row or column leave the stack out.
        if (n.elements.empty()) return std::nullopt;
        std::optional<SizeConstraints> total;
        for (auto& element : n.elements) {
            const std::optional<SizeConstraints>& answer = detail::query(element, areas[0], state, context, reach);
            if (!answer) continue;
            // A lone answer is passed on whole, but from the second one on only the merged bounds
            // remain: widths of 10 to 40 and of at least 20 without an upper limit give at least
            // 20, unlimited.
            total = total ? SizeConstraints::combine_adjacent_priority(*total, *answer) : *answer;
        }
        return total;
    }
    static AreaList allocate(Kind& n, NodeValue<State, Context>&, Area offered, XAlign, YAlign, State& state,
                             Context& context, Reach* reach)
    {
        AreaList areas;
        areas.reserve(n.elements.size());
        for (auto& element : n.elements) {
            // A child that reports nothing still gets an entry, here the whole offered area,
            // because layout and constraints rely on there being one area per child in the same
            // order.
            SizeConstraints c =
                layout::constraints(element, offered, state, context, reach).value_or(SizeConstraints{});
            // A child's own alignment comes before the stack's, which in turn comes before the
            // centre.
            areas.push_back(
                Area::constrained(offered, c, n.x_align.value_or(XAlign::Center), n.y_align.value_or(YAlign::Center)));
        }
        return areas;
    }
    static void layout(Kind& n, NodeValue<State, Context>& node, Area area, std::optional<XAlign>,
                       std::optional<YAlign>, State& state, Context& context)
    {
        AreaList areas = allocate(n, node, area, XAlign::Center, YAlign::Center, state, context, nullptr);
        for (std::size_t i = 0; i < n.elements.size(); ++i)
            layout::layout(n.elements[i].kind, areas[i], std::nullopt, std::nullopt, state, context);
    }
    // The first child first.
    static void draw(Kind& n, NodeValue<State, Context>&, State& state, Context& context, bool visible)
    {
        // Later children are painted over earlier ones.
        for (auto& element : n.elements) layout::draw(element.kind, state, context, visible);
    }
};

template <class State, class Context>
struct KindPasses<kinds::Group<State, Context>> : detail::Unplaceable<kinds::Group<State, Context>, State, Context> {
    static constexpr const char* name = "Group";
};

template <class State, class Context>
struct KindPasses<kinds::Offset<State, Context>> {
    using Kind = kinds::Offset<State, Context>;
    static constexpr const char* name = "Offset";

    static std::optional<SizeConstraints> constraints(Kind& n, NodeValue<State, Context>&, Area offered, State& state,
                                                      Context& context, Reach* reach)
    {
        // The child's requirement goes up unchanged, offset not included. The parent therefore
        // reserves the space the child would need without the shift, and moving the child does not
        // move its siblings.
        return detail::query(*n.element, detail::shifted(n, offered), state, context, reach);
    }
    static AreaList allocate(Kind& n, NodeValue<State, Context>&, Area offered, XAlign, YAlign, State&, Context&,
                             Reach*)
    {
        return AreaList(detail::shifted(n, offered));
    }
    static void layout(Kind& n, NodeValue<State, Context>&, Area area, std::optional<XAlign>, std::optional<YAlign>,
                       State& state, Context& context)
    {
        layout::layout(n.element->kind, detail::shifted(n, area), std::nullopt, std::nullopt, state, context);
    }
    static void draw(Kind& n, NodeValue<State, Context>&, State& state, Context& context, bool visible)
    {
        layout::draw(n.element->kind, state, context, visible);
    }
};

template <class State, class Context>
struct KindPasses<kinds::Draw<State, Context>> {
    using Kind = kinds::Draw<State, Context>;
    static constexpr const char* name = "Draw";

    static std::optional<SizeConstraints> constraints(Kind&, NodeValue<State, Context>&, Area, State&, Context&, Reach*)
    {
        // An unbounded requirement, not an absent one: the node fills what it is offered. With
        // nullopt a row or column would leave it out.
        return SizeConstraints{};
    }
    static AreaList allocate(Kind&, NodeValue<State, Context>&, Area offered, XAlign, YAlign, State&, Context&, Reach*)
    {
        return AreaList(offered);
    }
    static void layout(Kind& n, NodeValue<State, Context>&, Area area, std::optional<XAlign>, std::optional<YAlign>,
                       State&, Context&)
    {
        // Negative and NaN extents become 0 before the area is stored for draw; the position is
        // kept as it is.
        n.area = Area{area.x, area.y, larger(0, area.width), larger(0, area.height)};
    }
    static void draw(Kind& n, NodeValue<State, Context>&, State& state, Context& context, bool visible)
    {
        // Written as a negated comparison so that NaN is turned away along with negative extents.
        // An area of size zero passes and is still drawn.
        if (!(n.area.width >= 0 && n.area.height >= 0)) return;
        // An object is called even when hidden and is told so, which lets it react to that; a
        // plain callback has no such argument and is simply not called.
        if (auto* object = std::get_if<typename SomeDrawable<State, Context>::Object>(&n.drawable.value)) {
            (*object)->draw(n.area, state, context, visible);
        } else if (visible) {
            std::get<typename SomeDrawable<State, Context>::Callback>(n.drawable.value)(n.area, state, context);
        }
    }
};

template <class State, class Context>
struct KindPasses<kinds::Explicit<State, Context>> {
    using Kind = kinds::Explicit<State, Context>;
    static constexpr const char* name = "Explicit";

    // Allocation, then the requirement for the allocated area; without callbacks or aspect both
    // resolve the options to the same value, so it is resolved once.
    static std::optional<SizeConstraints> constraints(Kind& n, NodeValue<State, Context>&, Area offered, State& state,
                                                      Context& context, Reach* reach)
    {
        const bool depends = detail::depends_on_area(n.options);
        // Raised before the plain-element return below, so that both paths report that this answer
        // depends on the size offered.
        if (depends) detail::raise(reach, Reach::Size);
        SizeConstraints own = SizeConstraints::from_size(n.options, offered, state, context);
        // An offered width of 300 at x 0 with both bounds at 100 gives a width of 100 at x 100.
        // The child is asked about this area, not about the offered one.
        const Area area = Area::constrained(offered, own, XAlign::Center, YAlign::Center);
        // The default answer of a plain element leaves `own` as it is but for the upper bounds
        // that expansion drops.
        if (n.plain_element) {
            // The second resolution can differ. With an upper width of 100 and a dynamic height of
            // half the width, an offered width of 300 first gives a height of 150; the allocated
            // area is only 100 wide, so the reported height becomes 50.
            if (depends) own = SizeConstraints::from_size(n.options, area, state, context);
            // Mirrors what combine_axis does for an expanding axis, as this path skips that step.
            // The bound must stay until from_size has used it for clamping.
            if (own.expand_x) own.width.upper.reset();
            if (own.expand_y) own.height.upper.reset();
            return own;
        }
        const std::optional<SizeConstraints>& e = detail::query(*n.element, area, state, context, reach);
        // An absent child makes the whole node absent, even where the node has fixed bounds of its
        // own.
        if (!e) return std::nullopt;
        if (depends) own = SizeConstraints::from_size(n.options, area, state, context);
        // The node's own bounds win on each side. With only an upper width of 60 set here, a child
        // asking for 20 to 80 yields 20 to 60, and a child minimum of 70 is lowered to 60.
        return own.combine_explicit_with_child(*e);
    }
    // Placed by the defaults, which in layout are the alignments inherited from the parent.
    static AreaList allocate(Kind& n, NodeValue<State, Context>&, Area offered, XAlign default_x, YAlign default_y,
                             State& state, Context& context, Reach* reach)
    {
        if (detail::depends_on_area(n.options)) detail::raise(reach, Reach::Size);
        SizeConstraints c = SizeConstraints::from_size(n.options, offered, state, context);
        // The list holds exactly one area, which is why layout can read areas[0] without a check.
        return AreaList(Area::constrained(offered, c, default_x, default_y));
    }
    static void layout(Kind& n, NodeValue<State, Context>& node, Area area, std::optional<XAlign> inherited_x,
                       std::optional<YAlign> inherited_y, State& state, Context& context)
    {
        AreaList areas = allocate(n, node, area, inherited_x.value_or(XAlign::Center),
                                  inherited_y.value_or(YAlign::Center), state, context, nullptr);
        // The inherited alignments were used up in placing this node, so they do not reach the
        // child.
        layout::layout(n.element->kind, areas[0], std::nullopt, std::nullopt, state, context);
    }
    static void draw(Kind& n, NodeValue<State, Context>&, State& state, Context& context, bool visible)
    {
        layout::draw(n.element->kind, state, context, visible);
    }
};

template <class State, class Context>
struct KindPasses<kinds::Empty<State, Context>> : detail::Unplaceable<kinds::Empty<State, Context>, State, Context> {
    static constexpr const char* name = "Empty";
};

// Takes space, draws nothing.
template <class State, class Context>
struct KindPasses<kinds::Space<State, Context>> {
    using Kind = kinds::Space<State, Context>;
    static constexpr const char* name = "Space";

    static std::optional<SizeConstraints> constraints(Kind&, NodeValue<State, Context>&, Area, State&, Context&, Reach*)
    {
        // Present but without bounds, so a row or column counts it as a child, spacing included,
        // and it has no minimum size of its own.
        return SizeConstraints{};
    }
    static AreaList allocate(Kind&, NodeValue<State, Context>&, Area offered, XAlign, YAlign, State&, Context&, Reach*)
    {
        return AreaList(offered);
    }
    static void layout(Kind&, NodeValue<State, Context>&, Area, std::optional<XAlign>, std::optional<YAlign>, State&,
                       Context&)
    {
    }
    static void draw(Kind&, NodeValue<State, Context>&, State&, Context&, bool) {}
};

template <class State, class Context>
struct KindPasses<kinds::AreaReader<State, Context>> {
    using Kind = kinds::AreaReader<State, Context>;
    static constexpr const char* name = "AreaReader";

    // Layout replaces the reader by what it builds, so memos above it must not outlive this answer.
    static std::optional<SizeConstraints> constraints(Kind&, NodeValue<State, Context>&, Area, State&, Context&,
                                                      Reach* reach)
    {
        // The content does not exist yet, so the answer is the unbounded default whatever the
        // builder will return. Raising the reach to Exact also keeps a row or column above from
        // storing its split for layout.
        detail::raise(reach, Reach::Exact);
        return SizeConstraints{};
    }
    static AreaList allocate(Kind&, NodeValue<State, Context>&, Area offered, XAlign, YAlign, State&, Context&, Reach*)
    {
        return AreaList(offered);
    }
    // The node becomes what the builder returns for its area; `n` is gone after the assignment.
    static void layout(Kind& n, NodeValue<State, Context>& node, Area area, std::optional<XAlign>,
                       std::optional<YAlign>, State& state, Context& context)
    {
        // The result is held in a local first, because the assignment below destroys the payload
        // that n refers to, along with the builder.
        Node<State, Context> built = n.builder(area, state, context);
        node = std::move(built.value);  // releases the reader and its builder
        // Dispatches again on the new kind held by node, so a builder that returns another area
        // reader is resolved in turn. From here on only node and the parameters passed by value
        // may be used, not n.
        layout::layout(node, area, std::nullopt, std::nullopt, state, context);
    }
    // Always replaced during layout.
    static void draw(Kind&, NodeValue<State, Context>&, State&, Context&, bool)
    {
        detail::internal_error(name, "draw");
    }
};

template <class State, class Context>
struct KindPasses<kinds::Coupled<State, Context>> {
    using Kind = kinds::Coupled<State, Context>;
    static constexpr const char* name = "Coupled";

    // The coupled node does not count.
    static std::optional<SizeConstraints> constraints(Kind& n, NodeValue<State, Context>&, Area offered, State& state,
                                                      Context& context, Reach* reach)
    {
        // Only the element decides how much space the pair asks for; the coupled node cannot push
        // siblings apart.
        return detail::query(*n.element, offered, state, context, reach);
    }
    static AreaList allocate(Kind&, NodeValue<State, Context>&, Area offered, XAlign, YAlign, State&, Context&, Reach*)
    {
        return AreaList(offered);
    }
    // The coupled node takes the area the element's requirement gives it.
    static void layout(Kind& n, NodeValue<State, Context>&, Area area, std::optional<XAlign> inherited_x,
                       std::optional<YAlign> inherited_y, State& state, Context& context)
    {
        // The element is laid out before it is asked for its requirement. If it is an area reader,
        // it has by then been replaced by what it built, so the order decides which node gives the
        // answer.
        layout::layout(n.element->kind, area, std::nullopt, std::nullopt, state, context);
        SizeConstraints c = layout::constraints(*n.element, area, state, context).value_or(SizeConstraints{});
        // An element fixed at 40 by 20 in a 100 by 100 area at the origin gives the coupled node x
        // 30, y 40 and that same size when centred. Without a requirement the coupled node gets
        // the whole area.
        layout::layout(
            n.coupled->kind,
            Area::constrained(area, c, inherited_x.value_or(XAlign::Center), inherited_y.value_or(YAlign::Center)),
            std::nullopt, std::nullopt, state, context);
    }
    static void draw(Kind& n, NodeValue<State, Context>&, State& state, Context& context, bool visible)
    {
        // What is drawn second lies on top, so over puts the coupled node above the element and
        // otherwise it goes behind.
        NodeValue<State, Context>& first = n.over ? n.element->kind : n.coupled->kind;
        NodeValue<State, Context>& second = n.over ? n.coupled->kind : n.element->kind;
        layout::draw(first, state, context, visible);
        layout::draw(second, state, context, visible);
    }
};

// A hidden element reports nothing and draws hidden.
template <class State, class Context>
struct KindPasses<kinds::Visibility<State, Context>> {
    using Kind = kinds::Visibility<State, Context>;
    static constexpr const char* name = "Visibility";

    static std::optional<SizeConstraints> constraints(Kind& n, NodeValue<State, Context>&, Area offered, State& state,
                                                      Context& context, Reach* reach)
    {
        // Absence makes a row or column close the gap, spacing included. The element is not
        // queried at all while hidden.
        if (!n.visible) return std::nullopt;
        return detail::query(*n.element, offered, state, context, reach);
    }
    static AreaList allocate(Kind&, NodeValue<State, Context>&, Area offered, XAlign, YAlign, State&, Context&, Reach*)
    {
        return AreaList(offered);
    }
    static void layout(Kind& n, NodeValue<State, Context>&, Area area, std::optional<XAlign>, std::optional<YAlign>,
                       State& state, Context& context)
    {
        // Done for a hidden element too, since draw still descends into it; a Dynamic node below
        // would otherwise stop the program for not having been laid out.
        layout::layout(n.element->kind, area, std::nullopt, std::nullopt, state, context);
    }
    static void draw(Kind& n, NodeValue<State, Context>&, State& state, Context& context, bool visible)
    {
        // Visibility can only be taken away on the way down: a visible node inside a hidden one
        // stays hidden.
        layout::draw(n.element->kind, state, context, visible && n.visible);
    }
};

// The object stands in for the engine in every pass.
template <class State, class Context>
struct KindPasses<kinds::Custom<State, Context>> {
    using Kind = kinds::Custom<State, Context>;
    static constexpr const char* name = "Custom";

    static std::optional<SizeConstraints> constraints(Kind& n, NodeValue<State, Context>&, Area offered, State& state,
                                                      Context& context, Reach* reach)
    {
        // What the object's answer depends on cannot be seen from here, so the most cautious reach
        // is assumed.
        detail::raise(reach, Reach::Exact);
        return n.object->constraints(offered, state, context);
    }
    static AreaList allocate(Kind&, NodeValue<State, Context>&, Area offered, XAlign, YAlign, State&, Context&, Reach*)
    {
        return AreaList(offered);
    }
    static void layout(Kind& n, NodeValue<State, Context>&, Area area, std::optional<XAlign> inherited_x,
                       std::optional<YAlign> inherited_y, State& state, Context& context)
    {
        // The inherited alignments are passed on as optionals, so the object can tell an unset one
        // from an explicit centre.
        n.object->layout(area, inherited_x, inherited_y, state, context);
    }
    static void draw(Kind& n, NodeValue<State, Context>&, State& state, Context& context, bool visible)
    {
        // Called for a hidden node as well; skipping the output is left to the object.
        n.object->draw(state, context, visible);
    }
};

template <class State, class Context>
struct KindPasses<kinds::Dynamic<State, Context>> {
    using Kind = kinds::Dynamic<State, Context>;
    static constexpr const char* name = "Dynamic";

    // Built once per frame: the builder reads only the state, and the built subtree's own memos
    // answer for each area. After layout, the laid-out subtree answers only if it was this one
    // (pure); one holding an area reader has changed while laid out.
    static std::optional<SizeConstraints> constraints(Kind& n, NodeValue<State, Context>&, Area offered, State& state,
                                                      Context& context, Reach* reach)
    {
        // Looked up in order: the tree built for queries, then the laid-out tree if it is pure,
        // and only then the builder. The first query of a frame thus builds, later ones reuse that
        // tree, and after layout has taken it over the pure tree goes on answering from n.built.
        NodeCache<State, Context>* tree = n.queried.get();
        if (!tree && n.built && n.built->reach != Reach::Exact) tree = n.built.get();
        if (!tree) {
            n.queried = detail::hold<NodeCache<State, Context>>(std::move(n.builder(state, context).value));
            tree = n.queried.get();
        }
        return detail::query(*tree, offered, state, context, reach);
    }
    static AreaList allocate(Kind&, NodeValue<State, Context>&, Area offered, XAlign, YAlign, State&, Context&, Reach*)
    {
        return AreaList(offered);
    }
    // The node laid out here is the one drawn. What the queries built is that node already when it
    // is pure; one holding an area reader or custom node is built afresh, as the queries have asked
    // it things that its layout is not to inherit.
    static void layout(Kind& n, NodeValue<State, Context>&, Area area, std::optional<XAlign> inherited_x,
                       std::optional<YAlign> inherited_y, State& state, Context& context)
    {
        // The reach recorded by the queries decides. A pure tree is moved over together with its
        // memos, so the builder runs once. For an Exact tree, or when nothing was queried, the
        // builder runs here, and an existing query tree stays in place to answer further queries.
        if (n.queried && n.queried->reach != Reach::Exact)
            n.built = std::move(n.queried);
        else
            n.built = detail::hold<NodeCache<State, Context>>(std::move(n.builder(state, context).value));
        // The inherited alignments pass straight through, so the built subtree is placed as if it
        // stood here itself.
        layout::layout(n.built->kind, area, inherited_x, inherited_y, state, context);
    }
    static void draw(Kind& n, NodeValue<State, Context>&, State& state, Context& context, bool visible)
    {
        // Only layout fills n.built. A tree made by queries alone has no final areas, so it is not
        // used as a substitute.
        if (!n.built) fatal("a Dynamic node was drawn before it was laid out");
        layout::draw(n.built->kind, state, context, visible);
    }
};

template <class State, class Context>
struct KindPasses<kinds::Bracketed<State, Context>> {
    using Kind = kinds::Bracketed<State, Context>;
    static constexpr const char* name = "Bracketed";

    // An element that hands down nothing is an empty container, absent for any area.
    static std::optional<SizeConstraints> constraints(Kind& n, NodeValue<State, Context>& node, Area offered,
                                                      State& state, Context& context, Reach* reach)
    {
        AreaList areas = allocate(n, node, offered, XAlign::Center, YAlign::Center, state, context, reach);
        // The element is asked about the area it would hand its own child, such as the narrowed
        // one of an Explicit element, rather than the area offered here.
        return detail::query(*n.element, areas.empty() ? offered : areas[0], state, context, reach);
    }
    // The element's own allocation.
    static AreaList allocate(Kind& n, NodeValue<State, Context>&, Area offered, XAlign default_x, YAlign default_y,
                             State& state, Context& context, Reach* reach)
    {
        return allocate_area(n.element->kind, offered, default_x, default_y, state, context, reach);
    }
    // The element's allocation is made (and its callbacks run) even though the element is laid out
    // in the whole area.
    static void layout(Kind& n, NodeValue<State, Context>& node, Area area, std::optional<XAlign> inherited_x,
                       std::optional<YAlign> inherited_y, State& state, Context& context)
    {
        allocate(n, node, area, inherited_x.value_or(XAlign::Center), inherited_y.value_or(YAlign::Center), state,
                 context, nullptr);
        // Stored for the callback that runs before drawing; it is the full area given to this
        // node, not the one the element allocated.
        n.area = area;
        layout::layout(n.element->kind, area, inherited_x, inherited_y, state, context);
    }
    static void draw(Kind& n, NodeValue<State, Context>&, State& state, Context& context, bool visible)
    {
        // Needs the area that layout stores, so it is skipped if there was no layout. Neither
        // callback looks at visible: both also run around a hidden element, and the closing one
        // follows once the element's whole subtree has been drawn.
        if (n.area && n.before) n.before(*n.area, state, context);
        layout::draw(n.element->kind, state, context, visible);
        if (n.after) n.after(state, context);
    }
};

}  // namespace layout
