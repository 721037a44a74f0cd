#include "app/state.h"

#include <color/parse.h>
#include <result/fatal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace app {
namespace {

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
// below it, where plain truncation would give k - 1. Within this distance of a byte boundary a value
// counts as on it.
constexpr double byte_noise = 1.0 / 512;

// Truncation toward zero, except within float noise below the next byte.
int truncated_byte(float channel)
{
    double scaled = double(channel) * 255.0;
    if (!(scaled > 0)) return 0;  // also NaN
    if (scaled >= 255) return 255;
    return int(scaled + byte_noise);
}

// A channel within float noise of k/255 becomes exactly k/255, so repeated mode switches cannot drift.
float snap_to_byte(float channel)
{
    const double scaled = double(channel) * 255.0;
    const double nearest = std::round(scaled);
    return std::fabs(scaled - nearest) < byte_noise ? float(nearest / 255.0) : channel;
}

void append_hex_byte(std::string& out, float channel)
{
    static constexpr char digits[] = "0123456789abcdef";
    const int byte = truncated_byte(channel);
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
}

}  // namespace

void State::update_component(std::size_t index, float d) { color = step_component(color, index, d); }

ColorValue step_component(ColorValue color, std::size_t index, float d)
{
    auto& c = color.components;
    if (color.is_rgb()) {
        if (index > 3) platform::fatal("update_component: RGB component index out of range", std::to_string(index));
        c[index] = clamp_component(c[index] + d * 0.001f, 1);
        return color;
    }
    switch (index) {
    case 0:
        c[0] = clamp_component(c[0] + d * 0.001f, 1);
        break;
    case 1:
        c[1] = clamp_component(c[1] + d * 0.0005f, 0.5f);
        break;
    case 2:
        c[2] = wrap_hue(c[2] + d * 0.5f);
        break;
    default:
        break;
    }
    return color;
}

ColorValue step_field(ColorValue color, std::size_t index, int units)
{
    if (index > 2) return color;
    float& c = color.components[index];
    if (color.is_rgb()) {
        c = float(truncated_byte(c) + units) / 255.0f;
    } else {
        // From the value as the field rounds it, so that .50 goes to .51 and 120 to 121.
        const double unit = index == 2 ? 1.0 : 0.01;
        c = float((std::nearbyint(double(c) / unit) + units) * unit);
    }
    return color;
}

void State::clamp_color_components()
{
    auto& c = color.components;
    if (oklch_mode) {
        c[0] = clamp_component(c[0], 1);
        c[1] = clamp_component(c[1], 0.5f);
        c[2] = clamp_component(c[2], 360);
    } else {
        for (int i = 0; i < 3; ++i) c[i] = clamp_component(c[i], 1);
    }
}

void State::update_text()
{
    const auto& c = color.components;
    std::string out;
    if (color.is_oklch()) {
        out = "oklch(";
        append_fixed(out, c[0], 2);
        out.push_back(' ');
        append_fixed(out, c[1], 2);
        out.push_back(' ');
        append_fixed(out, c[2], 0);
        out.push_back(')');
    } else {
        out = "#";
        for (int i = 0; i < 3; ++i) append_hex_byte(out, c[i]);
    }
    text = std::move(out);
}

std::optional<std::string> State::parse_color(std::string new_text)
{
    using platform::color::Space;
    auto parsed_or_none = platform::color::parse(new_text);
    if (!parsed_or_none) {
        // A bare hex value such as ff8800, as often pasted.
        new_text.insert(new_text.begin(), '#');
        parsed_or_none = platform::color::parse(new_text);
    }
    if (!parsed_or_none) return std::string("Color parsing failed");

    const platform::color::ParsedColor& parsed = *parsed_or_none;
    const auto& p = parsed.components;
    switch (parsed.space) {
    case Space::Srgb:
        color = ColorValue::rgb(p[0], p[1], p[2], p[3]);
        oklch_mode = mode_toggle.on = false;
        return std::nullopt;
    case Space::Oklch:
        color = ColorValue::oklch(p[0], p[1], p[2], p[3]);
        oklch_mode = mode_toggle.on = true;
        return std::nullopt;
    default:
        return std::string("Unsupported color space");
    }
}

