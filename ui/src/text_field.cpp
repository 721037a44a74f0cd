#include "ui/text_field.h"

#include <algorithm>
#include <cmath>

#include <render/path.h>
#include <text/font_context.h>

namespace ui::text_field {

namespace render = platform::render;
using platform::text::Contexts;

namespace {

Contexts contexts_of(AppStateBase& app) { return {app.font_context, app.layout_context}; }

// The clipboard of the window the field is in.
class WindowClipboard final : public Clipboard {
public:
    explicit WindowClipboard(AppStateBase& app) : app_(app) {}
    std::optional<std::string> get() override
    {
        auto text = app_.clipboard_text();
        if (!text) return std::nullopt;
        return std::move(text.value());
    }
    bool set(std::string_view text) override { return app_.set_clipboard_text(text).ok(); }

private:
    AppStateBase& app_;
};

render::Path rounded(double x, double y, double width, double height, double radius)
{
    const double r = std::min(radius, std::min(width, height) * 0.5);
    return render::Path::rounded_rect(x, y, width, height, {r, r, r, r});
}

}  // namespace

Size editing_size(AppStateBase& app)
{
    if (!app.editing) return {};
    const auto& layout = app.editing->editor.engine.layout(contexts_of(app));
    return {app.editing->width, layout.height()};
}

void record_area(AppStateBase& app, ViewId gesture, layout::Area area)
{
    if (is_edited(app, gesture)) app.editing->area = area;
}

void draw_editing(AppStateBase& app, layout::Area area, const TextFieldStyle& style, ViewId gesture)
{
    if (!is_edited(app, gesture)) return;
    Editor& editor = app.editing->editor;
    auto& engine = editor.engine;
    const Contexts contexts = contexts_of(app);
    constexpr float caret_width = 2;
    if (style.wrap)
        engine.set_width(area.width);
    else
        editor.scroll_into_view(area.width, caret_width, contexts);
    const auto& layout = engine.layout(contexts);

    DrawContext context = app.draw_context();
    // Text scrolled in its view is cut at the view's edges (where half a caret may stand over).
    const bool scrolled = !style.wrap && std::max(layout.width(), layout.full_width()) > area.width;
    if (scrolled) {
        const double x = area.x - caret_width / 2, width = area.width + caret_width;
        context.push_layer(render::BlendMode::Normal, 1,
                           render::Path::rounded_rect(x, area.y - area.height, width, area.height * 3, {0, 0, 0, 0}));
    }
    const auto at = render::Affine::translate(area.x + editor.origin_x, area.y);
    for (const auto& r : engine.selection_geometry(contexts))
        context.fill(rounded(r.x, r.y, r.width, r.height, 2), style.selection_fill, at);

    // The caret never blinks; an empty field still shows where typing goes.
    if (engine.text().empty()) {
        context.fill(rounded(area.x - caret_width / 2, area.y, caret_width, area.height, 1), style.cursor_fill);
    } else {
        const auto caret = engine.cursor_geometry(contexts, caret_width);
        context.fill(rounded(caret.x, caret.y, caret_width, caret.height, 1), style.cursor_fill, at);
    }
    // Of a long text only the glyphs in view are drawn.
    const std::optional<XRange> shown =
        scrolled ? std::optional<XRange>(XRange{-editor.origin_x, area.width - editor.origin_x}) : std::nullopt;
    draw_layout(style.text_fill, at, layout, context, shown);
    if (scrolled) context.pop_layer();
}

Text text_view(const TextFieldStyle& style, ViewId id, std::string content, bool editing)
{
    Text t = text(id, std::move(content));
    // Editing without an editor (ended elsewhere): the text is kept in place but not shown.
    t.fill(editing ? Color{0, 0, 0, 0} : style.text_fill)
        .size(std::uint32_t(std::lround(style.font_size)))  // text views size in whole pixels
        .weight(style.font_weight)
        .lines(style.line_height)
        .align(style.alignment)
        .wrapped(style.wrap);
    t.font_family = style.font_family;
    t.settings.easing = style.easing;
    t.settings.duration = style.duration;
    t.settings.delay = style.delay;
    return t;
}

Rect background(const TextFieldStyle& style, ViewId id, bool editing)
{
    Rect r = rect(id).corner_rounding(style.corner_rounding);
    if (style.background_fill) r.fill(*style.background_fill);
    if (style.border) r.stroke(editing ? style.border->editing_color : style.border->color, style.border->width);
    return r;
}

void start_editing(AppStateBase& app, ViewId gesture, layout::Area area, const TextFieldStyle& style, std::string text,
                   std::any binding)
{
    EditorStyle editor_style;
    editor_style.font_family = style.font_family;
    editor_style.font_size = style.font_size;
    editor_style.font_weight = style.font_weight;
    editor_style.line_height = style.line_height;
    editor_style.text_fill = style.text_fill;
    editor_style.alignment = style.alignment;
    if (style.wrap) editor_style.width = area.width;
    Editor editor = Editor::create(std::move(text), editor_style);
    if (!style.wrap) editor.scroll_into_view(area.width, 2, contexts_of(app));
    if (app.cursor_position)
        editor.mouse_moved(float(app.cursor_position->x - area.x), float(app.cursor_position->y - area.y),
                           contexts_of(app));
    app.editing = EditState{gesture, area, std::move(editor), std::move(binding), area.width};
}

const GestureEntry* click_entry(const AppStateBase& app, ViewId field_id)
{
    for (const auto& entry : app.gestures)
        if (entry.id == (field_id ^ gesture_part) && entry.handler.interaction_type.click &&
            entry.handler.interaction_handler)
            return &entry;
    return nullptr;
}

void select_all(AppStateBase& app)
{
    if (app.editing) app.editing->editor.engine.select_all();
}

void apply_key(AppStateBase& app, const Key& key)
{
    if (!app.editing) return;
    WindowClipboard clipboard(app);
    app.editing->editor.handle_key(key, contexts_of(app), app.modifiers, clipboard);
}

}  // namespace ui::text_field
