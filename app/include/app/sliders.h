#pragma once
// The three component controls under the swatch: per component a field to type the value into and a strip
// to drag it with, laid out from the current mode's row of the mode table.

#include <cstddef>
#include <optional>

#include <ui/gesture.h>
#include <ui/text_field.h>

#include "app/app.h"

namespace app {

// The row of three controls (a Dynamic node, rebuilt from State on every layout pass).
Node color_component_sliders();
// The component fields' style in the current theme, their accent taken from the colour.
ui::TextFieldStyle component_field_style(const State& state);
// The id of component field `index` (0..2).
ui::ViewId component_field_id(std::size_t index);
// The strips' group, and the id of the drag strip of component `index` (0..2).
inline constexpr ui::ViewId component_strips = ui::const_hash("app::component_strips", 0, 0);
ui::ViewId component_strip_id(std::size_t index);
// The component whose strip is being dragged, if any.
std::optional<std::size_t> dragged_component(const State& state);
// What the end of a component field's edit does: the colour clamped, the texts rewritten, due for saving.
void end_component_edit(State& state, Context& context);

}  // namespace app
