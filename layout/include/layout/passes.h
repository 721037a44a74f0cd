#pragma once

// The passes over a frame's tree: the constraints query (bottom-up, memoised per child), area
// allocation, layout (top-down, stores final areas) and draw.
//
// Index:
//   [AreaList]        the areas a node hands down
//   [can_accommodate]
//   [constraints]     the constraints query on a node and on a memoised child
//   [allocate_area]
//   [layout_axis]     distribution along a row or column
//   [layout]
//   [draw]

#include <layout/constraints.h>
#include <layout/fatal.h>
#include <layout/node.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace layout {

enum class Orientation { Horizontal, Vertical };

// [AreaList] The areas a node hands down, one per child; held inline for up to 16 children so
// that allocation and layout of ordinary containers never touch the heap.
class AreaList {
public:
    AreaList() = default;
    explicit AreaList(Area one) { push_back(one); }

    void reserve(std::size_t count)
    {
        if (count > capacity) heap_.reserve(count);
    }
    void push_back(Area area)
    {
        if (size_ < capacity) {
            new (storage_ + size_ * sizeof(Area)) Area(area);
        } else {
            if (size_ == capacity) heap_.assign(inline_data(), inline_data() + capacity);
            heap_.push_back(area);
        }
        ++size_;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Area& operator[](std::size_t i) const { return size_ > capacity ? heap_[i] : inline_data()[i]; }

private:
    static constexpr std::size_t capacity = 16;
    // Raw storage: zeroing 16 areas on every allocation would cost more than filling them.
    const Area* inline_data() const { return std::launder(reinterpret_cast<const Area*>(storage_)); }

    alignas(Area) unsigned char storage_[capacity * sizeof(Area)];
    std::vector<Area> heap_;
    std::size_t size_ = 0;
};

// [can_accommodate] True when at least one value is non-zero; a NaN counts as zero.
inline bool can_accommodate(std::span<const float> values)
{
    for (float v : values)
        if (v != 0 && v == v) return true;
    return false;
}

namespace detail {
template <class Value>
[[noreturn]] void internal_error(const Value& node, const char* pass)
{
    static constexpr const char* names[] = {"Padding",    "Column",   "Row",     "Stack",    "Group",      "Offset",
                                            "Draw",       "Explicit", "Empty",   "Space",    "AreaReader", "Coupled",
                                            "Visibility", "Custom",   "Dynamic", "Bracketed"};
    fatal(std::string("internal error: ") + names[node.v.index()] + " node reached the " + pass + " pass");
}

// Zeroed floats for layout_axis, without touching the heap for up to 16 children.
class Scratch {
public:
    explicit Scratch(std::size_t size) : size_(size)
    {
        if (size > inline_.size())
            heap_.assign(size, 0.f);
        else
            std::fill_n(inline_.begin(), size, 0.f);
    }
    std::span<float> slice(std::size_t offset, std::size_t count)
    {
        return {(size_ > inline_.size() ? heap_.data() : inline_.data()) + offset, count};
    }

private:
    std::array<float, 48> inline_;
    std::vector<float> heap_;
    std::size_t size_;
};

template <class T, class Value>
inline constexpr bool is_linear = std::is_same_v<T, typename Value::Row> || std::is_same_v<T, typename Value::Column>;

template <class T, class Value>
constexpr Orientation orientation_of()
{
    return std::is_same_v<T, typename Value::Row> ? Orientation::Horizontal : Orientation::Vertical;
}
}  // namespace detail

// The trailing `reach`, when given, is raised to how far the answer depends on the offered area
// (see Reach); the memo of each child uses it to reuse answers for other areas. Only pure subtrees
// are reused that way, so nothing drawn changes, though callbacks may run fewer times.
template <class State, class Context>
std::optional<SizeConstraints> constraints(NodeCache<State, Context>& child, Area offered, State& state,
                                           Context& context, Reach* reach = nullptr);
template <class State, class Context>
std::optional<SizeConstraints> constraints(NodeValue<State, Context>& node, Area offered, State& state,
                                           Context& context, Reach* reach = nullptr);
template <class State, class Context>
AreaList allocate_area(NodeValue<State, Context>& node, Area offered, XAlign default_x, YAlign default_y, State& state,
                       Context& context, Reach* reach = nullptr);
template <class State, class Context>
AreaList layout_axis(std::vector<NodeCache<State, Context>>& children, float spacing, Area offered,
                     Orientation orientation, XAlign x_align, YAlign y_align, State& state, Context& context,
                     Reach* reach = nullptr);

namespace detail {
inline void raise(Reach* reach, Reach to)
{
    if (reach && *reach < to) *reach = to;
}

// [constraints] Memoised (see Memo). The answer is returned in place; it stays valid until the
// child is queried again.
template <class State, class Context>
[[gnu::always_inline]] inline const std::optional<SizeConstraints>&
query(NodeCache<State, Context>& child, Area offered, State& state, Context& context, Reach* reach)
{
    if (child.recall(offered)) {
        raise(reach, child.reach);
        return child.cached;
    }
    Reach found = Reach::Anywhere;
    std::optional<SizeConstraints> answer = constraints(child.kind, offered, state, context, &found);
    child.remember(offered, found, std::move(answer));
    raise(reach, found);
    return child.cached;
}

template <class Padding>
Area padded(const Padding& n, Area offered)
{
    return Area{offered.x + n.leading, offered.y + n.top, larger(0, offered.width - n.leading - n.trailing),
                larger(0, offered.height - n.top - n.bottom)};
}

template <class Offset>
Area shifted(const Offset& n, Area offered)
{
    return Area{offered.x + n.offset_x, offered.y + n.offset_y, offered.width, offered.height};
}

// from_size reads the offered area only through aspect and the dynamic callbacks.
template <class State, class Context>
bool depends_on_area(const NodeConstraints<State, Context>& o)
{
    return o.aspect || o.dynamic_height || o.dynamic_width;
}
}  // namespace detail

template <class State, class Context>
std::optional<SizeConstraints> constraints(NodeCache<State, Context>& child, Area offered, State& state,
                                           Context& context, Reach* reach)
{
    return detail::query(child, offered, state, context, reach);
}

template <class State, class Context>
std::optional<SizeConstraints> constraints(NodeValue<State, Context>& node, Area offered, State& state,
                                           Context& context, Reach* reach)
{
    using Value = NodeValue<State, Context>;
    using Result = std::optional<SizeConstraints>;
    return std::visit(
        [&](auto& n) -> Result {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, typename Value::Group> || std::is_same_v<T, typename Value::Empty>) {
                detail::internal_error(node, "constraints");
            } else if constexpr (std::is_same_v<T, typename Value::Padding>) {
                const Result& e = detail::query(*n.element, detail::padded(n, offered), state, context, reach);
                if (!e) return std::nullopt;
                auto grow = [](std::optional<float> bound, float by) {
                    return bound ? std::optional<float>(*bound + by) : std::nullopt;
                };
                float across = n.leading + n.trailing;
                float down = n.top + n.bottom;
                SizeConstraints c;
                c.width = Constraint::new_(grow(e->width.lower, across), grow(e->width.upper, across));
                c.height = Constraint::new_(grow(e->height.lower, down), grow(e->height.upper, down));
                return c;
            } else if constexpr (detail::is_linear<T, Value>) {
                constexpr Orientation orientation = detail::orientation_of<T, Value>();
                AreaList areas =
                    layout_axis(n.elements, n.spacing, offered, orientation, n.x_align.value_or(XAlign::Center),
                                n.y_align.value_or(YAlign::Center), state, context, reach);
                SizeConstraints total;
                bool any = false;
                std::size_t pairs = std::min(n.elements.size(), areas.size());
                for (std::size_t i = 0; i < pairs; ++i) {
                    const Result& answer = detail::query(n.elements[i], areas[i], state, context, reach);
                    if (!answer) continue;  // adds no spacing either
                    if (!any) {
                        total = *answer;  // the first answer whole, aspect, expansion and alignment included
                        any = true;
                        continue;
                    }
                    Constraint& main = orientation == Orientation::Horizontal ? total.width : total.height;
                    Constraint& cross = orientation == Orientation::Horizontal ? total.height : total.width;
                    const Constraint& answer_main =
                        orientation == Orientation::Horizontal ? answer->width : answer->height;
                    const Constraint& answer_cross =
                        orientation == Orientation::Horizontal ? answer->height : answer->width;
                    main.sum(answer_main, n.spacing);
                    cross.adjacent_priority(answer_cross);
                    total.aspect.reset();
                    total.expand_x = total.expand_y = false;
                    total.x_align.reset();
                    total.y_align.reset();
                }
                if (!any) return std::nullopt;
                return total;
            } else if constexpr (std::is_same_v<T, typename Value::Stack>) {
                AreaList areas = allocate_area(node, offered, XAlign::Center, YAlign::Center, state, context, reach);
                if (n.elements.empty()) return std::nullopt;
                // Every child is asked about the first child's area.
                Result total;
                for (auto& element : n.elements) {
                    const Result& answer = detail::query(element, areas[0], state, context, reach);
                    if (!answer) continue;
                    total = total ? SizeConstraints::combine_adjacent_priority(*total, *answer) : *answer;
                }
                return total;
            } else if constexpr (std::is_same_v<T, typename Value::Offset>) {
                return detail::query(*n.element, detail::shifted(n, offered), state, context, reach);
            } else if constexpr (std::is_same_v<T, typename Value::Coupled>) {
                return detail::query(*n.element, offered, state, context, reach);
            } else if constexpr (std::is_same_v<T, typename Value::Visibility>) {
                if (!n.visible) return std::nullopt;
                return detail::query(*n.element, offered, state, context, reach);
            } else if constexpr (std::is_same_v<T, typename Value::Bracketed>) {
                AreaList areas = allocate_area(node, offered, XAlign::Center, YAlign::Center, state, context, reach);
                // An element that hands down nothing is an empty container, absent for any area.
                return detail::query(*n.element, areas.empty() ? offered : areas[0], state, context, reach);
            } else if constexpr (std::is_same_v<T, typename Value::Explicit>) {
                // Allocation, then the requirement for the allocated area; without callbacks or aspect
                // both resolve the options to the same value, so it is resolved once.
                const bool depends = detail::depends_on_area(n.options);
                if (depends) detail::raise(reach, Reach::Size);
                SizeConstraints own = SizeConstraints::from_size(n.options, offered, state, context);
                const Area area = Area::constrained(offered, own, XAlign::Center, YAlign::Center);
                const Result& e = detail::query(*n.element, area, state, context, reach);
                if (!e) return std::nullopt;
                if (depends) own = SizeConstraints::from_size(n.options, area, state, context);
                return own.combine_explicit_with_child(*e);
            } else if constexpr (std::is_same_v<T, typename Value::Draw> || std::is_same_v<T, typename Value::Space>) {
                return SizeConstraints{};
            } else if constexpr (std::is_same_v<T, typename Value::AreaReader>) {
                // Layout replaces the reader by what it builds, so memos above it must not outlive this answer.
                detail::raise(reach, Reach::Exact);
                return SizeConstraints{};
            } else if constexpr (std::is_same_v<T, typename Value::Custom>) {
                detail::raise(reach, Reach::Exact);
                return n.object->constraints(offered, state, context);
            } else {
                static_assert(std::is_same_v<T, typename Value::Dynamic>);
                // Built once per frame: the builder reads only the state, and the built subtree's own
                // memos answer for each area. After layout, the laid-out subtree answers only if it was
                // this one (pure); one holding an area reader has changed while laid out.
                NodeCache<State, Context>* tree = n.queried.get();
                if (!tree && n.built && n.built->reach != Reach::Exact) tree = n.built.get();
                if (!tree) {
                    n.queried = detail::hold<NodeCache<State, Context>>(std::move(n.builder(state, context).value));
                    tree = n.queried.get();
                }
                return detail::query(*tree, offered, state, context, reach);
            }
        },
        node.v);
}

