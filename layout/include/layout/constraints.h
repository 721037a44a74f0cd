#pragma once

// Value types for space: the rectangle a node is given, one-axis bounds, what a node reports
// to its parent, and what an application attaches to a node; plus every rule combining them.
//
// `new` and `default` are C++ keywords, so those two operations are spelled `new_` and `default_`.

#include <layout/fatal.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace layout {

// The larger/smaller of two values, ignoring a NaN operand: if exactly one is NaN the other wins.
inline float larger(float a, float b) { return (a > b || b != b) ? a : b; }
inline float smaller(float a, float b) { return (a < b || b != b) ? a : b; }

enum class XAlign : std::uint8_t { Leading = 0, Center = 1, Trailing = 2 };
enum class YAlign : std::uint8_t { Top = 0, Center = 1, Bottom = 2 };

struct SizeConstraints;

struct Area {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    friend bool operator==(const Area&, const Area&) = default;

    // The rectangle a node with requirement `constraints` occupies when offered `offered`;
    // the node's own alignments override the defaults.
    static Area constrained(Area offered, const SizeConstraints& constraints, XAlign default_x, YAlign default_y);
};

struct Constraint {
    std::optional<float> lower;
    std::optional<float> upper;

    friend bool operator==(const Constraint&, const Constraint&) = default;

    [[gnu::always_inline]] static Constraint new_(std::optional<float> lower, std::optional<float> upper)
    {
        Constraint c{lower, upper};
        c.check();
        return c;
    }
    static Constraint none() { return {}; }

    [[gnu::always_inline]] void set_lower(std::optional<float> value)
    {
        if (value && upper && !(*upper >= *value)) reject(*value);
        lower = value;
    }
    [[gnu::always_inline]] void set_upper(std::optional<float> value)
    {
        if (value && lower && !(*value >= *lower)) reject(*value);
        upper = value;
    }

    [[gnu::always_inline]] float clamp(float value) const
    {
        if (lower && upper) {
            if (*lower > *upper) fail_clamp();
            if (value < *lower) return *lower;
            if (value > *upper) return *upper;
            return value;  // NaN stays NaN
        }
        if (lower) return larger(value, *lower);
        if (upper) return smaller(value, *upper);
        return value;
    }
    float clamping(float value) const { return clamp(value); }

    // Siblings sharing one extent: the most demanding minimum, and unbounded as soon as one is.
    static Constraint combine_adjacent_priority(const Constraint& a, const Constraint& b)
    {
        Constraint c = a;
        c.adjacent_priority(b);
        return c;
    }
    // The same in place: accumulating siblings into one constraint copies nothing back and forth.
    void adjacent_priority(const Constraint& b)
    {
        if (lower && b.lower)
            *lower = larger(*lower, *b.lower);
        else if (!lower)
            lower = b.lower;
        if (upper && b.upper)
            *upper = larger(*upper, *b.upper);
        else
            upper.reset();
        check();
    }

    // Siblings laid end to end, `spacing` apart.
    static Constraint combine_sum(const Constraint& a, const Constraint& b, float spacing)
    {
        Constraint c = a;
        c.sum(b, spacing);
        return c;
    }
    void sum(const Constraint& b, float spacing)
    {
        if (lower || b.lower) lower = lower.value_or(0) + b.lower.value_or(0) + spacing;
        if (upper && b.upper)
            *upper = *upper + *b.upper + spacing;
        else
            upper.reset();
        check();
    }

    // e.g. "Constraint { lower: 5, upper: none }"
    std::string dump() const { return "Constraint { lower: " + format(lower) + ", upper: " + format(upper) + " }"; }

    // Fails for a NaN bound too, since NaN <= x is false.
    void check() const
    {
        if (lower && upper && !(*lower <= *upper)) fail_check();
    }

private:
    static std::string format(std::optional<float> value)
    {
        if (!value) return "none";
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(*value));
        return text;
    }
    [[noreturn, gnu::cold, gnu::noinline]] void fail_clamp() const
    {
        fatal("clamp called with lower > upper: " + dump());
    }
    [[noreturn, gnu::cold, gnu::noinline]] void fail_check() const
    {
        fatal("assertion failed: check_constraints(lower, upper) with lower = " + format(lower) +
              ", upper = " + format(upper));
    }
    [[noreturn, gnu::cold, gnu::noinline]] void reject(float value) const
    {
        fatal("Invalid constraint: " + format(value) + ", self: " + dump());
    }
};

// What an application attaches to a node. Copies share the callbacks.
template <class State, class Context>
struct NodeConstraints {
    using DynamicSize = std::function<float(float, State&, Context&)>;

    Constraint width;
    Constraint height;
    std::optional<float> aspect;
    std::shared_ptr<const DynamicSize> dynamic_height;  // height from the width offered
    std::shared_ptr<const DynamicSize> dynamic_width;   // width from the height offered
    bool expand_x = false;
    bool expand_y = false;
    std::optional<XAlign> x_align;
    std::optional<YAlign> y_align;
};

