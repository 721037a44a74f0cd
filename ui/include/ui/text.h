#pragma once
// A run of text in one style, sized for the layout engine, laid out once per (content, width) and drawn
// with its colour gliding like a shape's.

#include <memory>
#include <optional>
#include <string>

#include <layout/node.h>
#include <text/layout.h>

#include "ui/shape.h"

namespace ui {

class DrawContext;

struct Text : AnimationSetters<Text> {
    AnimationSettings settings;
    std::string state;  // the content
    Color fill_color{1, 1, 1, 1};
    // The setters below share their names with a text field's.
    struct Style {
        std::uint32_t font_size = 14;  // logical pixels
        float font_weight = 400;
        platform::text::Alignment align = platform::text::Alignment::Middle;
        float line_height = 1.0f;  // multiple of the font size
        bool wrap = false;
        std::optional<std::string> font_family;  // absent: Rubik
    } style;

    Text& fill(Color color) { return fill_color = color, *this; }
    Text& font_size(std::uint32_t pixels) { return style.font_size = pixels, *this; }
    Text& font_weight(float weight) { return style.font_weight = weight, *this; }
    Text& align(platform::text::Alignment align) { return style.align = align, *this; }
    Text& line_height(float multiple) { return style.line_height = multiple, *this; }
    Text& wrap(bool on = true) { return style.wrap = on, *this; }
    Text& font_family(std::string name) { return style.font_family = std::move(name), *this; }
};

inline Text text(ViewId id, std::string content)
{
    Text t;
    t.settings.id = id;
    t.state = std::move(content);
    return t;
}

struct AnimatedText {
    AnimatedColor fill;

    static AnimatedText new_from(const Text& text);
    void update(Time now, const Text& text);
};

using LayoutPtr = std::shared_ptr<const platform::text::Layout>;

// The text laid out for an area `width` wide, its lines aligned within that width. A wrapped text breaks
// its lines at `break_width` (absent: `width`), an unwrapped one only at line breaks. From the view's
// cache when stored before; a stored layout with the same lines is realigned rather than shaped again;
// stored when `store` is set (each view keeps its two latest). `brush` is the colour the glyphs carry;
// drawing overrides it, so it is no part of the key.
LayoutPtr current_layout(const Text& text, Color brush, float width, bool store, AppStateBase& context,
                         std::optional<float> break_width = std::nullopt);

// A horizontal stretch of a layout, in layout coordinates.
struct XRange {
    float left = 0, right = 0;
};

// Emits a laid-out paragraph; `transform` maps layout coordinates to logical pixels. A brush overrides
// the colours stored in the layout (decorations keep the run's own). With `shown`, only the glyphs in
// that stretch (and a margin for their outlines) are emitted: a long line scrolled in a small view.
void draw_layout(std::optional<Color> brush, const platform::render::Affine& transform,
                 const platform::text::Layout& layout, DrawContext& draw, std::optional<XRange> shown = std::nullopt);

// Draws the text in `area`, the area shown this frame; `settled_width` is the width that area is gliding
// to, where a wrapped text breaks its lines, so that a gliding area never re-breaks them.
void draw_text(const Text& text, layout::Area area, float settled_width, AppStateBase& context, bool visible,
               float visibility);

// Width and height of an unwrapped text (lines break only at line breaks; at least 10 wide).
struct TextSize {
    float width = 0, height = 0;
};
TextSize measure_unwrapped(const Text& text, AppStateBase& context);
float measure_wrapped_height(const Text& text, float width, AppStateBase& context);

// Gives `node` (the draw node of a text view) the text's size requirements.
template <class State, class Context>
layout::Node<State, Context> create_text_node(const Text& text, Context& context, layout::Node<State, Context> node)
{
    if (text.style.wrap) {
        return std::move(node).dynamic_height(
            [text](float width, State&, Context& draw) { return measure_wrapped_height(text, width, draw); });
    }
    TextSize size = measure_unwrapped(text, context);
    return std::move(node).height(size.height).width(size.width);
}

}  // namespace ui
