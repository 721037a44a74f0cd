#pragma once
// CSS Color Module Level 4 colour text: hex, named colours and transparent, rgb()/rgba(), hsl()/hsla(),
// hwb(), lab(), lch(), oklab(), oklch() and color() with the predefined spaces. Level 5 syntax (relative
// colours, color-mix(), light-dark()), calc(), currentcolor and system colours are not colours here.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::color {

enum class Space : std::uint8_t {
    Srgb,         // hex, names, rgb(), color(srgb): 0..1 per channel
    SrgbLinear,   // color(srgb-linear)
    DisplayP3,    // color(display-p3)
    A98Rgb,       // color(a98-rgb)
    ProphotoRgb,  // color(prophoto-rgb)
    Rec2020,      // color(rec2020)
    XyzD50,       // color(xyz-d50)
    XyzD65,       // color(xyz-d65), color(xyz)
    Hsl,          // hue in degrees, saturation and lightness 0..100
    Hwb,          // hue in degrees, whiteness and blackness 0..100
    Lab,          // L 0..100, a and b (100% = 125)
    Lch,          // L 0..100, C (100% = 150), hue in degrees
    Oklab,        // L 0..1, a and b (100% = 0.4)
    Oklch,        // L 0..1, C (100% = 0.4), hue in degrees
};

// Components in the space's own units, alpha last (0..1). A `none` component reads as 0 and sets its
// bit (1 << index) in `missing`.
struct ParsedColor {
    Space space = Space::Srgb;
    std::array<float, 4> components{0, 0, 0, 1};
    std::uint8_t missing = 0;
    friend bool operator==(const ParsedColor&, const ParsedColor&) = default;
};

// Leading and trailing CSS whitespace is allowed; anything else around the colour rejects it.
std::optional<ParsedColor> parse(std::string_view text);

// The colour of a CSS named colour (ASCII case-insensitive), or nothing. Includes "transparent".
std::optional<std::array<std::uint8_t, 4>> named_color(std::string_view name);

}  // namespace platform::color
