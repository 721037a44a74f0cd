#pragma once
// The two-theme palette.

#include <color/convert.h>
#include <cstdint>

namespace app {

enum class ThemeColor : std::uint8_t { Background, Control, Outline, Highlight };

// A palette colour of the dark (true) or light (false) theme.
platform::color::Rgba palette_color(ThemeColor color, bool dark);

}  // namespace app