// [allocate_area] The areas a node hands to its children when offered `offered`.
template <class State, class Context>
AreaList allocate_area(NodeValue<State, Context>& node, Area offered, XAlign default_x, YAlign default_y, State& state,
                       Context& context, Reach* reach)
{
    using Value = NodeValue<State, Context>;
    return std::visit(
        [&](auto& n) -> AreaList {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, typename Value::Group> || std::is_same_v<T, typename Value::Empty>) {
                detail::internal_error(node, "area allocation");
            } else if constexpr (std::is_same_v<T, typename Value::Padding>) {
                return AreaList(detail::padded(n, offered));
            } else if constexpr (detail::is_linear<T, Value>) {
                // Rows and columns ignore the defaults: their own alignments decide.
                return layout_axis(n.elements, n.spacing, offered, detail::orientation_of<T, Value>(),
                                   n.x_align.value_or(XAlign::Center), n.y_align.value_or(YAlign::Center), state,
                                   context, reach);
            } else if constexpr (std::is_same_v<T, typename Value::Stack>) {
                AreaList areas;
                areas.reserve(n.elements.size());
                for (auto& element : n.elements) {
                    SizeConstraints c =
                        constraints(element, offered, state, context, reach).value_or(SizeConstraints{});
                    areas.push_back(Area::constrained(offered, c, n.x_align.value_or(XAlign::Center),
                                                      n.y_align.value_or(YAlign::Center)));
                }
                return areas;
            } else if constexpr (std::is_same_v<T, typename Value::Offset>) {
                return AreaList(detail::shifted(n, offered));
            } else if constexpr (std::is_same_v<T, typename Value::Explicit>) {
                if (detail::depends_on_area(n.options)) detail::raise(reach, Reach::Size);
                SizeConstraints c = SizeConstraints::from_size(n.options, offered, state, context);
                return AreaList(Area::constrained(offered, c, default_x, default_y));
            } else if constexpr (std::is_same_v<T, typename Value::Bracketed>) {
                return allocate_area(n.element->kind, offered, default_x, default_y, state, context, reach);
            } else {
                return AreaList(offered);
            }
        },
        node.v);
}

