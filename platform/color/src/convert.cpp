#include "color/convert.h"

#include <cmath>
#include <numbers>

namespace platform::color {
namespace {

using Vec3d = std::array<double, 3>;

Vec3d widen(Vec3 v) { return {v[0], v[1], v[2]}; }
Vec3 narrow(Vec3d v) { return {float(v[0]), float(v[1]), float(v[2])}; }

double to_linear(double c)
{
    const double magnitude = std::fabs(c);
    const double linear = magnitude <= 0.04045 ? magnitude / 12.92 : std::pow((magnitude + 0.055) / 1.055, 2.4);
    return std::copysign(linear, c);
}

double to_gamma(double c)
{
    const double magnitude = std::fabs(c);
    const double encoded = magnitude <= 0.0031308 ? magnitude * 12.92 : 1.055 * std::pow(magnitude, 1 / 2.4) - 0.055;
    return std::copysign(encoded, c);
}

// The OKLab matrices for linear sRGB input (M2 * cbrt(M1 * rgb) and its inverse).
Vec3d lrgb_to_oklab(Vec3d c)
{
    const double l = std::cbrt(0.4122214708 * c[0] + 0.5363325363 * c[1] + 0.0514459929 * c[2]);
    const double m = std::cbrt(0.2119034982 * c[0] + 0.6806995451 * c[1] + 0.1073969566 * c[2]);
    const double s = std::cbrt(0.0883024619 * c[0] + 0.2817188376 * c[1] + 0.6299787005 * c[2]);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Vec3d oklab_to_lrgb(Vec3d lab)
{
    const double l = lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2];
    const double m = lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2];
    const double s = lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2];
    const double l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
    return {+4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3,
            -1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3,
            -0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3};
}

Vec3d lab_to_lch(Vec3d lab)
{
    double hue = std::atan2(lab[2], lab[1]) * (180 / std::numbers::pi);
    if (hue < 0) hue += 360;
    return {lab[0], std::hypot(lab[1], lab[2]), hue};
}

Vec3d lch_to_lab(Vec3d lch)
{
    const double radians = lch[2] * (std::numbers::pi / 180);
    return {lch[0], lch[1] * std::cos(radians), lch[1] * std::sin(radians)};
}

Vec3d map(Vec3d v, double (*f)(double)) { return {f(v[0]), f(v[1]), f(v[2])}; }

}  // namespace

float srgb_to_linear(float channel) { return float(to_linear(channel)); }
float linear_to_srgb(float channel) { return float(to_gamma(channel)); }
Vec3 srgb_to_linear(Vec3 rgb) { return narrow(map(widen(rgb), to_linear)); }
Vec3 linear_to_srgb(Vec3 rgb) { return narrow(map(widen(rgb), to_gamma)); }

Vec3 linear_srgb_to_oklab(Vec3 rgb) { return narrow(lrgb_to_oklab(widen(rgb))); }
Vec3 oklab_to_linear_srgb(Vec3 lab) { return narrow(oklab_to_lrgb(widen(lab))); }
Vec3 oklab_to_oklch(Vec3 lab) { return narrow(lab_to_lch(widen(lab))); }
Vec3 oklch_to_oklab(Vec3 lch) { return narrow(lch_to_lab(widen(lch))); }

// The chained forms stay in double throughout, so a round trip loses only the final narrowing.
Vec3 srgb_to_oklab(Vec3 rgb) { return narrow(lrgb_to_oklab(map(widen(rgb), to_linear))); }
Vec3 oklab_to_srgb(Vec3 lab) { return narrow(map(oklab_to_lrgb(widen(lab)), to_gamma)); }
Vec3 srgb_to_oklch(Vec3 rgb) { return narrow(lab_to_lch(lrgb_to_oklab(map(widen(rgb), to_linear)))); }
Vec3 oklch_to_srgb(Vec3 lch) { return narrow(map(oklab_to_lrgb(lch_to_lab(widen(lch))), to_gamma)); }

Rgba adjust_lightness(Rgba color, float delta)
{
    Vec3d lab = lrgb_to_oklab(map({color.r, color.g, color.b}, to_linear));
    lab[0] += delta;
    const Vec3d rgb = map(oklab_to_lrgb(lab), to_gamma);
    return {float(rgb[0]), float(rgb[1]), float(rgb[2]), color.a};
}

}  // namespace platform::color
