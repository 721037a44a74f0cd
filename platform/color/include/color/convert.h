#pragma once
// Conversions between gamma-encoded sRGB, linear sRGB, OKLab and OKLCH, and from any parsed colour to
// sRGB. Computed in double, handed out as 32-bit floats. Nothing is clamped: out-of-gamut values pass through, the
// transfer function is extended to negative values by odd symmetry, as CSS does.

#include <array>
#include <optional>

#include "color/parse.h"
#include "color/rgba.h"

namespace platform::color {

using Vec3 = std::array<float, 3>;

float srgb_to_linear(float channel);
float linear_to_srgb(float channel);

Vec3 srgb_to_linear(Vec3 rgb);
Vec3 linear_to_srgb(Vec3 rgb);

Vec3 linear_srgb_to_oklab(Vec3 rgb);
Vec3 oklab_to_linear_srgb(Vec3 lab);

// Hue in degrees, 0 <= H <= 360 (atan2 plus 360 when negative); no special case for grey.
Vec3 oklab_to_oklch(Vec3 lab);
Vec3 oklch_to_oklab(Vec3 lch);

Vec3 srgb_to_oklab(Vec3 rgb);
Vec3 oklab_to_srgb(Vec3 lab);
Vec3 srgb_to_oklch(Vec3 rgb);
Vec3 oklch_to_srgb(Vec3 lch);

// A parsed colour in gamma-encoded sRGB, alpha carried over. Every space of `Space` converts; colours
// outside the sRGB gamut come back outside 0..1 and are the caller's to clamp or map. Lab, LCH and
// XYZ-D50 are adapted to D65 with the Bradford transform. Empty only for a space this does not know.
std::optional<Rgba> to_srgb(const ParsedColor& color);

// Lightens (positive delta) or darkens a colour by moving its OKLab lightness; a, b and alpha stay.
Rgba adjust_lightness(Rgba color, float delta);

}  // namespace platform::color
