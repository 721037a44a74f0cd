#include "app/keys.h"

#include <cctype>

#include <ui/text_field.h>

#include "app/actions.h"
#include "app/eyedropper.h"
#include "app/panel.h"
#include "app/sliders.h"

namespace app {
namespace {

constexpr std::size_t field_count = 3;

bool is_letter(const ui::Key& key, char letter)
{
    return key.kind == ui::Key::Kind::Character && key.value.size() == 1 &&
           std::tolower(static_cast<unsigned char>(key.value[0])) == letter;
}

// The digit 1 to 9 a key types, or 0.
std::size_t digit(const ui::Key& key)
{
    if (key.kind != ui::Key::Kind::Character || key.value.size() != 1) return 0;
    const char c = key.value[0];
    return c >= '1' && c <= '9' ? std::size_t(c - '0') : 0;
}

bool is_named(const ui::Key& key, std::string_view name)
{
    return key.kind == ui::Key::Kind::Named && key.value == name;
}

// The component field being edited, if any.
std::optional<std::size_t> edited_field(const State& state, const Context& context)
{
    if (!context.editing) return std::nullopt;
    for (std::size_t i = 0; i < field_count; ++i)
        if (state.component_fields[i].editing && ui::text_field::is_edited(context, component_field_id(i))) return i;
    return std::nullopt;
}

// What Enter does to the field: the edit ends, its value is clamped and saved.
void end_edit(State& state, Context& context, std::size_t index)
{
    context.end_editing();
    state.component_fields[index].editing = false;
    end_component_edit(state, context);
}

void focus_field(State& state, Context& context, std::size_t index)
{
    ui::text_field::start_editing_by_key(state, context, component_field_id(index));
}

void undo_or_redo(State& state, Context& context, bool redo)
{
    // A drag or a pick still going on owns the colour until it ends.
    if (dragged_component(state) || picking(state)) return;
    (void)(redo ? state.redo() : state.undo());
}

// ArrowUp and ArrowDown in field `index`: the value moves by a unit of the field and is clamped as at the end
// of an edit; the field, the colour text and the swatch follow at once. The edit goes on (and saves when it
// ends), with the new value selected so that typing replaces it.
void step_edited_field(State& state, Context& context, std::size_t index, int units)
{
    state.change(step_field(state.color(), index, units), ColorChange::Stepping);
    auto& engine = context.editing->editor.engine;
    engine.set_text(state.component_fields[index].text);
    engine.select_all();
}

}  // namespace

void key_pressed(State& state, Context& context, const ui::Key& key)
{
    const platform::shell::Modifiers held = context.modifiers().value_or(platform::shell::Modifiers{});
    const bool control = held.control && !held.alt;
    const bool plain = !held.control && !held.alt && !held.super;
    const bool undo = control && !held.shift && is_letter(key, 'z');
    const bool redo = control && ((held.shift && is_letter(key, 'z')) || (!held.shift && is_letter(key, 'y')));
    const bool tab = plain && is_named(key, "Tab");

    // The panel's keys work during an edit too, and leave it going on.
    if (control && !held.shift && is_letter(key, 'p')) {
        toggle_panel(state, context);
        context.key_taken = true;
        return;
    }
    if (const std::size_t row = control && !held.shift ? digit(key) : 0) {
        copy_shown_form(state, context, row - 1);
        context.key_taken = true;
        return;
    }

    if (const auto index = edited_field(state, context)) {
        if (plain && (is_named(key, "ArrowUp") || is_named(key, "ArrowDown"))) {
            const int units = (is_named(key, "ArrowUp") ? 1 : -1) * (held.shift ? 10 : 1);
            step_edited_field(state, context, *index, units);
        } else if (tab) {
            end_edit(state, context, *index);
            focus_field(state, context, (*index + (held.shift ? field_count - 1 : 1)) % field_count);
        } else if (undo || redo) {
            end_edit(state, context, *index);
            undo_or_redo(state, context, redo);
        } else {
            return;  // the field's own key
        }
        context.key_taken = true;
        return;
    }
    if (context.editing) return;  // a field of another kind keeps all its keys

    if (control && !held.shift && is_letter(key, 'c'))
        copy_color(state, context);
    else if (control && !held.shift && is_letter(key, 'v'))
        paste_color(state, context);
    else if (control && held.shift && is_letter(key, 'c'))
        start_pick(state, context);
    else if (undo || redo)
        undo_or_redo(state, context, redo);
    else if (tab)
        focus_field(state, context, held.shift ? field_count - 1 : 0);
    else if (plain && is_named(key, "Escape"))
        cancel_pick(state, context);  // a pick that left the keyboard to us; otherwise nothing
    else
        return;
    context.key_taken = true;
}

}  // namespace app
