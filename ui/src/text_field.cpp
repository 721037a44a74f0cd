#include "ui/text_field.h"

#include <algorithm>
#include <cmath>

#include <render/path.h>
#include <text/font_context.h>

#include "ui/window_state.h"

namespace ui::text_field {

namespace render = platform::render;
using platform::text::Contexts;

namespace {

Contexts contexts_of(AppStateBase& context) { return detail::text_contexts(detail::window_state(context)); }

// The clipboard of the window the field is in.
class WindowClipboard final : public Clipboard {
public:
    explicit WindowClipboard(AppStateBase& context) : app_(context) {}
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

// The edited field's editor follows the pointer: it extends a drag-selection while the button is held, places
// the caret on a press at or near the field, and editing ends on a release outside the field unless the
// press began on it (a drag-selection that left it), or when the window closes.
bool follow_pointer(void* state, AppStateBase& context, const detail::PointerEvent& event)
{
    using Kind = detail::PointerEvent::Kind;
    constexpr float press_grace = 10;  // logical pixels around the field where a press still places the caret
    if (!context.editing) return false;
    EditState& edit = *context.editing;
    const Point p = event.position;
    switch (event.kind) {
    case Kind::Moved:
        edit.editor.mouse_moved(float(p.x - edit.area.x), float(p.y - edit.area.y), contexts_of(context));
        break;
    case Kind::Pressed:
        if (detail::inside(detail::grown(edit.area, press_grace), p))
            edit.editor.mouse_pressed(contexts_of(context), event.time);
        break;
    case Kind::Released:
        edit.editor.pointer_held = false;
        if (!detail::inside(edit.area, p) && event.pressed != edit.id) context.end_editing();
        break;
    case Kind::Closing: {
        // As a press outside the field: its click-outside handler ends the edit as the field ends it.
        const ViewId edited = edit.id;
        const auto registry = detail::window_state(context).gestures;
        for (const auto& entry : registry) {
            const auto& handler = entry.handler;
            if (entry.id != edited || !handler.interaction_type.click_outside || !handler.interaction_handler) continue;
            interaction::ClickOutside outside;
            outside.position = p;
            outside.area = entry.area;
            handler.interaction_handler(state, context, outside);
        }
        context.end_editing();  // a field without that handler
        break;
    }
    }
    return true;
}

}  // namespace

Size editing_size(AppStateBase& context)
{
    if (!context.editing) return {};
    const auto& layout = context.editing->editor.engine.layout(contexts_of(context));
    return {context.editing->width, layout.height()};
}

void record_area(AppStateBase& context, ViewId field, layout::Area area)
{
    if (is_edited(context, field)) context.editing->area = area;
}

void draw_editing(AppStateBase& context, layout::Area area, const TextFieldStyle& style, ViewId field)
{
    if (!is_edited(context, field)) return;
    Editor& editor = context.editing->editor;
    auto& engine = editor.engine;
    const Contexts contexts = contexts_of(context);
    constexpr float caret_width = 2;
    if (style.wrap)
        engine.set_width(area.width);
    else
        editor.scroll_into_view(area.width, caret_width, contexts);
    const auto& layout = engine.layout(contexts);

    DrawContext draw = context.draw_context();
    // Text scrolled in its view is cut at the view's edges (where half a caret may stand over).
    const bool scrolled = !style.wrap && std::max(layout.width(), layout.full_width()) > area.width;
    if (scrolled) {
        const double x = area.x - caret_width / 2, width = area.width + caret_width;
        draw.push_layer(render::BlendMode::Normal, 1,
                        render::Path::rounded_rect(x, area.y - area.height, width, area.height * 3, {0, 0, 0, 0}));
    }
    const auto at = render::Affine::translate(area.x + editor.origin_x, area.y);
    for (const auto& r : engine.selection_geometry(contexts))
        draw.fill(rounded(r.x, r.y, r.width, r.height, 2), style.selection_fill, at);

    // The caret never blinks; an empty field still shows where typing goes.
    if (engine.text().empty()) {
        draw.fill(rounded(area.x - caret_width / 2, area.y, caret_width, area.height, 1), style.cursor_fill);
    } else {
        const auto caret = engine.cursor_geometry(contexts, caret_width);
        draw.fill(rounded(caret.x, caret.y, caret_width, caret.height, 1), style.cursor_fill, at);
    }
    // Of a long text only the glyphs in view are drawn.
    const std::optional<XRange> shown =
        scrolled ? std::optional<XRange>(XRange{-editor.origin_x, area.width - editor.origin_x}) : std::nullopt;
    draw_layout(style.text_fill, at, layout, draw, shown);
    if (scrolled) draw.pop_layer();
}

Text text_view(const TextFieldStyle& style, ViewId id, std::string content, bool editing)
{
    Text t = text(id, std::move(content));
    // Editing without an editor (ended elsewhere): the text is kept in place but not shown.
    t.fill(editing ? Color{0, 0, 0, 0} : style.text_fill)
        .font_size(std::uint32_t(std::lround(style.font_size)))  // text views size in whole pixels
        .font_weight(style.font_weight)
        .line_height(style.line_height)
        .align(style.align)
        .wrap(style.wrap);
    t.style.font_family = style.font_family;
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

void start_editing(AppStateBase& context, ViewId field, ViewId text_view, layout::Area area,
                   const TextFieldStyle& style, std::string text)
{
    detail::WindowState& window = detail::window_state(context);
    window.animation_bank.records.erase(text_view);
    EditorStyle editor_style;
    editor_style.font_family = style.font_family;
    editor_style.font_size = style.font_size;
    editor_style.font_weight = style.font_weight;
    editor_style.line_height = style.line_height;
    editor_style.text_fill = style.text_fill;
    editor_style.align = style.align;
    if (style.wrap) editor_style.width = area.width;
    Editor editor = Editor::create(std::move(text), editor_style);
    if (!style.wrap) editor.scroll_into_view(area.width, 2, contexts_of(context));
    if (window.cursor_position)
        editor.mouse_moved(float(window.cursor_position->x - area.x), float(window.cursor_position->y - area.y),
                           contexts_of(context));
    context.editing = EditState{text_field_gesture_id(field), area, std::move(editor), area.width};
    window.pointer_capture = follow_pointer;
}

const GestureEntry* click_entry(AppStateBase& context, ViewId field_id)
{
    for (const auto& entry : detail::window_state(context).gestures)
        if (entry.id == text_field_gesture_id(field_id) && entry.handler.interaction_type.click &&
            entry.handler.interaction_handler)
            return &entry;
    return nullptr;
}

void select_all(AppStateBase& context)
{
    if (context.editing) context.editing->editor.engine.select_all();
}

void apply_key(AppStateBase& context, const Key& key)
{
    if (!context.editing) return;
    WindowClipboard clipboard(context);
    context.editing->editor.handle_key(key, contexts_of(context), context.modifiers(), clipboard);
}

}  // namespace ui::text_field