// [layout_axis] Splits a row's width (or a column's height) among its children.
template <class State, class Context>
AreaList layout_axis(std::vector<NodeCache<State, Context>>& children, float spacing, Area offered,
                     Orientation orientation, XAlign x_align, YAlign y_align, State& state, Context& context,
                     Reach* reach)
{
    const bool horizontal = orientation == Orientation::Horizontal;
    const std::size_t count = children.size();

    // Scratch, one entry per child in child order. The requirements live in the children's memos,
    // which step 1 fills; sizes, shrink and grow share one buffer, on the stack for small containers.
    auto requirement = [&](std::size_t i) -> const std::optional<SizeConstraints>& { return children[i].cached; };
    detail::Scratch scratch(3 * count);
    std::span<float> sizes = scratch.slice(0, count);         // meaningful where a requirement is present
    std::span<float> shrink = scratch.slice(count, count);    // <= 0: how much more it may shrink
    std::span<float> grow = scratch.slice(2 * count, count);  // >= 0: how much more it may grow

    // 1. Ask every child about the whole offered area.
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (detail::query(children[i], offered, state, context, reach)) ++n;

    // 2. Children without a requirement take no share and no gap.
    const float length = horizontal ? offered.width : offered.height;
    const float gaps = n < 2 ? 0.f : static_cast<float>(n - 1);

    // 3. The even share.
    const float share = n == 0 ? 0.f : (length - gaps * spacing) / static_cast<float>(n);

    // 4. Fit each share into its child's bounds; `undistributed` collects what the bounds refused
    //    (positive: surplus) or demanded beyond the share (negative: deficit).
    float undistributed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!requirement(i)) continue;
        const SizeConstraints& r = *requirement(i);
        const Constraint& axis = horizontal ? r.width : r.height;
        std::optional<float> lo = axis.lower;
        std::optional<float> hi = axis.upper;
        if (r.aspect) {
            // The ratio caps the extent at what the cross axis allows.
            hi = horizontal ? *r.aspect * r.height.clamp(offered.height) : r.width.clamp(offered.width) / *r.aspect;
        }
        const bool above_upper = hi && share > *hi;
        const bool below_lower = lo && *lo > share;
        if (below_lower) undistributed += share - *lo;
        if (above_upper) undistributed += share - *hi;
        float size = above_upper ? *hi : below_lower ? *lo : share;
        sizes[i] = size;
        shrink[i] = !lo ? -share : share >= *lo ? *lo - size : 0.f;
        grow[i] = !hi ? 10 * share : *hi >= share ? *hi - size : 0.f;
    }

    // 5. Hand the surplus to those that can grow, or take the deficit from those that can shrink,
    //    in even steps no larger than the tightest remaining room; differences below 0.1 stay.
    for (int iteration = 0; iteration < 6 && std::abs(undistributed) >= 0.1f; ++iteration) {
        const bool surplus = undistributed >= 0;
        std::span<float> room = surplus ? grow : shrink;
        if (!can_accommodate(room)) break;
        std::size_t takers = 0;
        std::optional<float> tightest;
        for (float v : room) {
            if (v != v) fatal("NaN size in layout_axis");
            if (v == 0) continue;
            if (surplus ? v > 0 : v < 0) ++takers;
            if (!tightest || (surplus ? v < *tightest : std::abs(v) < std::abs(*tightest))) tightest = v;
        }
        const float even = undistributed / static_cast<float>(takers);
        const float step = surplus ? smaller(*tightest, even) : larger(*tightest, even);
        for (std::size_t i = 0; i < count; ++i) {
            if (surplus ? room[i] > 0 : room[i] < 0) {
                sizes[i] += step;
                room[i] -= step;
            }
        }
        undistributed -= step * static_cast<float>(takers);
    }

    // 6. Whatever is left (space, or a negative overflow) is distributed by the alignment.
    float cursor = horizontal ? offered.x : offered.y;
    const float lead = undistributed;
    if (horizontal ? x_align == XAlign::Center : y_align == YAlign::Center)
        cursor += lead * 0.5f;
    else if (horizontal ? x_align == XAlign::Trailing : y_align == YAlign::Bottom)
        cursor += lead;

    // 7. Place each child in its slot; the slot, not the constrained area, advances the cursor.
    AreaList areas;
    areas.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool present = requirement(i).has_value();
        const float extent = present ? sizes[i] : (n >= 2 ? 0.f : length);
        const Area slot = horizontal ? Area{cursor, offered.y, extent, offered.height}
                                     : Area{offered.x, cursor, offered.width, extent};
        areas.push_back(Area::constrained(slot, present ? *requirement(i) : SizeConstraints{}, x_align, y_align));
        if (present) cursor = cursor + extent + spacing;  // in this order: float addition is not associative
    }

    // 8.
    return areas;
}

