/*
 * Shifts a control's colour by 0.1 in lightness: darker while depressed, even if hovered too, else
 * lighter while hovered.
 */
#include "ui/control.h"

#include <color/convert.h>

namespace ui {

Color interaction_tint(Color color, bool hovered, bool depressed)
{
    constexpr float step = 0.1f;
    if (depressed) return platform::color::adjust_lightness(color, -step);
    if (hovered) return platform::color::adjust_lightness(color, step);
    return color;
}

}  // namespace ui