// What a node needs, reported to its parent.
struct SizeConstraints {
    Constraint width;
    Constraint height;
    std::optional<float> aspect;  // width ÷ height
    bool expand_x = false;        // when placing, ignore the width upper bound
    bool expand_y = false;
    std::optional<XAlign> x_align;
    std::optional<YAlign> y_align;

    friend bool operator==(const SizeConstraints&, const SizeConstraints&) = default;

    static SizeConstraints default_() { return {}; }

    // Never carries aspect, expansion or alignment forward.
    static SizeConstraints combine_adjacent_priority(const SizeConstraints& a, const SizeConstraints& b)
    {
        SizeConstraints c;
        c.width = a.width;
        c.height = a.height;
        c.width.adjacent_priority(b.width);
        c.height.adjacent_priority(b.height);
        return c;
    }

    // Called on an explicitly sized node's own requirement: its bounds win, and the child's bounds
    // are only kept where they fit inside them.
    SizeConstraints combine_explicit_with_child(const SizeConstraints& child) const
    {
        SizeConstraints c;
        combine_axis(c.width, width, child.width, expand_x);
        combine_axis(c.height, height, child.height, expand_y);
        if (aspect)
            c.aspect = aspect;
        else if (!expand_x && !expand_y)
            c.aspect = child.aspect;
        c.expand_x = expand_x;
        c.expand_y = expand_y;
        c.x_align = x_align;
        c.y_align = y_align;
        return c;
    }

    // Resolves an application's requirement against the rectangle being offered.
    template <class State, class Context>
    [[gnu::always_inline]] static SizeConstraints from_size(const NodeConstraints<State, Context>& options,
                                                            Area offered, State& state, Context& context)
    {
        SizeConstraints c;
        if (options.width.lower || options.width.upper)
            c.width = Constraint::new_(options.width.lower, options.width.upper);
        if (options.height.lower || options.height.upper)
            c.height = Constraint::new_(options.height.lower, options.height.upper);
        if (options.dynamic_height) {
            float h = c.height.clamp((*options.dynamic_height)(offered.width, state, context));
            c.height.set_lower(h);
            c.height.set_upper(h);
        }
        if (options.dynamic_width) {
            float w = c.width.clamp((*options.dynamic_width)(offered.height, state, context));
            c.width.set_lower(w);
            c.width.set_upper(w);
        }
        if (options.aspect) {
            // Uses the offered rectangle, not the sizes fixed above.
            float r = *options.aspect;
            c.width.set_upper(larger(0, c.width.clamp(smaller(offered.width, r * offered.height))));
            c.height.set_upper(larger(0, c.height.clamp(smaller(offered.height, offered.width / r))));
        }
        c.aspect = options.aspect;
        c.expand_x = options.expand_x;
        c.expand_y = options.expand_y;
        c.x_align = options.x_align;
        c.y_align = options.y_align;
        return c;
    }

private:
    // Written in place: a constraint built aside and copied in is read back before it is complete.
    static void combine_axis(Constraint& c, const Constraint& own, const Constraint& child, bool expand)
    {
        if (own.lower)
            c.lower = own.lower;
        else if (child.lower)
            c.lower = own.upper ? smaller(*child.lower, *own.upper) : *child.lower;
        if (own.upper)
            c.upper = own.upper;
        else if (child.upper)
            c.upper = own.lower ? larger(*child.upper, *own.lower) : *child.upper;
        c.check();
        if (expand) c.upper.reset();
    }
};

namespace detail {
// Limits to [lower, larger of upper and lower], so it cannot fail on crossed bounds.
[[gnu::always_inline]] inline float constrained_extent(float offered, const Constraint& c, bool expand)
{
    if (expand) return c.lower ? larger(offered, *c.lower) : offered;
    if (c.lower && c.upper) {
        float hi = larger(*c.upper, *c.lower);
        if (offered < *c.lower) return *c.lower;
        if (offered > hi) return hi;
        return offered;
    }
    if (c.lower) return larger(offered, *c.lower);
    if (c.upper) return smaller(offered, *c.upper);
    return offered;
}
}  // namespace detail

[[gnu::always_inline]] inline Area Area::constrained(Area offered, const SizeConstraints& c, XAlign default_x,
                                                     YAlign default_y)
{
    float width = detail::constrained_extent(offered.width, c.width, c.expand_x);
    float height = detail::constrained_extent(offered.height, c.height, c.expand_y);
    if (c.aspect) {
        // Shrinks one axis to honour the ratio; never grows.
        width = smaller(width, height * *c.aspect);
        height = smaller(height, width / *c.aspect);
    }
    float x = offered.x;
    switch (c.x_align.value_or(default_x)) {
    case XAlign::Leading:
        break;
    case XAlign::Center:
        x = offered.x + offered.width * 0.5f - width * 0.5f;
        break;
    case XAlign::Trailing:
        x = offered.x + offered.width - width;
        break;
    }
    float y = offered.y;
    switch (c.y_align.value_or(default_y)) {
    case YAlign::Top:
        break;
    case YAlign::Center:
        y = offered.y + offered.height * 0.5f - height * 0.5f;
        break;
    case YAlign::Bottom:
        y = offered.y + offered.height - height;
        break;
    }
    return {x, y, width, height};
}

}  // namespace layout