// [layout] Fixes every node's final area top-down. `inherited_x`/`inherited_y` come from the parent.
template <class State, class Context>
void layout(NodeValue<State, Context>& node, Area area, std::optional<XAlign> inherited_x,
            std::optional<YAlign> inherited_y, State& state, Context& context)
{
    using Value = NodeValue<State, Context>;
    const XAlign default_x = inherited_x.value_or(XAlign::Center);
    const YAlign default_y = inherited_y.value_or(YAlign::Center);

    if (auto* reader = node.template get<typename Value::AreaReader>()) {
        Node<State, Context> built = reader->builder(area, state, context);
        node = std::move(built.value);  // releases the reader and its builder
        layout(node, area, std::nullopt, std::nullopt, state, context);
        return;
    }

    std::visit(
        [&](auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, typename Value::Group> || std::is_same_v<T, typename Value::Empty>) {
                detail::internal_error(node, "layout");
            } else if constexpr (std::is_same_v<T, typename Value::Padding> ||
                                 std::is_same_v<T, typename Value::Offset> ||
                                 std::is_same_v<T, typename Value::Explicit>) {
                AreaList areas = allocate_area(node, area, default_x, default_y, state, context);
                layout(n.element->kind, areas[0], std::nullopt, std::nullopt, state, context);
            } else if constexpr (std::is_same_v<T, typename Value::Visibility>) {
                layout(n.element->kind, area, std::nullopt, std::nullopt, state, context);
            } else if constexpr (detail::is_linear<T, Value>) {
                AreaList areas =
                    layout_axis(n.elements, n.spacing, area, detail::orientation_of<T, Value>(),
                                n.x_align.value_or(XAlign::Center), n.y_align.value_or(YAlign::Center), state, context);
                std::size_t pairs = std::min(n.elements.size(), areas.size());
                for (std::size_t i = 0; i < pairs; ++i)
                    layout(n.elements[i].kind, areas[i], n.x_align, n.y_align, state, context);
            } else if constexpr (std::is_same_v<T, typename Value::Stack>) {
                AreaList areas = allocate_area(node, area, default_x, default_y, state, context);
                for (std::size_t i = 0; i < n.elements.size(); ++i)
                    layout(n.elements[i].kind, areas[i], std::nullopt, std::nullopt, state, context);
            } else if constexpr (std::is_same_v<T, typename Value::Draw>) {
                n.area = Area{area.x, area.y, larger(0, area.width), larger(0, area.height)};
            } else if constexpr (std::is_same_v<T, typename Value::Space>) {
            } else if constexpr (std::is_same_v<T, typename Value::Coupled>) {
                layout(n.element->kind, area, std::nullopt, std::nullopt, state, context);
                SizeConstraints c = constraints(*n.element, area, state, context).value_or(SizeConstraints{});
                layout(n.coupled->kind, Area::constrained(area, c, default_x, default_y), std::nullopt, std::nullopt,
                       state, context);
            } else if constexpr (std::is_same_v<T, typename Value::Custom>) {
                n.object->layout(area, inherited_x, inherited_y, state, context);
            } else if constexpr (std::is_same_v<T, typename Value::Dynamic>) {
                // The node laid out here is the one drawn. What the queries built is that node already
                // when it is pure; one holding an area reader or custom node is built afresh, as the
                // queries have asked it things that its layout is not to inherit.
                if (n.queried && n.queried->reach != Reach::Exact)
                    n.built = std::move(n.queried);
                else
                    n.built = detail::hold<NodeCache<State, Context>>(std::move(n.builder(state, context).value));
                layout(n.built->kind, area, inherited_x, inherited_y, state, context);
            } else if constexpr (std::is_same_v<T, typename Value::Bracketed>) {
                // The element's allocation is made (and its callbacks run) even though the element
                // is laid out in the whole area.
                allocate_area(n.element->kind, area, default_x, default_y, state, context);
                n.area = area;
                layout(n.element->kind, area, inherited_x, inherited_y, state, context);
            } else {
                static_assert(std::is_same_v<T, typename Value::AreaReader>);
            }
        },
        node.v);
}

