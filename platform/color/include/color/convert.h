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

// The components of a colour in `from` expressed in `to`, each in the units `Space` gives (hue in degrees
// within 0 <= H < 360, 0 for no chroma or saturation), through linear sRGB in double. Lab and LCH are D50
// (Bradford), as CSS's lab() and lch() are. HSL and HWB of a colour outside sRGB follow CSS: a negative
// saturation turns the hue half round. Nothing is clamped.
Vec3 convert(Vec3 components, Space from, Space to);

// Whether `components` in `from` lie within the gamut of the RGB space `gamut` (Srgb, SrgbLinear, DisplayP3,
// A98Rgb, ProphotoRgb, Rec2020): every linear channel within -epsilon..1 + epsilon. The default is colorjs's,
// wide enough for float noise on a colour that was converted from one inside.
bool in_gamut(Vec3 components, Space from, Space gamut, float epsilon = 7.5e-5f);

// Distance in OKLab (deltaEOK), 0.02 being a just noticeable difference.
float delta_e_ok(Vec3 oklab, Vec3 other_oklab);

// The colour in the RGB space `gamut`, gamma-encoded within 0..1, by CSS Color 4's gamut mapping: OKLCH
// lightness 1 or more is white and 0 or less black; otherwise OKLCH chroma is reduced by binary search until
// clipping the colour moves it by less than deltaEOK 0.02, and the clipped colour is taken. Never plain
// channel clipping of a colour further than that.
Vec3 map_to_gamut(Vec3 components, Space from, Space gamut);

// Lightens (positive delta) or darkens a colour by moving its OKLab lightness; a, b and alpha stay.
Rgba adjust_lightness(Rgba color, float delta);

}  // namespace platform::color
