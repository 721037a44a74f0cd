#pragma once
// The window's view tree and the builders of its parts. Each returns a node whose contents are rebuilt
// from State on every layout pass.

#include <cstddef>
#include <string_view>

#include <ui/binding.h>

#include "app/app.h"

namespace app {

using Action = void (*)(State&, AppState&);

// A binding to one field of State, such as &State::copy_button.
template <class T>
ui::Binding<State, T> bind(T State::*field)
{
    return {[field](State& s) { return s.*field; }, [field](State& s, T value) { s.*field = std::move(value); }};
}

// The whole window (the builder of the root Dynamic node).
Node main_view(State& state, AppState& app);

// A 30 × 30 icon button: the theme's control fill, the icon in the theme's contrast colour, lighter while
// hovered and darker while pressed, and a 1-pixel ring in the theme's outline colour around it.
Node app_button(ui::Binding<State, ui::ButtonState> binding, std::string_view icon, Action action, ui::ViewId id,
                float icon_padding);

// A filled rounded rectangle with a 1-pixel ring just outside its area, so that it shows on any background.
Node ring_around(ui::ViewId id, platform::color::Rgba fill, platform::color::Rgba ring, float corner_rounding);

// The 40 × 20 RGB/OKLCH switch; on is OKLCH.
Node mode_toggle_button();

// The three component controls under the swatch: a field to type into and a strip to drag.
Node color_component_sliders();
// The id of component field `index` (0..2).
ui::ViewId component_field_id(std::size_t index);
// What the end of a component field's edit does: clamps, rewrites the texts and saves.
void end_component_edit(State& state, AppState& app);

// The small text button at the top right that shows and drives the update flow.
Node update_button();

// The eyedropper's button at the top left: the pipette in the update button's colours.
Node pick_button();

}  // namespace app
