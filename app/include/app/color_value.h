#pragma once
// The picked colour: sRGB or OKLCH, four 32-bit floats each.

#include <array>
#include <cstddef>
#include <cstdint>

namespace app {

struct ColorValue {
    enum class Kind : std::uint8_t {
        Rgb,    // red, green, blue, alpha; gamma-encoded sRGB, nominally 0..1
        Oklch,  // lightness 0..1, chroma 0..0.5, hue in degrees, alpha
    };

    Kind kind = Kind::Oklch;
    std::array<float, 4> components{1, 0, 0, 1};

    static ColorValue rgb(float red, float green, float blue, float alpha = 1)
    {
        return {Kind::Rgb, {red, green, blue, alpha}};
    }
    static ColorValue oklch(float lightness, float chroma, float hue, float alpha = 1)
    {
        return {Kind::Oklch, {lightness, chroma, hue, alpha}};
    }

    bool is_rgb() const { return kind == Kind::Rgb; }
    bool is_oklch() const { return kind == Kind::Oklch; }
    float alpha() const { return components[3]; }

    friend bool operator==(const ColorValue&, const ColorValue&) = default;
};

// Raises a value below 0 to 0, then lowers one above `high` to `high`; NaN passes through.
inline float clamp_component(float value, float high)
{
    if (value < 0) value = 0;
    if (value > high) value = high;
    return value;
}

// One turn added below 0, then one taken off at 360 or more.
inline float wrap_hue(float hue)
{
    if (hue < 0) hue += 360;
    if (hue >= 360) hue -= 360;
    return hue;
}

}  // namespace app
