/*
 * Builds the three colour component controls, each a text field above a strip that can be dragged.
 * Both ways of input end in state.change, and the kind passed with it tells steps under way
 * (Dragging, Typing) from finished ones (Drag, Edit). Starting a drag ends any text editing first,
 * so the two do not change the colour at the same time. The field style and the component ids are
 * also available to other code.
 */
#include <ui/strip.h>
#include <ui/text_field.h>

#include "app/sliders.h"

#include "app/colors.h"

namespace app {

using K = ui::Builders<State>;
using platform::color::Rgba;

namespace {

// Applies one step of a drag. The start leaves the colour as it is and ignores dx; later phases
// add their dx to the current colour, and the end does so too before it is reported as Drag.
void drag_component(State& state, Context& context, std::size_t index, ui::DragPhase phase, float dx)
{
    ColorValue color = state.color();
    if (phase == ui::DragPhase::Start)
        context.end_editing();
    else
        color = step_component(color, index, dx);
    state.change(color, phase == ui::DragPhase::End ? ColorChange::Drag : ColorChange::Dragging);
}

// Typing stores each valid value at once, so the swatch and the pills follow; the texts are rewritten when
// editing ends.
void component_edited(State& state, Context& context, std::size_t index, const ColorMode& mode,
                      std::optional<std::string> text)
{
    if (!text) return end_component_edit(state, context);
    // A text that does not parse, such as a half-typed number, changes nothing and the last valid
    // colour stays.
    if (auto value = parse_component_input(*text, mode, index)) {
        ColorValue color = state.color();
        color.components[index] = *value;
        state.change(color, ColorChange::Typing);
    }
}

ui::StripStyle strip_style(const State& state)
{
    return {.fill = state.theme(ThemeColor::Control),
            .lit_fill = state.theme(ThemeColor::Outline),
            .stroke = state.theme(ThemeColor::Highlight),
            .stroke_width = 1,
            .corner_rounding = 5,
            .arrow_fill = state.theme_inverted(ThemeColor::Background),
            .pill_ring = state.theme(ThemeColor::Outline)};
}

Node component_control(State& state, std::size_t i, const ui::TextFieldStyle& field, const ui::StripStyle& strip)
{
    // A pointer, because the edit handler runs after this function has returned. The text is thus
    // parsed in the mode the field was built for.
    const ColorMode* mode = &state.mode();
    const NotchColors notches = notch_colors(state.color(), i);
    return K::column_spaced(
        5,
        ui::TextField<State>(component_field_id(i), ui::bind(&State::component_fields, i))
            .style(field)
            .on_edit([i, mode](State& s, Context& context, std::optional<std::string> text) {
                component_edited(s, context, i, *mode, std::move(text));
            })
            .finish(),
        ui::Strip<State>(component_strip_id(i), ui::bind_strip(&State::controls, component_strips, i))
            .style(strip)
            .notches(notches.lower, notches.upper)
            .on_drag([i](State& s, Context& context, ui::DragPhase phase, float dx) {
                drag_component(s, context, i, phase, dx);
            })
            .finish());
}

}  // namespace

ui::TextFieldStyle component_field_style(const State& state)
{
    const Rgba ink = state.theme_inverted(ThemeColor::Background);
    const Rgba accent = accent_color(state.color(), ink);
    const Rgba control = state.theme(ThemeColor::Control);
    ui::TextFieldStyle style;
    style.font_size = 18;
    style.font_weight = 400;
    style.line_height = 1;
    style.align = platform::text::Alignment::Middle;
    style.wrap = false;
    style.text_fill = style.cursor_fill = ink;
    // The accent colour at half opacity, so the text's background shows through the selection.
    style.selection_fill = {accent.r, accent.g, accent.b, 0.5f};
    style.background_fill = control;
    style.border = {state.theme(ThemeColor::Highlight), 1, edited_outline_color(accent, control, ink)};
    style.corner_rounding = 5;
    style.padding = 5;
    // Enter and Escape both end the editing. The panel's row fields start from this style and
    // inherit it.
    style.end_on_enter = style.end_on_escape = true;
    return style;
}

// One base id XORed with the index, so the fields differ from each other while each keeps its id
// across calls.
ui::ViewId component_field_id(std::size_t index)
{
    constexpr ui::ViewId fields = ui::id();
    return fields ^ index;
}

ui::ViewId component_strip_id(std::size_t index) { return component_strips ^ index; }

// Looks up the drag under the same base id that the strips are bound with, and is empty when none
// of them is dragged.
std::optional<std::size_t> dragged_component(const State& state) { return state.controls.dragged(component_strips); }

// Sets the colour to itself: the value was already stored while typing, and what matters here is
// the Edit kind that marks the end.
void end_component_edit(State& state, Context&) { state.change(state.color(), ColorChange::Edit); }

Node color_component_sliders()
{
    return K::dynamic([](State& state, Context&) {
        // Both styles depend on the theme, and the field's also on the colour, so they are made
        // anew in each build and shared by the three controls.
        const ui::TextFieldStyle field = component_field_style(state);
        const ui::StripStyle strip = strip_style(state);
        return K::row_spaced(10, component_control(state, 0, field, strip), component_control(state, 1, field, strip),
                             component_control(state, 2, field, strip));
    });
}

}  // namespace app
