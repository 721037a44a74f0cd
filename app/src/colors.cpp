/*
 * Picks colours that stay visible on or beside a given colour value, and the colours one notch to
 * either side of it. Values of every mode first go through display_color, so the luminance
 * thresholds apply to sRGB channels whatever the mode.
 */
#include "app/colors.h"

#include <algorithm>
#include <cmath>

namespace app {
namespace {

namespace color = platform::color;

// Linear-light relative luminance; NaN for NaN channels.
float luminance(color::Rgba c)
{
    const auto lin = color::srgb_to_linear(color::Vec3{c.r, c.g, c.b});
    return 0.2126f * lin[0] + 0.7152f * lin[1] + 0.0722f * lin[2];
}

}  // namespace

color::Rgba swatch_text_color(const ColorValue& value)
{
    const color::Rgba shown = display_color(value);
    // Alpha scales the luminance: white at alpha 0.4 counts as 0.4 and gets white text. NaN fails
    // the comparison and also gives white.
    return luminance(shown) * shown.a > 0.5f ? color::Rgba{0, 0, 0, 1} : color::Rgba{1, 1, 1, 1};
}

color::Rgba accent_color(const ColorValue& value, color::Rgba contrast)
{
    const color::Rgba shown = display_color(value);
    const float y = luminance(shown);
    return y >= 0.15f && y < 0.9f ? contrast : shown;
}

color::Rgba edited_outline_color(color::Rgba accent, color::Rgba fill, color::Rgba contrast)
{
    const float a = luminance(accent), f = luminance(fill);
    // A contrast ratio from 1 up: luminances 0.5 and 0.4 give 0.55 / 0.45, about 1.22, so the
    // contrast colour is used.
    const float ratio = (std::max(a, f) + 0.05f) / (std::min(a, f) + 0.05f);
    return ratio < 1.5f ? contrast : accent;
}

NotchColors notch_colors(const ColorValue& value, std::size_t index)
{
    const ColorComponent& component = value.mode->components[index];
    const float notch = notch_pixels * component.drag_per_pixel;
    ColorValue lower = value, upper = value;
    float& down = lower.components[index];
    float& up = upper.components[index];
    // A wrapping component continues at its other end, 359 + 5 becoming 4 on a 0 to 360 hue;
    // others stop at the limit, where that side shows the unchanged colour.
    if (component.wraps) {
        down = wrap_once(down - notch, component);
        up = wrap_once(up + notch, component);
    } else {
        down = clamp_to(down - notch, component);
        up = clamp_to(up + notch, component);
    }
    return {display_color(lower), display_color(upper)};
}

}  // namespace app
