#include "app/color_modes.h"

#include <result/fatal.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace app {
namespace {

namespace color = platform::color;

// The exact value of the float, rounded half to even, fixed notation.
void append_fixed(std::string& out, float value, int decimals)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, decimals);
    char* start = buffer;
    // -0 and values that round to zero from below are written without a sign.
    if (*start == '-' && std::all_of(start + 1, result.ptr, [](char c) { return c == '0' || c == '.'; })) ++start;
    out.append(start, result.ptr);
}

// A channel converted back from OKLCH's four floats lands up to about 0.0009 of a byte off k/255, often
// below it, where plain truncation would give k - 1. Within this distance of a whole unit a value counts as
// on it.
constexpr double unit_noise = 1.0 / 512;

// value × scale truncated toward zero within the component's range, except within float noise below the
// next whole unit.
long truncated_units(float value, const ColorComponent& component)
{
    const double scaled = double(value) * component.field_scale;
    const double low = double(component.low) * component.field_scale;
    const double high = double(component.high) * component.field_scale;
    if (!(scaled > low)) return long(low);  // also NaN
    if (scaled >= high) return long(high);
    return long(scaled + unit_noise);
}

// A channel within float noise of k/255 becomes exactly k/255, so repeated mode switches cannot drift.
float snap_to_byte(float channel)
{
    const double scaled = double(channel) * 255.0;
    const double nearest = std::round(scaled);
    return std::fabs(scaled - nearest) < unit_noise ? float(nearest / 255.0) : channel;
}

float clamp_to_unit(float value) { return clamp_to(value, modes::rgb.components[0]); }

const ColorMode& mode_of(const ColorValue& value) { return *value.mode; }

}  // namespace

namespace modes {

void write_hex(std::string& out, const ColorValue& value)
{
    static constexpr char digits[] = "0123456789abcdef";
    out.push_back('#');
    for (std::size_t i = 0; i < 3; ++i) {
        const long byte = truncated_units(value.components[i], rgb.components[i]);
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
}

void write_oklch(std::string& out, const ColorValue& value)
{
    out += "oklch(";
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) out.push_back(' ');
        append_fixed(out, value.components[i], oklch.components[i].decimals);
    }
    out.push_back(')');
}

color::Vec3 same(color::Vec3 rgb) { return rgb; }

}  // namespace modes

float clamp_to(float value, const ColorComponent& component)
{
    if (value < component.low) value = component.low;
    if (value > component.high) value = component.high;
    return value;
}

float wrap_once(float value, const ColorComponent& component)
{
    const float turn = component.high - component.low;
    if (value < component.low) value += turn;
    if (value >= component.high) value -= turn;
    return value;
}

ColorValue step_component(ColorValue value, std::size_t index, float d)
{
    const ColorMode& mode = mode_of(value);
    if (index >= 3) {
        if (!mode.steps_alpha) return value;
        if (index > 3)
            platform::fatal(std::string("update_component: ") + std::string(mode.name) +
                                " component index out of range",
                            std::to_string(index));
        value.components[3] = clamp_to_unit(value.components[3] + d * mode.components[0].drag_per_pixel);
        return value;
    }
    const ColorComponent& component = mode.components[index];
    float& c = value.components[index];
    c += d * component.drag_per_pixel;
    c = component.wraps ? wrap_once(c, component) : clamp_to(c, component);
    return value;
}

ColorValue clamped(ColorValue value)
{
    const ColorMode& mode = mode_of(value);
    for (std::size_t i = 0; i < 3; ++i) value.components[i] = clamp_to(value.components[i], mode.components[i]);
    return value;
}

ColorValue step_field(ColorValue value, std::size_t index, int units)
{
    if (index > 2) return value;
    const ColorComponent& component = mode_of(value).components[index];
    float& c = value.components[index];
    if (component.whole) {
        c = float(truncated_units(c, component) + units) / component.field_scale;
    } else {
        // From the value as the field rounds it, so that .50 goes to .51 and 120 to 121.
        const double unit = 1.0 / std::pow(10.0, component.decimals) / component.field_scale;
        c = float((std::nearbyint(double(c) / unit) + units) * unit);
    }
    return value;
}

std::string color_text(const ColorValue& value)
{
    std::string out;
    mode_of(value).write_text(out, value);
    return out;
}

std::array<std::string, 3> component_texts(const ColorValue& value)
{
    const ColorMode& mode = mode_of(value);
    std::array<std::string, 3> texts;
    for (std::size_t i = 0; i < 3; ++i) {
        const ColorComponent& component = mode.components[i];
        const float c = value.components[i];
        if (component.whole) {
            texts[i] = std::to_string(truncated_units(c, component));
            continue;
        }
        append_fixed(texts[i], c * component.field_scale, component.decimals);
        if (component.decimals > 0) texts[i].erase(0, texts[i].find_first_not_of('0'));
    }
    return texts;
}

std::optional<float> parse_component_input(std::string_view text, const ColorMode& mode, std::size_t index)
{
    if (index > 2) return std::nullopt;
    const ColorComponent& component = mode.components[index];
    // from_chars takes no plus sign: drop one, but never before another sign.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    const char* end = text.data() + text.size();
    if (component.whole) {
        if (text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        unsigned long value = 0;
        const auto result = std::from_chars(text.data(), end, value);
        const double low = double(component.low) * component.field_scale;
        const double high = double(component.high) * component.field_scale;
        if (result.ec != std::errc() || result.ptr != end || double(value) < low || double(value) > high)
            return std::nullopt;
        return float(value) / component.field_scale;
    }
    // from_chars also takes "inf", "nan" and hex digits, which are no decimal numbers.
    if (text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return std::nullopt;
    float value = 0;
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value / component.field_scale;
}

ColorValue in_mode(const ColorValue& value, const ColorMode& mode)
{
    if (value.in(mode)) return value;
    const auto& c = value.components;
    color::Vec3 rgb = mode_of(value).to_srgb({c[0], c[1], c[2]});
    if (mode.srgb_gamut)
        for (float& channel : rgb) channel = snap_to_byte(clamp_to_unit(channel));
    const color::Vec3 converted = mode.from_srgb(rgb);
    return {&mode, {converted[0], converted[1], converted[2], c[3]}};
}

color::Rgba display_color(const ColorValue& value)
{
    const auto& c = value.components;
    const color::Vec3 rgb = mode_of(value).to_srgb({c[0], c[1], c[2]});
    return {rgb[0], rgb[1], rgb[2], c[3]};
}

platform::Result<color::ParsedColor> parse_css_color(std::string_view text)
{
    auto parsed = color::parse(text);
    // A bare hex value such as ff8800, as often pasted.
    if (!parsed) parsed = color::parse("#" + std::string(text));
    if (!parsed) return platform::Error{"Color parsing failed"};
    return *parsed;
}

platform::Result<ColorValue> parse_color(std::string_view text)
{
    auto parsed = parse_css_color(text);
    if (!parsed) return parsed.error();
    for (const ColorMode* mode : modes::all)
        if (mode->space == parsed->space) return ColorValue{mode, parsed->components};
    return platform::Error{"Unsupported color space"};
}

}  // namespace app