std::array<std::string, 3> State::component_texts() const
{
    const auto& c = color.components;
    std::array<std::string, 3> texts;
    if (color.is_oklch()) {
        for (std::size_t i = 0; i < 2; ++i) {
            append_fixed(texts[i], c[i], 2);
            texts[i].erase(0, texts[i].find_first_not_of('0'));
        }
        append_fixed(texts[2], c[2], 0);
    } else {
        for (std::size_t i = 0; i < 3; ++i) texts[i] = std::to_string(truncated_byte(c[i]));
    }
    return texts;
}

void State::sync_component_fields()
{
    const auto texts = component_texts();
    for (std::size_t i = 0; i < 3; ++i) component_fields[i].text = texts[i];
}

std::optional<float> parse_component_input(std::string_view text, bool oklch)
{
    // from_chars takes no plus sign: drop one, but never before another sign.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    const char* end = text.data() + text.size();
    if (oklch) {
        // from_chars also takes "inf", "nan" and hex digits, which are no decimal numbers.
        if (text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return std::nullopt;
        float value = 0;
        const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
        if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
        return value;
    }
    if (text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    unsigned value = 0;
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || value > 255) return std::nullopt;
    return float(value) / 255.0f;
}

ColorValue State::in_mode(bool oklch) const { return app::in_mode(color, oklch); }

ColorValue in_mode(ColorValue color, bool oklch)
{
    const auto& c = color.components;
    if (oklch && color.is_rgb()) {
        const auto lch = platform::color::srgb_to_oklch({c[0], c[1], c[2]});
        return ColorValue::oklch(lch[0], lch[1], lch[2], c[3]);
    }
    if (!oklch && color.is_oklch()) {
        const auto rgb = platform::color::oklch_to_srgb({c[0], c[1], c[2]});
        return ColorValue::rgb(snap_to_byte(clamp_component(rgb[0], 1)), snap_to_byte(clamp_component(rgb[1], 1)),
                               snap_to_byte(clamp_component(rgb[2], 1)), c[3]);
    }
    return color;
}

bool State::set_oklch_mode(bool on) { return set_color(in_mode(on), Clamp::No, ColorChange::Done); }

void State::derive_texts()
{
    sync_component_fields();
    update_text();
}

bool State::set_color(ColorValue new_color, Clamp clamp, ColorChange change)
{
    if (change != ColorChange::Loaded && new_color != color) color_changed_by_user = true;
    color = new_color;
    oklch_mode = mode_toggle.on = color.is_oklch();
    if (clamp == Clamp::Yes) clamp_color_components();
    derive_texts();
    switch (change) {
    case ColorChange::Step:
        return false;
    case ColorChange::Loaded:
        history = ColorHistory{color, {}, {}};
        return false;
    case ColorChange::Done:
        if (color != history.settled) {
            history.undo.push_back(history.settled);
            if (history.undo.size() > ColorHistory::capacity) history.undo.pop_front();
            history.redo.clear();
            history.settled = color;
        }
        return true;
    }
    return false;
}

namespace {

// Moves the settled colour onto `to` and makes the newest step of `from` the settled one.
std::optional<ColorValue> shift(ColorHistory& history, std::deque<ColorValue>& from, std::deque<ColorValue>& to)
{
    if (from.empty()) return std::nullopt;
    to.push_back(history.settled);
    if (to.size() > ColorHistory::capacity) to.pop_front();
    history.settled = from.back();
    from.pop_back();
    return history.settled;
}

}  // namespace

bool State::undo()
{
    const auto target = shift(history, history.undo, history.redo);
    return target && set_color(*target, Clamp::No, ColorChange::Done);
}

bool State::redo()
{
    const auto target = shift(history, history.redo, history.undo);
    return target && set_color(*target, Clamp::No, ColorChange::Done);
}

}  // namespace app
