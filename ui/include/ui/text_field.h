#pragma once
// A piece of text bound to State that a click turns into an editor in place. The field never writes the
// edited text back itself: it reports every key press, and the end of editing, through `on_edit`, and the
// application stores what it wants.
//
//     ui::TextField<State>(ui::id(), binding)
//         .on_edit([](State& s, AppState& context, std::optional<std::string> text) { ... })
//         .font_size(12).text_fill(white).padding(4).finish().width(60);
//
// Editing starts on a click (or start_editing_by_key) and ends on Enter or Escape (when set), a press outside
// the field, or a release outside it of a press that began elsewhere. Every key handler gets every key; only
// the edited field acts on them, unless a handler before it has taken the key (AppState::key_taken).
//
// As with the other controls, no view takes the field's own id: its input lands on the view
// `text_field_gesture_id(id)`, which is also the id its EditState holds while it is edited.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <layout/builders.h>
#include <layout/node.h>

#include "ui/binding.h"
#include "ui/view.h"

namespace ui {

// The field's look and behaviour, apart from its binding and callback.
struct TextFieldStyle {
    struct Border {
        Color color;
        float width = 1;
        Color editing_color;  // while the field is edited
    };

    std::optional<std::string> font_family;  // absent: Rubik
    float font_size = 14;
    float font_weight = 400;
    float line_height = 1;  // multiple of the font size
    platform::text::Alignment align = platform::text::Alignment::Start;
    std::optional<Easing> easing;  // of the text view, as for drawables
    std::optional<float> duration;
    float delay = 0;
    bool wrap = false;  // both when shown and while edited
    Color text_fill{1, 1, 1, 1};
    Color cursor_fill{1, 1, 1, 1};
    Color selection_fill{0.25f, 0.5f, 1, 0.5f};
    std::optional<Color> background_fill;
    std::optional<Border> border;
    float corner_rounding = 0;
    std::optional<float> padding;  // all four sides; absent = 0
    bool end_on_enter = true;
    bool end_on_escape = true;
};

// The State-independent work of a field; the template below only adds the binding and the callback.
namespace text_field {

// The inner views' ids: the field's id, which no view takes, XOR one of these. The gesture rectangle takes
// the field's input, and its id is the one the field's EditState holds.
inline constexpr ViewId text_part = const_hash("ui::TextField text", 0, 0);
inline constexpr ViewId gesture_part = const_hash("ui::TextField gesture", 0, 0);
inline constexpr ViewId background_part = const_hash("ui::TextField background", 0, 0);

}  // namespace text_field

// The id of the view that takes the field `field`'s input, and of its EditState while it is edited.
constexpr ViewId text_field_gesture_id(ViewId field) { return field ^ text_field::gesture_part; }

namespace text_field {

// Whether the field made with the id `field` is the one being edited.
inline bool is_edited(const AppStateBase& context, ViewId field)
{
    return context.editing && context.editing->id == text_field_gesture_id(field);
}

// The edited field's editing view: its layout's height (laid out first when out of date) and, for an
// unwrapped field, the width its text had when editing started.
struct Size {
    float width = 0, height = 0;
};
Size editing_size(AppStateBase& context);
void record_area(AppStateBase& context, ViewId field, layout::Area area);

// The editing view: selection, caret and text of the edited field's editor, in `area`.
void draw_editing(AppStateBase& context, layout::Area area, const TextFieldStyle& style, ViewId field);

Text text_view(const TextFieldStyle& style, ViewId id, std::string content, bool editing);
Rect background(const TextFieldStyle& style, ViewId id, bool editing);

// Creates the editor over `text` and makes the field `field` the edited one: its editor follows the
// pointer from now on, and the pointer, when known, is recorded so that the press that follows places the
// caret under it. The text view `text_view` starts its area and visibility afresh when it is shown again.
void start_editing(AppStateBase& context, ViewId field, ViewId text_view, layout::Area area,
                   const TextFieldStyle& style, std::string text);
// One key press for the edited editor, with the window's modifiers and the system clipboard.
void apply_key(AppStateBase& context, const Key& key);
// The gesture entry of the field `field_id` in the last frame that takes clicks, or null.
const GestureEntry* click_entry(AppStateBase& context, ViewId field_id);
// Selects all of the edited field's text.
void select_all(AppStateBase& context);

}  // namespace text_field

template <class State>
class TextField {
public:
    using Context = AppState<State>;
    using Node = layout::Node<State, Context>;
    // The text after every key press handled while edited; nothing when editing ends.
    using OnEdit = std::function<void(State&, Context&, std::optional<std::string>)>;

    TextField(ViewId id, Binding<State, TextState> binding) : id_(id), binding_(std::move(binding)) {}

