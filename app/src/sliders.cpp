// The component sliders: per component a field to type the value into and a strip to drag it with.
#include <ui/view.h>

#include "app/colors.h"
#include "app/icons.h"
#include "app/view.h"

namespace app {

using K = ui::Builders<State>;
using platform::color::Rgba;

namespace {

Node notch_pill(ui::ViewId id, Rgba color)
{
    return K::view(ui::rect(id).fill(color).corner_rounding(5)).finish().width(5).height(20).pad(5);
}

Node chevron(ui::ViewId id, std::string_view picture, Rgba color)
{
    return K::view(ui::svg(id, std::string(picture)).fill(color)).finish().height(30).width(8);
}

void drag_component(State& state, AppState& app, std::size_t index, ui::DragPhase phase,
                    const ui::interaction::DragInfo& drag)
{
    switch (phase) {
    case ui::DragPhase::Start:
        state.dragging_component = index;
        // TODO(text field): app.end_editing();
        break;
    case ui::DragPhase::Move:
    case ui::DragPhase::End: state.update_component(index, float(drag.delta.x)); break;
    }
    state.sync_component_fields();
    state.update_text();
    if (phase == ui::DragPhase::End) {
        state.dragging_component.reset();
        save_state(state, app);
    }
}

Node drag_strip(State& state, std::size_t index)
{
    const ui::ViewId i = index;
    const NotchColors notches = notch_colors(state.color, index);
    const Rgba ink = state.theme_inverted(ThemeColor::Background);
    const bool active = state.dragging_component == index || (state.slider_hovered[index] && !state.dragging_component);

    auto strip = K::row(notch_pill(ui::id() ^ i, notches.lower), chevron(ui::id() ^ i, icons::chevron_left, ink),
                        K::space().height(0).width(20), chevron(ui::id() ^ i, icons::chevron_right, ink),
                        notch_pill(ui::id() ^ i, notches.upper));
    auto background = K::view(ui::rect(ui::id() ^ i)
                                   .corner_rounding(5)
                                   .stroke(state.theme(ThemeColor::Highlight), 1)
                                   .fill(state.theme(active ? ThemeColor::Outline : ThemeColor::Control)))
                          .finish();
    auto hit_area = K::view(ui::rect(ui::id() ^ i).fill({0, 0, 0, 0}))
                        .on_hover([index](State& s, AppState&, bool inside) { s.slider_hovered[index] = inside; })
                        .on_drag([index](State& s, AppState& app, ui::DragPhase phase,
                                         const ui::interaction::DragInfo& drag) {
                            drag_component(s, app, index, phase, drag);
                        })
                        .finish();
    return std::move(strip).attach_under(std::move(background)).attach_over(std::move(hit_area));
}

Node component_field(State& state, std::size_t index)
{
    const ui::ViewId i = index;
    return K::view(ui::text(ui::id() ^ i, state.component_fields[index].text)
                       .size(18)
                       .weight(400)
                       .fill(state.theme_inverted(ThemeColor::Background)))
        .finish()
        .pad(5)
        .attach_under(K::view(ui::rect(ui::id() ^ i)
                                  .fill(state.theme(ThemeColor::Control))
                                  .stroke(state.theme(ThemeColor::Highlight), 1)
                                  .corner_rounding(5))
                          .finish());
}

}  // namespace

Node color_component_sliders()
{
    return K::dynamic([](State& state, AppState&) {
        return K::row_spaced(10, K::column_spaced(5, component_field(state, 0), drag_strip(state, 0)),
                             K::column_spaced(5, component_field(state, 1), drag_strip(state, 1)),
                             K::column_spaced(5, component_field(state, 2), drag_strip(state, 2)));
    });
}

}  // namespace app
