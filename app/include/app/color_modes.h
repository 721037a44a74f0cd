#pragma once
// The colour modes the window edits in, as one table: per mode its components (range, drag rate, how the
// field shows and takes them), its conversion pair and its text. Stepping, clamping, notches, fields and the
// colour text each read the row, so a new mode is a row and its conversions.

#include <color/convert.h>
#include <color/parse.h>
#include <result/result.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct ColorValue;

struct ColorComponent {
    std::string_view name;
    float low, high;       // its range; clamps raise a value below `low` first, then lower one above `high`
    bool wraps;            // a step past an end comes round by one turn (hue) instead of stopping there
    float drag_per_pixel;  // what one logical pixel of a strip's drag adds
    float field_scale;     // the field shows value × field_scale …
    int decimals;          // … with this many decimals, leading zeros dropped when there are any (.50)
    bool whole;            // … or as a whole number truncated as the hex text truncates, typed as one (bytes)
};

struct ColorMode {
    std::string_view name;  // as the mode is called to the user: "RGB"
    std::array<ColorComponent, 3> components;
    platform::color::Space space;  // the parsed colours that come in this mode
    // Its colours are sRGB's own: a colour brought in from another mode is clipped to sRGB and snapped to
    // bytes first.
    bool srgb_gamut;
    bool steps_alpha;  // a drag step may name alpha as a fourth component (an RGB quirk of the model)
    float text_size;   // the colour text's size on the swatch
    platform::color::Vec3 (*to_srgb)(platform::color::Vec3);    // gamma-encoded sRGB, unclamped
    platform::color::Vec3 (*from_srgb)(platform::color::Vec3);  // from gamma-encoded sRGB
    void (*write_text)(std::string& out, const ColorValue& color);
};

namespace modes {

void write_hex(std::string& out, const ColorValue& color);
void write_oklch(std::string& out, const ColorValue& color);
platform::color::Vec3 same(platform::color::Vec3 rgb);

inline constexpr ColorMode rgb{
    .name = "RGB",
    .components = {{
        {"red", 0, 1, false, 0.001f, 255, 0, true},
        {"green", 0, 1, false, 0.001f, 255, 0, true},
        {"blue", 0, 1, false, 0.001f, 255, 0, true},
    }},
    .space = platform::color::Space::Srgb,
    .srgb_gamut = true,
    .steps_alpha = true,
    .text_size = 30,
    .to_srgb = same,
    .from_srgb = same,
    .write_text = write_hex,
};

inline constexpr ColorMode oklch{
    .name = "OKLCH",
    .components = {{
        {"lightness", 0, 1, false, 0.001f, 1, 2, false},
        {"chroma", 0, 0.5f, false, 0.0005f, 1, 2, false},
        {"hue", 0, 360, true, 0.5f, 1, 0, false},
    }},
    .space = platform::color::Space::Oklch,
    .srgb_gamut = false,
    .steps_alpha = false,
    .text_size = 25,
    .to_srgb = platform::color::oklch_to_srgb,
    .from_srgb = platform::color::srgb_to_oklch,
    .write_text = write_oklch,
};

// The modes colour text can arrive in, in the order parsing asks them.
inline constexpr std::array<const ColorMode*, 2> all{&rgb, &oklch};

}  // namespace modes

// The picked colour: three components in its mode, then alpha (carried, never shown or edited).
struct ColorValue {
    const ColorMode* mode = &modes::oklch;
    std::array<float, 4> components{1, 0, 0, 1};

    static ColorValue rgb(float red, float green, float blue, float alpha = 1);
    static ColorValue oklch(float lightness, float chroma, float hue, float alpha = 1);

    float alpha() const { return components[3]; }
    bool in(const ColorMode& other) const { return mode == &other; }

    friend bool operator==(const ColorValue&, const ColorValue&) = default;
};

inline ColorValue ColorValue::rgb(float red, float green, float blue, float alpha)
{
    return {&modes::rgb, {red, green, blue, alpha}};
}

inline ColorValue ColorValue::oklch(float lightness, float chroma, float hue, float alpha)
{
    return {&modes::oklch, {lightness, chroma, hue, alpha}};
}

// A notch of a strip's pills: what 150 pixels of drag move the component (0.15 of a channel, 75° of hue).
inline constexpr float notch_pixels = 150;

// Raises a value below `low` to it, then lowers one above `high` to it; NaN passes through.
float clamp_to(float value, const ColorComponent& component);
// Stepped past an end by less than a turn: one turn back in (359.9 + 1 pixel is 0.4); a wider step is left.
float wrap_once(float value, const ColorComponent& component);

// `color` with component `index` stepped by a horizontal pointer movement of `d` logical pixels, then clamped
// (or wrapped). Index 3 steps alpha where the mode says so; a larger index there is a programming error.
ColorValue step_component(ColorValue color, std::size_t index, float d);

// `color` with components 0..2 clamped to its mode's ranges; alpha is left alone.
ColorValue clamped(ColorValue color);

// `color` with component `index` (0..2) moved by `units` of its field from the value the field shows
// (1 of 255 for a byte, 0.01 for L). Not clamped.
ColorValue step_field(ColorValue color, std::size_t index, int units);

// The colour text: "#rrggbb" (bytes truncated, alpha left out) or "oklch(0.70 0.15 120)", unclamped.
std::string color_text(const ColorValue& color);

// The component fields' texts: 255 / 127 / 0 for bytes, .50 and 1.00 for L and C, 120 for H.
std::array<std::string, 3> component_texts(const ColorValue& color);

// The value a field of component `index` in `mode` takes from typed text, or nothing: a whole number within
// range for bytes ("+12" but not "300" or "-1"), else a decimal number (.5, 1., 1e-1), unclamped.
std::optional<float> parse_component_input(std::string_view text, const ColorMode& mode, std::size_t index);

// `color` in `mode`, through gamma-encoded sRGB; clipped to sRGB and snapped to bytes when `mode` is sRGB's.
ColorValue in_mode(const ColorValue& color, const ColorMode& mode);

// The colour as the swatch draws it: gamma-encoded sRGB, unclamped, alpha carried.
platform::color::Rgba display_color(const ColorValue& color);

// CSS colour text, or a bare hex value such as ff8800, as a colour in the mode it names, unclamped. Errors:
// "Color parsing failed" for no colour, "Unsupported color space" for a colour no mode takes (hsl(), lab(), …).
platform::Result<ColorValue> parse_color(std::string_view text);

// CSS colour text, or a bare hex value, in whatever space it names (hsl(), lab(), color(rec2020 …) included).
// Error: "Color parsing failed".
platform::Result<platform::color::ParsedColor> parse_css_color(std::string_view text);

}  // namespace app