template <class State, class Context>
void layout(NodeCache<State, Context>& child, Area area, std::optional<XAlign> inherited_x,
            std::optional<YAlign> inherited_y, State& state, Context& context)
{
    layout(child.kind, area, inherited_x, inherited_y, state, context);
}

// [draw] Hidden subtrees are still walked: drawable objects see `visible` false, callbacks are skipped.
template <class State, class Context>
void draw(NodeValue<State, Context>& node, State& state, Context& context, bool visible)
{
    using Value = NodeValue<State, Context>;
    std::visit(
        [&](auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, typename Value::Group> || std::is_same_v<T, typename Value::Empty> ||
                          std::is_same_v<T, typename Value::AreaReader>) {
                // A reader is always replaced during layout.
                detail::internal_error(node, "draw");
            } else if constexpr (std::is_same_v<T, typename Value::Padding> ||
                                 std::is_same_v<T, typename Value::Offset> ||
                                 std::is_same_v<T, typename Value::Explicit>) {
                draw(n.element->kind, state, context, visible);
            } else if constexpr (detail::is_linear<T, Value>) {
                for (auto it = n.elements.rbegin(); it != n.elements.rend(); ++it)
                    draw(it->kind, state, context, visible);
            } else if constexpr (std::is_same_v<T, typename Value::Stack>) {
                for (auto& element : n.elements) draw(element.kind, state, context, visible);
            } else if constexpr (std::is_same_v<T, typename Value::Draw>) {
                if (!(n.area.width >= 0 && n.area.height >= 0)) return;
                if (auto* object = std::get_if<typename SomeDrawable<State, Context>::Object>(&n.drawable.value)) {
                    (*object)->draw(n.area, state, context, visible);
                } else if (visible) {
                    std::get<typename SomeDrawable<State, Context>::Callback>(n.drawable.value)(n.area, state, context);
                }
            } else if constexpr (std::is_same_v<T, typename Value::Space>) {
            } else if constexpr (std::is_same_v<T, typename Value::Coupled>) {
                NodeValue<State, Context>& first = n.over ? n.element->kind : n.coupled->kind;
                NodeValue<State, Context>& second = n.over ? n.coupled->kind : n.element->kind;
                draw(first, state, context, visible);
                draw(second, state, context, visible);
            } else if constexpr (std::is_same_v<T, typename Value::Visibility>) {
                draw(n.element->kind, state, context, visible && n.visible);
            } else if constexpr (std::is_same_v<T, typename Value::Custom>) {
                n.object->draw(state, context, visible);
            } else if constexpr (std::is_same_v<T, typename Value::Dynamic>) {
                if (!n.built) fatal("a Dynamic node was drawn before it was laid out");
                draw(n.built->kind, state, context, visible);
            } else {
                static_assert(std::is_same_v<T, typename Value::Bracketed>);
                if (n.area && n.before) n.before(*n.area, state, context);
                draw(n.element->kind, state, context, visible);
                if (n.after) n.after(state, context);
            }
        },
        node.v);
}

template <class State, class Context>
void draw(NodeCache<State, Context>& child, State& state, Context& context, bool visible)
{
    draw(child.kind, state, context, visible);
}

}  // namespace layout
