/*
 * Each conversion pivots on linear sRGB: to_linear_srgb decodes the source space into it and
 * from_linear_srgb encodes the target space out of it, so a space needs one way in and one way
 * out, not a route per pair. The helpers work in double, and the public functions widen their
 * floats on entry and narrow them once on return. to_srgb has its own switch, which takes the wide
 * RGB spaces, Lab and LCH through XYZ step by step. map_to_gamut builds on the same two functions,
 * searching over OKLCH chroma and measuring the error in OKLab. The matrices are compile-time
 * constants, several derived from earlier ones, so their order of definition matters.
 */
#include "color/convert.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::color {
namespace {

using Vec3d = std::array<double, 3>;

// Float to double is exact, so rounding enters only with the arithmetic and with narrow.
Vec3d widen(Vec3 v) { return {v[0], v[1], v[2]}; }
Vec3 narrow(Vec3d v) { return {float(v[0]), float(v[1]), float(v[2])}; }

// The curve works on the magnitude and the sign is put back afterwards, because std::pow of a
// negative base with exponent 2.4 is NaN. So 0.5 gives about 0.214 and -0.5 gives about -0.214.
double to_linear(double c)
{
    const double magnitude = std::fabs(c);
    const double linear = magnitude <= 0.04045 ? magnitude / 12.92 : std::pow((magnitude + 0.055) / 1.055, 2.4);
    return std::copysign(linear, c);
}

// Inverse of to_linear, with the same handling of sign. The two thresholds belong together:
// 0.0031308 * 12.92 is about 0.04045, where to_linear changes branch.
double to_gamma(double c)
{
    const double magnitude = std::fabs(c);
    const double encoded = magnitude <= 0.0031308 ? magnitude * 12.92 : 1.055 * std::pow(magnitude, 1 / 2.4) - 0.055;
    return std::copysign(encoded, c);
}

// The OKLab matrices for linear sRGB input (M2 * cbrt(M1 * rgb) and its inverse).
Vec3d lrgb_to_oklab(Vec3d c)
{
    // std::cbrt takes negative arguments, so a colour outside sRGB passes through without NaN.
    // Each row's weights add up to 1 within rounding, so white (1, 1, 1) gives l = m = s = 1 and
    // hence L = 1.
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
    // Cubing undoes the cube roots of lrgb_to_oklab and keeps the sign, so negative values survive
    // the round trip.
    const double l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
    return {+4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3,
            -1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3,
            -0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3};
}

// Serves CIE Lab and OKLab alike, as both are a lightness with two opponent axes. atan2 gives
// -180..180 degrees, so b = -1 with a = 0 comes out as -90 and becomes 270. A tiny negative angle
// can round to exactly 360, which polar folds back to 0.
Vec3d lab_to_lch(Vec3d lab)
{
    double hue = std::atan2(lab[2], lab[1]) * (180 / std::numbers::pi);
    if (hue < 0) hue += 360;
    return {lab[0], std::hypot(lab[1], lab[2]), hue};
}

// Needs no wrapping of the hue, as sine and cosine are periodic. With chroma 0, a and b are 0
// whatever finite hue is given.
Vec3d lch_to_lab(Vec3d lch)
{
    const double radians = lch[2] * (std::numbers::pi / 180);
    return {lch[0], lch[1] * std::cos(radians), lch[1] * std::sin(radians)};
}

// Applies one transfer function to each channel; f has to be a plain function or a lambda without
// captures.
Vec3d map(Vec3d v, double (*f)(double)) { return {f(v[0]), f(v[1]), f(v[2])}; }

// [SECTION] Other spaces, on the way to sRGB. Matrices as CSS Color 4 gives them, rational where it does.

using Mat3 = std::array<Vec3d, 3>;

// Matrix rows times a column vector, so in product(a, b) the right-hand matrix acts first.
constexpr Vec3d mul(const Mat3& m, Vec3d v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

constexpr Mat3 xyz_d65_to_lrgb{{{12831 / 3959.0, -329 / 214.0, -1974 / 3959.0},
                                {-851781 / 878810.0, 1648619 / 878810.0, 36519 / 878810.0},
                                {705 / 12673.0, -2585 / 12673.0, 705 / 667.0}}};

// Moves XYZ from a D50 white to a D65 white. It has to come before xyz_d65_to_lrgb whenever the
// source is D50 based: XYZ-D50, Lab, LCH and ProPhoto.
constexpr Mat3 bradford_d50_to_d65{{{0.955473421488075, -0.02309845494876471, 0.06325924320057072},
                                    {-0.0283697093338637, 1.0099953980813041, 0.021041441191917323},
                                    {0.012314014864481998, -0.020507649298898964, 1.330365926242124}}};

constexpr Mat3 display_p3_to_xyz_d65{{{608311 / 1250200.0, 189793 / 714400.0, 198249 / 1000160.0},
                                      {35783 / 156275.0, 247089 / 357200.0, 198249 / 2500400.0},
                                      {0, 32229 / 714400.0, 5220557 / 5000800.0}}};

constexpr Mat3 a98_to_xyz_d65{{{573536 / 994567.0, 263643 / 1420810.0, 187206 / 994567.0},
                               {591459 / 1989134.0, 6239551 / 9945670.0, 374412 / 4972835.0},
                               {53769 / 1989134.0, 351524 / 4972835.0, 4929758 / 4972835.0}}};

// The one RGB matrix here that leads to D50 rather than D65, so ProPhoto goes on through the
// Bradford step and the others do not.
constexpr Mat3 prophoto_to_xyz_d50{{{0.7977666449006423, 0.13518129740053308, 0.0313477341283922},
                                    {0.2880748288194013, 0.711835234241873, 0.00008993693872564},
                                    {0, 0, 0.8251046025104602}}};

constexpr Mat3 rec2020_to_xyz_d65{{{63426534 / 99577255.0, 20160776 / 139408157.0, 47086771 / 278816314.0},
                                   {26158966 / 99577255.0, 472592308 / 697040785.0, 8267143 / 139408157.0},
                                   {0, 19567812 / 697040785.0, 295819943 / 278816314.0}}};

// Composes two steps into one matrix: mul(product(a, b), v) equals mul(a, mul(b, v)) up to
// rounding. m must start zeroed because the loop accumulates into it.
constexpr Mat3 product(const Mat3& a, const Mat3& b)
{
    Mat3 m{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
}

// Transposed cofactors divided by the determinant. The matrix must not be singular; a constexpr
// caller with a zero determinant would fail to compile.
constexpr Mat3 inverse(const Mat3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            // Cofactor of (j, i), from the rows and columns other than j and i, in cyclic order.
            const std::size_t r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            // Taking the indices cyclically builds the alternating sign into the cofactor. For i =
            // 0, j = 1 this is m[2][1] * m[0][2] - m[2][2] * m[0][1], already negated, so no
            // separate sign factor is needed.
            r[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    return r;
}

// Transfer functions to linear light, odd-symmetric like the sRGB one.
double a98_to_linear(double c) { return std::copysign(std::pow(std::fabs(c), 563 / 256.0), c); }

double prophoto_to_linear(double c)
{
    const double magnitude = std::fabs(c);
    // The threshold is on the encoded value: 16/512 decodes to 1/512, the point where
    // prophoto_from_linear switches back. The linear branch divides c itself and so keeps its
    // sign; only the power branch needs copysign.
    return magnitude <= 16 / 512.0 ? c / 16 : std::copysign(std::pow(magnitude, 1.8), c);
}

// CSS Color 4 gives rec2020 a pure 2.4 gamma (BT.1886 with no black lift), not BT.2020's camera curve.
double rec2020_to_linear(double c) { return std::copysign(std::pow(std::fabs(c), 2.4), c); }

// CIE Lab (D50 white) to XYZ-D50.
Vec3d lab_to_xyz_d50(Vec3d lab)
{
    // kappa * epsilon is 216/27 = 8, so the test on y below switches from the cube to the straight
    // segment at L = 8.
    constexpr double kappa = 24389 / 27.0, epsilon = 216 / 24389.0;
    const double f1 = (lab[0] + 16) / 116;
    const double f0 = lab[1] / 500 + f1;
    const double f2 = f1 - lab[2] / 200;
    const double x = f0 * f0 * f0 > epsilon ? f0 * f0 * f0 : (116 * f0 - 16) / kappa;
    const double y = lab[0] > kappa * epsilon ? f1 * f1 * f1 : lab[0] / kappa;
    const double z = f2 * f2 * f2 > epsilon ? f2 * f2 * f2 : (116 * f2 - 16) / kappa;
    // Scales by the D50 white, derived from its chromaticity (0.3457, 0.3585) with Y = 1. L = 100
    // with a = b = 0 gives about (0.9643, 1, 0.8251), the white itself.
    return {x * (0.3457 / 0.3585), y, z * ((1 - 0.3457 - 0.3585) / 0.3585)};
}

Vec3d xyz_d65_to_srgb(Vec3d xyz) { return map(mul(xyz_d65_to_lrgb, xyz), to_gamma); }
Vec3d xyz_d50_to_srgb(Vec3d xyz) { return xyz_d65_to_srgb(mul(bradford_d50_to_d65, xyz)); }

// Hue in degrees, saturation and lightness 0..1.
Vec3d hsl_to_srgb(double hue, double saturation, double lightness)
{
    // fmod keeps the sign of its first argument, so -30 stays -30 and needs the addition to become
    // 330; 400 becomes 40.
    hue = std::fmod(hue, 360);
    if (hue < 0) hue += 360;
    // Half the distance between the largest and the smallest channel; the channels lie between
    // lightness - a and lightness + a.
    const double a = saturation * std::min(lightness, 1 - lightness);
    auto channel = [&](double n) {
        // k is the channel's place on a wheel of twelve 30-degree steps. The clamp gives lightness
        // + a for k up to 2 or from 10, lightness - a for k from 4 to 8, and a ramp in between.
        // Hue 0 at full saturation and lightness 0.5 has k = 0, 8 and 4 for red, green and blue,
        // hence (1, 0, 0).
        const double k = std::fmod(n + hue / 30, 12);
        return lightness - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    };
    return {channel(0), channel(8), channel(4)};
}

Vec3d hwb_to_srgb(double hue, double white, double black)
{
    // Whiteness and blackness that fill the colour leave no room for hue, so only their ratio
    // counts: 0.6 and 0.6 give grey 0.5. The sum is at least 1 here, so the division cannot be by
    // zero.
    if (white + black >= 1) {
        const double grey = white / (white + black);
        return {grey, grey, grey};
    }
    Vec3d rgb = hsl_to_srgb(hue, 1, 0.5);
    // Squeezes the pure hue into the range white..1 - black: a channel at 0 becomes white and a
    // channel at 1 becomes 1 - black.
    for (double& c : rgb) c = c * (1 - white - black) + white;
    return rgb;
}

// [SECTION] The way back from linear sRGB, for convert(): every space reached through one matrix from linear sRGB.

constexpr Mat3 lrgb_to_xyz_d65 = inverse(xyz_d65_to_lrgb);
// Linear sRGB reaches D65 first and is then adapted back to D50, so the inverse Bradford matrix
// stands on the left.
constexpr Mat3 lrgb_to_xyz_d50 = product(inverse(bradford_d50_to_d65), lrgb_to_xyz_d65);
constexpr Mat3 xyz_d50_to_lrgb = product(xyz_d65_to_lrgb, bradford_d50_to_d65);
constexpr Mat3 display_p3_to_lrgb = product(xyz_d65_to_lrgb, display_p3_to_xyz_d65);
constexpr Mat3 a98_to_lrgb = product(xyz_d65_to_lrgb, a98_to_xyz_d65);
constexpr Mat3 prophoto_to_lrgb = product(xyz_d50_to_lrgb, prophoto_to_xyz_d50);
constexpr Mat3 rec2020_to_lrgb = product(xyz_d65_to_lrgb, rec2020_to_xyz_d65);
// Inverts the composed matrix instead of using a second set of constants, so each direction undoes
// the other to within double rounding. A change to a source matrix carries through to both.
constexpr Mat3 lrgb_to_display_p3 = inverse(display_p3_to_lrgb);
constexpr Mat3 lrgb_to_a98 = inverse(a98_to_lrgb);
constexpr Mat3 lrgb_to_prophoto = inverse(prophoto_to_lrgb);
constexpr Mat3 lrgb_to_rec2020 = inverse(rec2020_to_lrgb);

double a98_from_linear(double c) { return std::copysign(std::pow(std::fabs(c), 256 / 563.0), c); }

double prophoto_from_linear(double c)
{
    const double magnitude = std::fabs(c);
    // 1/512 times 16 is 16/512, the encoded threshold of prophoto_to_linear, so both functions
    // split the range at the same point.
    return magnitude < 1 / 512.0 ? c * 16 : std::copysign(std::pow(magnitude, 1 / 1.8), c);
}

double rec2020_from_linear(double c) { return std::copysign(std::pow(std::fabs(c), 1 / 2.4), c); }

Vec3d xyz_d50_to_lab(Vec3d xyz)
{
    constexpr double kappa = 24389 / 27.0, epsilon = 216 / 24389.0;
    const Vec3d white{0.3457 / 0.3585, 1, (1 - 0.3457 - 0.3585) / 0.3585};
    double f[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const double v = xyz[i] / white[i];
        // The two branches meet at epsilon: its cube root is 6/29, and (8 + 16) / 116 is 6/29 as
        // well. The straight branch also takes zero and negative values.
        f[i] = v > epsilon ? std::cbrt(v) : (kappa * v + 16) / 116;
    }
    return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

// A hue within 0 <= H < 360; 0 where a and b are both within noise of zero (colorjs's bound: a
// hundred-thousandth of the chroma's usual range), where atan2 of rounding errors would pick any hue.
Vec3d polar(Vec3d lab, double chroma_range)
{
    // The bound scales with the space: 0.0015 for LCH, called with 150, and 0.000004 for OKLCH,
    // called with 0.4. Only the hue is set to 0; the small chroma is kept as computed.
    if (std::fabs(lab[1]) < chroma_range * 1e-5 && std::fabs(lab[2]) < chroma_range * 1e-5)
        return {lab[0], std::hypot(lab[1], lab[2]), 0};
    Vec3d lch = lab_to_lch(lab);
    if (lch[2] >= 360) lch[2] -= 360;
    return lch;
}

// Hue, saturation and lightness (0..100) of gamma-encoded sRGB, as CSS Color 4 computes them.
Vec3d srgb_to_hsl(Vec3d rgb)
{
    const double max = std::max({rgb[0], rgb[1], rgb[2]});
    const double min = std::min({rgb[0], rgb[1], rgb[2]});
    const double lightness = (min + max) / 2;
    const double d = max - min;
    double hue = 0, saturation = 0;
    // Greys skip this block and keep hue 0 and saturation 0, which also avoids dividing by d = 0.
    if (d != 0) {
        // Lightness of exactly 0 or 1 with unequal channels occurs only outside sRGB, for example
        // (-0.5, 0.5, 0), and would make the divisor 0.
        saturation = lightness == 0 || lightness == 1 ? 0 : (max - lightness) / std::min(lightness, 1 - lightness);
        if (max == rgb[0])
            hue = (rgb[1] - rgb[2]) / d + (rgb[1] < rgb[2] ? 6 : 0);
        else if (max == rgb[1])
            hue = (rgb[2] - rgb[0]) / d + 2;
        else
            hue = (rgb[0] - rgb[1]) / d + 4;
        hue *= 60;
    }
    // Far outside sRGB the saturation comes out negative: the same colour has the opposite hue.
    if (saturation < 0) {
        // For (1.5, 1.2, 1.2) the lightness is 1.35 and the saturation 0.15 / -0.35, about -0.43.
        // It is reported as hue 180 with saturation 43, and hsl_to_srgb turns that back into the
        // same channels.
        hue += 180;
        saturation = -saturation;
    }
    // One subtraction is enough, as the hue is at most 360 before the half turn and 540 after it.
    if (hue >= 360) hue -= 360;
    return {hue, saturation * 100, lightness * 100};
}

// Whiteness is the smallest channel and blackness what the largest lacks to 1: (0.2, 0.6, 0.4)
// gives hue 150, whiteness 20 and blackness 40.
Vec3d srgb_to_hwb(Vec3d rgb)
{
    const double hue = srgb_to_hsl(rgb)[0];
    return {hue, std::min({rgb[0], rgb[1], rgb[2]}) * 100, (1 - std::max({rgb[0], rgb[1], rgb[2]})) * 100};
}

// First half of convert. A new space needs a case here, in from_linear_srgb and in to_srgb, which
// does not call this function.
Vec3d to_linear_srgb(Vec3d v, Space from)
{
    switch (from) {
    case Space::Srgb:
        return map(v, to_linear);
    case Space::SrgbLinear:
        return v;
    case Space::DisplayP3:
        return mul(display_p3_to_lrgb, map(v, to_linear));
    case Space::A98Rgb:
        return mul(a98_to_lrgb, map(v, a98_to_linear));
    case Space::ProphotoRgb:
        return mul(prophoto_to_lrgb, map(v, prophoto_to_linear));
    case Space::Rec2020:
        return mul(rec2020_to_lrgb, map(v, rec2020_to_linear));
    case Space::XyzD50:
        return mul(xyz_d50_to_lrgb, v);
    case Space::XyzD65:
        return mul(xyz_d65_to_lrgb, v);
    case Space::Hsl:
        // HSL and HWB carry percentages as 0..100 while the helpers expect 0..1. Both yield
        // gamma-encoded sRGB, which still has to be decoded.
        return map(hsl_to_srgb(v[0], v[1] / 100, v[2] / 100), to_linear);
    case Space::Hwb:
        return map(hwb_to_srgb(v[0], v[1] / 100, v[2] / 100), to_linear);
    case Space::Lab:
        return mul(xyz_d50_to_lrgb, lab_to_xyz_d50(v));
    case Space::Lch:
        return mul(xyz_d50_to_lrgb, lab_to_xyz_d50(lch_to_lab(v)));
    case Space::Oklab:
        return oklab_to_lrgb(v);
    case Space::Oklch:
        return oklab_to_lrgb(lch_to_lab(v));
    }
    // Reached only by a value that is none of the enumerators; it is passed through as if it were
    // already linear sRGB.
    return v;
}

// Second half of convert, mirroring to_linear_srgb. For the RGB spaces the matrix comes before the
// transfer function, the reverse of decoding, because the matrices hold only for linear light.
Vec3d from_linear_srgb(Vec3d v, Space to)
{
    switch (to) {
    case Space::Srgb:
        return map(v, to_gamma);
    case Space::SrgbLinear:
        return v;
    case Space::DisplayP3:
        return map(mul(lrgb_to_display_p3, v), to_gamma);
    case Space::A98Rgb:
        return map(mul(lrgb_to_a98, v), a98_from_linear);
    case Space::ProphotoRgb:
        return map(mul(lrgb_to_prophoto, v), prophoto_from_linear);
    case Space::Rec2020:
        return map(mul(lrgb_to_rec2020, v), rec2020_from_linear);
    case Space::XyzD50:
        return mul(lrgb_to_xyz_d50, v);
    case Space::XyzD65:
        return mul(lrgb_to_xyz_d65, v);
    case Space::Hsl:
        return srgb_to_hsl(map(v, to_gamma));
    case Space::Hwb:
        return srgb_to_hwb(map(v, to_gamma));
    case Space::Lab:
        return xyz_d50_to_lab(mul(lrgb_to_xyz_d50, v));
    case Space::Lch:
        // polar rather than lab_to_lch, so that greys get hue 0 instead of one picked by rounding
        // errors.
        return polar(xyz_d50_to_lab(mul(lrgb_to_xyz_d50, v)), 150);
    case Space::Oklab:
        return lrgb_to_oklab(v);
    case Space::Oklch:
        return polar(lrgb_to_oklab(v), 0.4);
    }
    return v;
}

// The spaces whose gamut is a 0..1 cube of channels, so that within and clamping make sense for
// them.
bool is_rgb(Space space)
{
    return space == Space::Srgb || space == Space::SrgbLinear || space == Space::DisplayP3 || space == Space::A98Rgb ||
           space == Space::ProphotoRgb || space == Space::Rec2020;
}

// With epsilon 0 the bounds are exact, though inclusive. A NaN channel fails both comparisons and
// counts as outside.
bool within(Vec3d rgb, double epsilon)
{
    return std::all_of(rgb.begin(), rgb.end(), [&](double c) { return c >= -epsilon && c <= 1 + epsilon; });
}

// The double version, used during gamut mapping; the public overload with the same name is told
// apart by its float arrays.
double delta_e_ok(Vec3d a, Vec3d b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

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
// Calling oklab_to_linear_srgb and then linear_to_srgb would round to float in between as well.
Vec3 oklab_to_srgb(Vec3 lab) { return narrow(map(oklab_to_lrgb(widen(lab)), to_gamma)); }
Vec3 srgb_to_oklch(Vec3 rgb) { return narrow(lab_to_lch(lrgb_to_oklab(map(widen(rgb), to_linear)))); }
Vec3 oklch_to_srgb(Vec3 lch) { return narrow(map(oklab_to_lrgb(lch_to_lab(widen(lch))), to_gamma)); }

// The result is gamma-encoded and alpha is copied without passing through double. The missing bits
// are not read, so a component flagged there counts with the value it holds.
std::optional<Rgba> to_srgb(const ParsedColor& color)
{
    const auto& c = color.components;
    const Vec3d v{c[0], c[1], c[2]};
    Vec3d rgb;
    switch (color.space) {
    case Space::Srgb:
        // Already the target encoding, so the channels come back exactly as parsed, without a trip
        // through linear light.
        rgb = v;
        break;
    case Space::SrgbLinear:
        rgb = map(v, to_gamma);
        break;
    case Space::DisplayP3:
        rgb = xyz_d65_to_srgb(mul(display_p3_to_xyz_d65, map(v, to_linear)));
        break;
    case Space::A98Rgb:
        rgb = xyz_d65_to_srgb(mul(a98_to_xyz_d65, map(v, a98_to_linear)));
        break;
    case Space::ProphotoRgb:
        // ProPhoto lands in XYZ-D50 and so takes the D50 helper, which adapts the white before the
        // sRGB matrix.
        rgb = xyz_d50_to_srgb(mul(prophoto_to_xyz_d50, map(v, prophoto_to_linear)));
        break;
    case Space::Rec2020:
        rgb = xyz_d65_to_srgb(mul(rec2020_to_xyz_d65, map(v, rec2020_to_linear)));
        break;
    case Space::XyzD50:
        rgb = xyz_d50_to_srgb(v);
        break;
    case Space::XyzD65:
        rgb = xyz_d65_to_srgb(v);
        break;
    case Space::Hsl:
        rgb = hsl_to_srgb(v[0], v[1] / 100, v[2] / 100);
        break;
    case Space::Hwb:
        rgb = hwb_to_srgb(v[0], v[1] / 100, v[2] / 100);
        break;
    case Space::Lab:
        rgb = xyz_d50_to_srgb(lab_to_xyz_d50(v));
        break;
    case Space::Lch:
        rgb = xyz_d50_to_srgb(lab_to_xyz_d50(lch_to_lab(v)));
        break;
    case Space::Oklab:
        rgb = map(oklab_to_lrgb(v), to_gamma);
        break;
    case Space::Oklch:
        rgb = map(oklab_to_lrgb(lch_to_lab(v)), to_gamma);
        break;
    default:
        return std::nullopt;
    }
    return Rgba{float(rgb[0]), float(rgb[1]), float(rgb[2]), c[3]};
}

Vec3 convert(Vec3 components, Space from, Space to)
{
    // Returns the input exactly, free of round-trip error. Nothing is normalised on this path
    // either, so a hue is handed back as it was given.
    if (from == to) return components;
    return narrow(from_linear_srgb(to_linear_srgb(widen(components), from), to));
}

bool in_gamut(Vec3 components, Space from, Space gamut, float epsilon)
{
    // The spaces that are not RGB have no channel cube to leave, so every colour counts as inside.
    if (!is_rgb(gamut)) return true;
    return within(from_linear_srgb(to_linear_srgb(widen(components), from), gamut), epsilon);
}

float delta_e_ok(Vec3 oklab, Vec3 other_oklab) { return float(delta_e_ok(widen(oklab), widen(other_oklab))); }

// As CSS Color 4's binary search gamut mapping and colorjs's toGamut({method: "css"}), step for step, so
// the two agree to rounding.
Vec3 map_to_gamut(Vec3 components, Space from, Space gamut)
{
    const Vec3d linear = to_linear_srgb(widen(components), from);
    // Without an RGB cube there is nothing to map into, so this is a plain conversion.
    if (!is_rgb(gamut)) return narrow(from_linear_srgb(linear, gamut));
    // An OKLCH colour is taken as it is: converted there and back, L = 0 with some chroma would come out above 0.
    const Vec3d origin = from == Space::Oklch ? widen(components) : lab_to_lch(lrgb_to_oklab(linear));
    // At these lightness limits chroma and hue are dropped. Returning here also keeps the search
    // below to lightness strictly between 0 and 1.
    if (origin[0] >= 1) return {1, 1, 1};
    if (origin[0] <= 0) return {0, 0, 0};
    const Vec3d in_space = from_linear_srgb(linear, gamut);
    // Colours already inside are returned unclipped; with a tolerance of 0, even a slight excess
    // from rounding goes on to the steps below.
    if (within(in_space, 0)) return narrow(in_space);

    // jnd is the largest OKLab shift that clipping may cause. epsilon serves twice: as the chroma
    // interval at which the search stops and as how close to jnd an error must come to be
    // accepted.
    constexpr double jnd = 0.02, epsilon = 0.0001;
    auto clip = [gamut](Vec3d lch) {
        Vec3d rgb = from_linear_srgb(oklab_to_lrgb(lch_to_lab(lch)), gamut);
        for (double& c : rgb) c = std::clamp(c, 0.0, 1.0);
        return rgb;
    };
    // clipped is in the encoded channels of gamut, so it has to be decoded to linear sRGB before
    // its OKLab value can be compared with the unclipped colour.
    auto distance = [gamut](Vec3d clipped, Vec3d lch) {
        return delta_e_ok(lrgb_to_oklab(to_linear_srgb(clipped, gamut)), lch_to_lab(lch));
    };
    Vec3d current = origin;
    Vec3d clipped = clip(current);
    if (distance(clipped, current) < jnd) return narrow(clipped);
    // Only current[1] changes from here on, so lightness and hue stay those of origin. The
    // interval runs from chroma 0 to the colour's own chroma.
    double min = 0, max = origin[1];
    bool min_in_gamut = true;
    // Each pass halves the interval: from a chroma of 0.4 it takes at most 12, as 0.4 / 4096 is
    // just under 0.0001.
    while (max - min > epsilon) {
        const double chroma = (min + max) / 2;
        current[1] = chroma;
        // While min is still a chroma inside the gamut, a trial that is inside too can raise it
        // without any clipping.
        if (min_in_gamut && within(from_linear_srgb(oklab_to_lrgb(lch_to_lab(current)), gamut), 0)) {
            min = chroma;
            continue;
        }
        clipped = clip(current);
        const double e = distance(clipped, current);
        if (e < jnd) {
            // An error between 0.0199 and 0.02 is as much chroma as the limit allows, so the
            // search ends with this clipped colour.
            if (jnd - e < epsilon) break;
            // min now lies outside the gamut though clipping it is tolerable, so later trials skip
            // the gamut test and are judged by distance alone.
            min_in_gamut = false;
            min = chroma;
        } else {
            // Clipping here would shift the colour visibly, so the chroma has to come down.
            max = chroma;
        }
    }
    // clipped holds the last trial that needed clipping, or the clipped original if none did;
    // trials found inside do not replace it. Its channels are within 0..1 in either case.
    return narrow(clipped);
}

// delta is in OKLab lightness, where black is 0 and white is 1. Adding 0.1 to a grey of 0.5 moves
// L from about 0.60 to 0.70 and gives a grey of about 0.62. Neither L nor the resulting channels
// are clamped, so a large delta can leave 0..1.
Rgba adjust_lightness(Rgba color, float delta)
{
    Vec3d lab = lrgb_to_oklab(map({color.r, color.g, color.b}, to_linear));
    lab[0] += delta;
    const Vec3d rgb = map(oklab_to_lrgb(lab), to_gamma);
    return {float(rgb[0]), float(rgb[1]), float(rgb[2]), color.a};
}

}  // namespace platform::color
