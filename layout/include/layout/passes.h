#pragma once

// The passes over a frame's tree: the constraints query (bottom-up, memoised per child), area
// allocation, layout (top-down, stores final areas) and draw. Each pass dispatches on the node's
// kind to that kind's block in kinds.h; layout_axis, the distribution along a row or column, is
// here.

#include <layout/constraints.h>
#include <layout/fatal.h>
#include <layout/memo.h>
#include <layout/node.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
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

// The areas a node hands down, one per child; held inline for up to 16 children so that
// allocation and layout of ordinary containers never touch the heap.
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

// A row's or column's allocation for one offered area. Only a pure subtree keeps one: its children
// answer that area the same way again, so the same distribution would come out.
struct Allocation {
    Area offered;
    AreaList areas;
    bool valid = false;
};

// True when at least one value is non-zero; a NaN counts as zero.
inline bool can_accommodate(std::span<const float> values)
{
    for (float v : values)
        if (v != 0 && v == v) return true;
    return false;
}

namespace detail {
[[noreturn]] inline void internal_error(const char* kind, const char* pass)
{
    fatal(std::string("internal error: ") + kind + " node reached the " + pass + " pass");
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

inline void raise(Reach* reach, Reach to)
{
    if (reach && *reach < to) *reach = to;
}
}  // namespace detail

// What one node kind does in each pass; kinds.h defines it once per kind, and a kind without it
// does not compile. `node` is the NodeValue holding `n`, for the kinds that replace themselves.
template <class Kind>
struct KindPasses;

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
template <class State, class Context>
void layout(NodeValue<State, Context>& node, Area area, std::optional<XAlign> inherited_x,
            std::optional<YAlign> inherited_y, State& state, Context& context);
template <class State, class Context>
void draw(NodeValue<State, Context>& node, State& state, Context& context, bool visible);

namespace detail {
// A kind's passes, as the dispatch below calls them.
template <class Passes, class Kind, class State, class Context>
concept PassesOf = requires(Kind& n, NodeValue<State, Context>& node, Area a, State& s, Context& context, Reach* r,
                            std::optional<XAlign> ix, std::optional<YAlign> iy)
{
    {
        Passes::name
        } -> std::convertible_to<const char*>;
    {
        Passes::constraints(n, node, a, s, context, r)
        } -> std::same_as<std::optional<SizeConstraints>>;
    {
        Passes::allocate(n, node, a, XAlign::Center, YAlign::Center, s, context, r)
        } -> std::same_as<AreaList>;
    Passes::layout(n, node, a, ix, iy, s, context);
    Passes::draw(n, node, s, context, true);
};

template <class Variant, class State, class Context>
inline constexpr bool every_kind_has_passes = false;
template <class... Kinds, class State, class Context>
inline constexpr bool every_kind_has_passes<std::variant<Kinds...>, State, Context> =
    (PassesOf<KindPasses<Kinds>, Kinds, State, Context> && ...);

template <class State, class Context>
constexpr void check_kinds()
{
    static_assert(every_kind_has_passes<typename NodeValue<State, Context>::Variant, State, Context>,
                  "every node kind needs its KindPasses, with a name and all four passes");
}

// The memoised query (see Memo). The answer is returned in place; it stays valid until the child
// is queried again.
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
    // A sized leaf without callbacks answers again faster than the earlier sizes can be searched.
    const auto* leaf = child.kind.template get<kinds::Explicit<State, Context>>();
    const bool cheap = leaf && leaf->plain_element && !leaf->options.dynamic_height && !leaf->options.dynamic_width;
    child.remember(offered, found, std::move(answer), !cheap);
    raise(reach, found);
    return child.cached;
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
    detail::check_kinds<State, Context>();
    return std::visit(
        [&](auto& n) {
            return KindPasses<std::decay_t<decltype(n)>>::constraints(n, node, offered, state, context, reach);
        },
        node.v);
}

// The areas a node hands to its children when offered `offered`.
template <class State, class Context>
AreaList allocate_area(NodeValue<State, Context>& node, Area offered, XAlign default_x, YAlign default_y, State& state,
                       Context& context, Reach* reach)
{
    return std::visit(
        [&](auto& n) {
            return KindPasses<std::decay_t<decltype(n)>>::allocate(n, node, offered, default_x, default_y, state,
                                                                   context, reach);
        },
        node.v);
}

// Fixes every node's final area top-down. `inherited_x`/`inherited_y` come from the parent.
template <class State, class Context>
void layout(NodeValue<State, Context>& node, Area area, std::optional<XAlign> inherited_x,
            std::optional<YAlign> inherited_y, State& state, Context& context)
{
    std::visit(
        [&](auto& n) {
            KindPasses<std::decay_t<decltype(n)>>::layout(n, node, area, inherited_x, inherited_y, state, context);
        },
        node.v);
}

template <class State, class Context>
void layout(NodeCache<State, Context>& child, Area area, std::optional<XAlign> inherited_x,
            std::optional<YAlign> inherited_y, State& state, Context& context)
{
    layout(child.kind, area, inherited_x, inherited_y, state, context);
}

// Hidden subtrees are still walked: drawable objects see `visible` false, callbacks are skipped.
template <class State, class Context>
void draw(NodeValue<State, Context>& node, State& state, Context& context, bool visible)
{
    std::visit([&](auto& n) { KindPasses<std::decay_t<decltype(n)>>::draw(n, node, state, context, visible); }, node.v);
}

template <class State, class Context>
void draw(NodeCache<State, Context>& child, State& state, Context& context, bool visible)
{
    draw(child.kind, state, context, visible);
}

// Splits a row's width (or a column's height) among its children.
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

    // 2. The even share; children without a requirement take no share and no gap.
    const float length = horizontal ? offered.width : offered.height;
    const float gaps = n < 2 ? 0.f : static_cast<float>(n - 1);
    const float share = n == 0 ? 0.f : (length - gaps * spacing) / static_cast<float>(n);

    // 3. Fit each share into its child's bounds; `undistributed` collects what the bounds refused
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

    // 4. Hand the surplus to those that can grow, or take the deficit from those that can shrink,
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

    // 5. Whatever is left (space, or a negative overflow) is distributed by the alignment.
    float cursor = horizontal ? offered.x : offered.y;
    const float lead = undistributed;
    if (horizontal ? x_align == XAlign::Center : y_align == YAlign::Center)
        cursor += lead * 0.5f;
    else if (horizontal ? x_align == XAlign::Trailing : y_align == YAlign::Bottom)
        cursor += lead;

    // 6. Place each child in its slot; the slot, not the constrained area, advances the cursor.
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

    return areas;
}

}  // namespace layout

#include <layout/kinds.h>
