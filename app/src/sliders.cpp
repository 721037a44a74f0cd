// The component sliders: per component a field to type the value into and a strip to drag it with.
#include <ui/text_field.h>
#include <ui/view.h>

#include "app/colors.h"
#include "app/icons.h"
#include "app/view.h"

namespace app {

using K = ui::Builders<State>;
using platform::color::Rgba;

namespace {

// Ringed, so that a pill in the strip's own colour (white on the light strip) still shows.
Node notch_pill(ui::ViewId id, Rgba color, Rgba ring)
{
    return ring_around(id, color, ring, 5).width(5).height(20).pad(5);
}

Node chevron(ui::ViewId id, std::string_view picture, Rgba color)
{
    return K::view(ui::svg(id, std::string(picture)).fill(color)).finish().height(30).width(8);
}

void drag_component(State& state, AppState& app, std::size_t index, ui::DragPhase phase,
                    const ui::interaction::DragInfo& drag)
{
    ColorValue color = state.color;
    if (phase == ui::DragPhase::Start) {
        state.dragging_component = index;
        app.end_editing();
    } else {
        color = step_component(color, index, float(drag.delta.x));
    }
    const bool end = phase == ui::DragPhase::End;
    if (end) state.dragging_component.reset();
    if (state.set_color(color, Clamp::No, end ? ColorChange::Done : ColorChange::Step)) save_state(state, app);
}

Node drag_strip(State& state, std::size_t index)
{
    const ui::ViewId i = index;
    const NotchColors notches = notch_colors(state.color, index);
    const Rgba ink = state.theme_inverted(ThemeColor::Background);
    const bool active = state.dragging_component == index || (state.slider_hovered[index] && !state.dragging_component);

    const Rgba ring = state.theme(ThemeColor::Outline);
    auto strip = K::row(notch_pill(ui::id() ^ i, notches.lower, ring), chevron(ui::id() ^ i, icons::chevron_left, ink),
                        K::space().height(0).width(20), chevron(ui::id() ^ i, icons::chevron_right, ink),
                        notch_pill(ui::id() ^ i, notches.upper, ring));
    auto background = K::view(ui::rect(ui::id() ^ i)
                                  .corner_rounding(5)
                                  .stroke(state.theme(ThemeColor::Highlight), 1)
                                  .fill(state.theme(active ? ThemeColor::Outline : ThemeColor::Control)))
                          .finish();
    auto hit_area =
        K::view(ui::rect(ui::id() ^ i).fill({0, 0, 0, 0}))
            .on_hover([index](State& s, AppState&, bool inside) { s.slider_hovered[index] = inside; })
            .on_drag([index](State& s, AppState& app, ui::DragPhase phase, const ui::interaction::DragInfo& drag) {
                drag_component(s, app, index, phase, drag);
            })
            .finish();
    return std::move(strip).attach_under(std::move(background)).attach_over(std::move(hit_area));
}

// Typing stores each valid value at once, so the swatch and the pills follow; the texts are rewritten when
// editing ends.
void component_edited(State& state, AppState& app, std::size_t index, bool oklch, std::optional<std::string> text)
{
    if (text) {
        if (auto value = parse_component_input(*text, oklch)) {
            state.color.components[index] = *value;
            state.color_changed_by_user = true;
        }
        return;
    }
    end_component_edit(state, app);
}

Node component_field(State& state, std::size_t index)
{
    const Rgba accent = accent_color(state.color, state.theme_inverted(ThemeColor::Background));
    const Rgba ink = state.theme_inverted(ThemeColor::Background);
    const bool oklch = state.oklch_mode;
    ui::TextField<State> field(
        component_field_id(index),
        ui::Binding<State, ui::TextState>([index](State& s) { return s.component_fields[index]; },
                                          [index](State& s, ui::TextState t) { s.component_fields[index] = t; }));
    field.on_edit([index, oklch](State& s, AppState& app, std::optional<std::string> text) {
        component_edited(s, app, index, oklch, std::move(text));
    });
    field.font_size(18)
        .font_weight(400)
        .line_height(1)
        .alignment(platform::text::Alignment::Middle)
        .wrap(false)
        .text_fill(ink)
        .cursor_fill(ink)
        .selection_fill({accent.r, accent.g, accent.b, 0.5f})
        .background_fill(state.theme(ThemeColor::Control))
        .border(1, state.theme(ThemeColor::Highlight),
                edited_outline_color(accent, state.theme(ThemeColor::Control), ink))
        .corner_rounding(5)
        .padding(5)
        .end_on_enter(true)
        .end_on_escape(true);
    return std::move(field).finish();
}

}  // namespace

ui::ViewId component_field_id(std::size_t index)
{
    constexpr ui::ViewId fields = ui::id();
    return fields ^ index;
}

void end_component_edit(State& state, AppState& app)
{
    if (state.set_color(state.color, Clamp::Yes, ColorChange::Done)) save_state(state, app);
}

Node color_component_sliders()
{
    return K::dynamic([](State& state, AppState&) {
        return K::row_spaced(10, K::column_spaced(5, component_field(state, 0), drag_strip(state, 0)),
                             K::column_spaced(5, component_field(state, 1), drag_strip(state, 1)),
                             K::column_spaced(5, component_field(state, 2), drag_strip(state, 2)));
    });
}

}  // namespace app
