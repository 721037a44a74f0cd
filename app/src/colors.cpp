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

color::Rgba display_color(const ColorValue& value)
{
    const auto& c = value.components;
    if (value.is_rgb()) return {c[0], c[1], c[2], c[3]};
    const auto rgb = color::oklch_to_srgb({c[0], c[1], c[2]});
    return {rgb[0], rgb[1], rgb[2], c[3]};
}

color::Rgba swatch_text_color(const ColorValue& value)
{
    const color::Rgba shown = display_color(value);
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
    const float ratio = (std::max(a, f) + 0.05f) / (std::min(a, f) + 0.05f);
    return ratio < 1.5f ? contrast : accent;
}

NotchColors notch_colors(const ColorValue& value, std::size_t index)
{
    ColorValue lower = value, upper = value;
    float& down = lower.components[index];
    float& up = upper.components[index];
    if (value.is_rgb() || index == 0) {
        down = clamp_component(down - 0.15f, 1);
        up = clamp_component(up + 0.15f, 1);
    } else if (index == 1) {
        down = clamp_component(down - 0.075f, 0.5f);
        up = clamp_component(up + 0.075f, 0.5f);
    } else {
        down = wrap_hue(down - 75);
        up = wrap_hue(up + 75);
    }
    return {display_color(lower), display_color(upper)};
}

}  // namespace app
