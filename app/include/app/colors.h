#pragma once
// The colours the window derives from the current colour: what the swatch shows, the text drawn on it,
// the accent of the component fields and the notch pills of the sliders.

#include <color/convert.h>

#include <cstddef>

#include "app/color_modes.h"

namespace app {

// Black on colours whose linear luminance times alpha is above 0.5, else white.
platform::color::Rgba swatch_text_color(const ColorValue& color);

// The component fields' edited outline and selection: the theme's contrast colour (`contrast`) for
// colours of middle luminance (0.15 <= Y < 0.9, alpha ignored), else the display colour itself.
platform::color::Rgba accent_color(const ColorValue& color, platform::color::Rgba contrast);

// The outline of the field being edited: the accent, unless it would hardly show against the field's fill
// (white on the light theme's grey, black on the dark theme's: a contrast ratio below 1.5); then `contrast`.
platform::color::Rgba edited_outline_color(platform::color::Rgba accent, platform::color::Rgba fill,
                                           platform::color::Rgba contrast);

struct NotchColors {
    platform::color::Rgba lower, upper;
};

// The colour one notch down and up in component `index` (0..2), in the colour's own mode: clamped, or
// wrapped for a component that wraps.
NotchColors notch_colors(const ColorValue& color, std::size_t index);

}  // namespace app
