#include "ui/text.h"

#include <algorithm>
#include <cmath>

#include "ui/app_state.h"
#include "ui/window_state.h"

namespace ui {

using detail::TextLayoutEntry;

namespace render = platform::render;
namespace ptext = platform::text;

namespace {

constexpr float unwrapped_width = 10000;  // lines of an unwrapped text break only beyond this
constexpr float min_text_width = 10;
constexpr std::size_t layouts_per_view = 2;

}  // namespace

AnimatedText AnimatedText::new_from(const Text& text)
{
    return {AnimatedColor::at_rest(text.fill_color, text.settings)};
}

void AnimatedText::update(Time now, const Text& text) { fill.transition(text.fill_color, now); }

namespace {

enum class Keep { No, Drawn, Measured };

// Lines break at `break_width` and are aligned within `align_width`. The two differ while a view's area
// glides to a new size: the lines are the ones of the size it is gliding to, placed in the size shown.
LayoutPtr layout_for(const Text& text, Color brush, float break_width, float align_width, Keep keep,
                     AppStateBase& context)
{
    detail::WindowState& window = detail::window_state(context);
    // An empty text still has the height of one line.
    std::string_view content = text.state.empty() ? std::string_view(" ") : std::string_view(text.state);
    auto same_lines = [&](const TextLayoutEntry& e) { return e.content == content && e.break_width == break_width; };
    const TextLayoutEntry* realignable = nullptr;
    auto cached = window.text_layouts.find(text.settings.id);
    if (cached != window.text_layouts.end()) {
        auto look = [&](const TextLayoutEntry& e) {
            if (!same_lines(e)) return false;
            realignable = &e;
            return e.width == align_width;
        };
        for (const auto& entry : cached->second.drawn)
            if (look(entry)) return entry.layout;
        if (cached->second.measured && look(*cached->second.measured)) return cached->second.measured->layout;
    }

    std::shared_ptr<ptext::Layout> layout;
    if (realignable) {
        // Shaped and broken already: only the lines' places change.
        layout = std::make_shared<ptext::Layout>(*realignable->layout);
    } else {
        ptext::Style style;
        style.family = text.style.font_family.value_or(std::string(ptext::default_family));
        style.size = float(text.style.font_size);
        style.weight = text.style.font_weight;
        style.line_height = text.style.line_height;
        style.brush = brush;
        layout = std::make_shared<ptext::Layout>(
            window.layout_context.build(window.font_context, content, style, break_width, text.style.align));
        ++window.cache_counts.text_layouts_built;
    }
    if (realignable || align_width != break_width) layout->align(align_width, text.style.align);

    TextLayoutEntry entry{std::string(content), align_width, break_width, layout};
    if (keep == Keep::Drawn) {
        auto& list = window.text_layouts[text.settings.id].drawn;
        list.push_back(std::move(entry));
        if (list.size() > layouts_per_view) list.erase(list.begin());
    } else if (keep == Keep::Measured) {
        window.text_layouts[text.settings.id].measured = std::move(entry);
    }
    return layout;
}

}  // namespace

LayoutPtr current_layout(const Text& text, Color brush, float width, bool store, AppStateBase& context,
                         std::optional<float> break_width)
{
    // An unwrapped text breaks only at line breaks (and beyond the width it is measured at), whatever
    // its area: an area narrower than the text must not fold it onto a second line.
    const float lines_at = text.style.wrap ? break_width.value_or(width) : unwrapped_width;
    return layout_for(text, brush, lines_at, width, store ? Keep::Drawn : Keep::No, context);
}

namespace {

// The run with only the glyphs whose origins lie in `shown` widened by the run's font size, as glyphs reach
// about that far from their origins. Glyph origins rise along a left-to-right line.
render::GlyphRunCommand glyphs_in(const render::GlyphRunCommand& run, XRange shown)
{
    render::GlyphRunCommand part;
    part.font = run.font;
    part.size = run.size;
    part.variations = run.variations;
    part.glyph_transform = run.glyph_transform;
    part.brush = run.brush;
    part.transform = run.transform;
    const float margin = run.size * 2;
    const auto by_x = [](const render::Glyph& g, float x) { return g.x < x; };
    auto first = std::lower_bound(run.glyphs.begin(), run.glyphs.end(), shown.left - margin, by_x);
    auto last = std::lower_bound(first, run.glyphs.end(), shown.right + margin, by_x);
    part.glyphs.assign(first, last);
    return part;
}

}  // namespace

void draw_layout(std::optional<Color> brush, const render::Affine& transform, const ptext::Layout& layout,
                 DrawContext& draw, std::optional<XRange> shown)
{
    auto decoration = [&](const ptext::GlyphRun& run, float y, float size) {
        render::Path path;
        path.move_to({run.x, y}).line_to({run.x + run.advance, y});
        draw.stroke(path, {size, render::LineJoin::Round, render::LineCap::Round, 4}, run.command.brush, transform);
    };
    for (const auto& line : layout.lines()) {
        for (const auto& run : line.runs) {
            if (run.has_underline)
                decoration(run, run.baseline - run.underline.offset + run.underline.size / 2, run.underline.size);
            render::GlyphRunCommand command = shown ? glyphs_in(run.command, *shown) : run.command;
            if (brush) command.brush = *brush;
            draw.glyphs(std::move(command), transform);
            if (run.has_strikethrough)
                decoration(run, run.baseline - run.strikethrough.offset + run.strikethrough.size / 2,
                           run.strikethrough.size);
        }
    }
}

void draw_text(const Text& text, layout::Area area, float settled_width, AppStateBase& context, bool visible,
               float visibility)
{
    detail::WindowState& window = detail::window_state(context);
    if (!visible && visibility == 0) return;
    const ViewId id = text.settings.id;
    auto found = window.animations.find(id);
    if (found == window.animations.end()) found = window.animations.emplace(id, AnimatedText::new_from(text)).first;
    auto* state = std::get_if<AnimatedText>(&found->second);
    if (!state) {
        window.animations.erase(found);
        return;
    }
    state->update(window.now, text);
    Color color = state->fill.current(window.now, visibility);
    LayoutPtr layout = current_layout(text, color, area.width, true, context, settled_width);
    DrawContext draw = context.draw_context();
    draw_layout(color, render::Affine::translate(area.x, area.y), *layout, draw);
}

TextSize measure_unwrapped(const Text& text, AppStateBase& context)
{
    LayoutPtr layout = layout_for(text, {}, unwrapped_width, unwrapped_width, Keep::Measured, context);
    return {std::max(layout->width(), min_text_width), layout->height()};
}

float measure_wrapped_height(const Text& text, float width, AppStateBase& context)
{
    return layout_for(text, {}, width, width, Keep::Measured, context)->height();
}

}  // namespace ui