    // Replaces any callback set before.
    TextField& on_edit(OnEdit callback)
    {
        on_edit_ = std::make_shared<const OnEdit>(std::move(callback));
        return *this;
    }
    TextField& style(TextFieldStyle style) { return style_ = std::move(style), *this; }
    TextField& font_family(std::string family) { return style_.font_family = std::move(family), *this; }
    TextField& font_size(float size) { return style_.font_size = size, *this; }
    TextField& font_weight(float weight) { return style_.font_weight = weight, *this; }
    TextField& line_height(float multiple) { return style_.line_height = multiple, *this; }
    TextField& align(platform::text::Alignment align) { return style_.align = align, *this; }
    TextField& easing(Easing easing) { return style_.easing = easing, *this; }
    TextField& duration(float milliseconds) { return style_.duration = milliseconds, *this; }
    TextField& delay(float milliseconds) { return style_.delay = milliseconds, *this; }
    TextField& wrap(bool wrap) { return style_.wrap = wrap, *this; }
    TextField& text_fill(Color color) { return style_.text_fill = color, *this; }
    TextField& cursor_fill(Color color) { return style_.cursor_fill = color, *this; }
    TextField& selection_fill(Color color) { return style_.selection_fill = color, *this; }
    TextField& background_fill(Color color) { return style_.background_fill = color, *this; }
    // As a shape's stroke: the colour, then the width; `editing_color` while the field is edited.
    TextField& border(Color color, float width, Color editing_color)
    {
        style_.border = TextFieldStyle::Border{color, width, editing_color};
        return *this;
    }
    TextField& corner_rounding(float radius) { return style_.corner_rounding = radius, *this; }
    TextField& padding(float inset) { return style_.padding = inset, *this; }
    TextField& end_on_enter(bool end) { return style_.end_on_enter = end, *this; }
    TextField& end_on_escape(bool end) { return style_.end_on_escape = end, *this; }

    // A node rebuilt from the bound TextState on every layout pass; consumes the field.
    Node finish()
    {
        auto field =
            std::make_shared<const Field>(Field{id_, std::move(binding_), std::move(on_edit_), std::move(style_)});
        return layout::dynamic<State, Context>(
            [field](State& state, Context& context) { return build(field, state, context); });
    }

private:
    // Shared by the node and the handlers it builds every pass.
    struct Field {
        ViewId id;
        Binding<State, TextState> binding;
        std::shared_ptr<const OnEdit> on_edit;
        TextFieldStyle style;
    };
    using FieldPtr = std::shared_ptr<const Field>;

    static Node build(const FieldPtr& field, State& state, Context& context)
    {
        const TextState shown = field->binding.get(state);
        const TextFieldStyle& style = field->style;
        Node content;
        if (shown.editing && text_field::is_edited(context, field->id)) {
            const text_field::Size size = text_field::editing_size(context);
            content = layout::draw<State, Context>([field](layout::Area area, State&, Context& context) {
                          text_field::draw_editing(context, area, field->style, field->id);
                      }).height(size.height);
            if (!style.wrap) content = std::move(content).width(size.width);
        } else {
            content =
                View<State>(text_field::text_view(style, field->id ^ text_field::text_part, shown.text, shown.editing))
                    .finish();
        }
        Node reader = layout::area_reader<State, Context>([field](layout::Area area, State&, Context& context) {
            text_field::record_area(context, field->id, area);
            return hit_area(field);
        });
        Node node = std::move(content).attach_under(std::move(reader)).pad(style.padding.value_or(0));
        if (!style.background_fill && !style.border)
            return std::move(node).attach_under(layout::space<State, Context>());
        return std::move(node).attach_under(
            View<State>(text_field::background(style, field->id ^ text_field::background_part, shown.editing))
                .finish());
    }

    static Node hit_area(const FieldPtr& field)
    {
        return View<State>(rect(text_field_gesture_id(field->id)).fill({0, 0, 0, 0}))
            .on_click([field](State& state, Context& context, Point, layout::Area area, ClickPhase) {
                TextState shown = field->binding.get(state);
                if (shown.editing || context.editing) return;
                field->binding.update(state, [](TextState& t) { t.editing = true; });
                text_field::start_editing(context, field->id, field->id ^ text_field::text_part, area, field->style,
                                          std::move(shown.text));
            })
            .on_click_outside([field](State& state, Context& context, Point, layout::Area, ClickPhase) {
                if (text_field::is_edited(context, field->id)) end(*field, state, context);
            })
            .on_key([field](State& state, Context& context, const Key& key) {
                if (!text_field::is_edited(context, field->id) || context.key_taken) return;
                const bool named = key.kind == Key::Kind::Named;
                if ((named && key.value == "Enter" && field->style.end_on_enter) ||
                    (named && key.value == "Escape" && field->style.end_on_escape)) {
                    end(*field, state, context);
                    return;
                }
                text_field::apply_key(context, key);
                if (text_field::is_edited(context, field->id) && field->on_edit)
                    (*field->on_edit)(state, context, context.editing->editor.text());
            })
            .finish();
    }

    static void end(const Field& field, State& state, Context& context)
    {
        context.end_editing();
        field.binding.update(state, [](TextState& t) { t.editing = false; });
        if (field.on_edit) (*field.on_edit)(state, context, std::nullopt);
    }

    ViewId id_;
    Binding<State, TextState> binding_;
    std::shared_ptr<const OnEdit> on_edit_;
    TextFieldStyle style_;
};

namespace text_field {

// Starts editing the field `field_id` (the id its TextField was made with) as a click on it would, with all
// its text selected: keyboard focus. False when the last frame drew no such field or a field is edited.
template <class State>
bool start_editing_by_key(State& state, AppState<State>& context, ViewId field_id)
{
    const GestureEntry* entry = click_entry(context, field_id);
    if (!entry || context.editing) return false;
    const layout::Area area = entry->area;
    const Point centre{area.x + area.width / 2.0, area.y + area.height / 2.0};
    const HandlerCallback handler = entry->handler.interaction_handler;  // the entry may go with the registry
    handler(&state, context, interaction::Click{centre, area, ClickPhase::Released});
    if (!is_edited(context, field_id)) return false;
    select_all(context);
    return true;
}

}  // namespace text_field

}  // namespace ui
