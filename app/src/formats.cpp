/*
 * Turns a colour into the text of each copy form, such as CSS, Swift or GLSL. form_color first
 * prepares the components in their own space, a copy mapped into sRGB, and alpha; form_components
 * converts one of the two into the form's space, and the form's writer appends the text to `out`
 * without clearing it. Whether alpha is left out or a hue zeroed is decided on rounded values, so
 * the text does not contradict itself.
 */
#include "app/formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace app {

namespace color = platform::color;
using color::Vec3;

// Rounded as the exact binary value, half to even.
void append_number(std::string& out, double value, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    const char* start = buffer;
    const char* end = result.ptr;
    // Trailing zeros go only when there is a decimal point to stop at: 0.5000 becomes 0.5 and
    // 12.00 becomes 12, but with no decimals 100 must keep its zeros.
    if (decimals > 0) {
        while (end[-1] == '0') --end;
        if (end[-1] == '.') --end;
    }
    // A small negative value rounds to a signed zero: -0.004 with two decimals is -0.00, trimmed
    // to -0, and loses its sign here.
    if (*start == '-' && std::all_of(start + 1, end, [](char c) { return c == '0'; })) ++start;
    out.append(start, end);
}

// A whole number gets ".0" so that it reads as a floating-point literal: 1 becomes 1.0. The search
// starts at `from`, since `out` may already hold points from earlier values.
void append_literal(std::string& out, double value)
{
    const std::size_t from = out.size();
    append_number(out, value, 3);
    if (out.find('.', from) == std::string::npos) out += ".0";
}

namespace {

// As append_number, then whether what it wrote reads as zero.
bool append_reads_zero(std::string& out, double value, int decimals)
{
    const std::size_t from = out.size();
    append_number(out, value, decimals);
    return out.compare(from, std::string::npos, "0") == 0;
}

// A hue within 0 <= H < 360 as written: 359.999 rounds to 360, which is written 0.
void append_hue(std::string& out, double hue, int decimals)
{
    hue = std::fmod(hue, 360);
    // fmod keeps the sign, so -30 arrives here as -30 and becomes 330. A tiny negative hue can add
    // up to exactly 360, which the check on the text below turns into 0.
    if (hue < 0) hue += 360;
    const std::size_t from = out.size();
    append_number(out, hue, decimals);
    if (out.compare(from, std::string::npos, "360") == 0) out.replace(from, std::string::npos, "0");
}

// NaN fails the comparison and gives 0; a plain clamp would let it through.
float unit_alpha(float alpha) { return alpha >= 0 ? std::min(alpha, 1.0f) : 0.0f; }

// Clamped before scaling, so the result is 0 to 255; halves round up, and 0.5 gives 127.5, then
// 128.
unsigned byte(float channel) { return unsigned(std::lround(std::clamp(double(channel), 0.0, 1.0) * 255)); }

constexpr int alpha_decimals = 3;

// The 1000 stands for alpha_decimals and must change with it. 0.9996 would be written as 1 and is
// hidden; 0.999 is shown.
bool alpha_shown(float alpha) { return std::round(double(unit_alpha(alpha)) * 1000) < 1000; }

// " / 0.5" when alpha as written is below 1.
void append_css_alpha(std::string& out, float alpha)
{
    if (!alpha_shown(alpha)) return;
    out += " / ";
    append_number(out, unit_alpha(alpha), alpha_decimals);
}

// The value must be at most 255, or the first index runs past the digits. 171 splits into 10 and
// 11, written ab.
void append_hex_byte(std::string& out, unsigned value, const char* digits)
{
    out.push_back(digits[value >> 4]);
    out.push_back(digits[value & 15]);
}

constexpr char lower_digits[] = "0123456789abcdef";
constexpr char upper_digits[] = "0123456789ABCDEF";

// #AARRGGBB, as XAML and Android write it.
void append_argb(std::string& out, Vec3 rgb, float alpha)
{
    // Only the eight digits are written, alpha included even when it is FF; the caller puts # or
    // 0x in front.
    append_hex_byte(out, byte(unit_alpha(alpha)), upper_digits);
    for (float channel : rgb) append_hex_byte(out, byte(channel), upper_digits);
}

// name(a b c / alpha) with every component a number of `decimals`.
void write_plain(std::string& out, std::string_view opening, Vec3 v, int decimals, float alpha)
{
    out += opening;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) out.push_back(' ');
        append_number(out, v[i], decimals);
    }
    append_css_alpha(out, alpha);
    out.push_back(')');
}

// name(L C H / alpha): a chroma written as 0 leaves the hue with nothing to say, and it is written 0.
void write_polar(std::string& out, std::string_view opening, Vec3 lch, int decimals, float alpha)
{
    out += opening;
    append_number(out, lch[0], decimals);
    out.push_back(' ');
    // Judged on the text, so it follows the precision: a chroma of 0.004 is grey in lch with 2
    // decimals but not in oklch with 4.
    const bool grey = append_reads_zero(out, lch[1], decimals);
    out.push_back(' ');
    append_hue(out, grey ? 0 : lch[2], 2);
    append_css_alpha(out, alpha);
    out.push_back(')');
}

// hsl() and hwb(): hue, then two percentages.
void write_hue_percentages(std::string& out, std::string_view opening, Vec3 v, bool grey, float alpha)
{
    out += opening;
    append_hue(out, grey ? 0 : v[0], 2);
    for (std::size_t i = 1; i < 3; ++i) {
        out.push_back(' ');
        append_number(out, v[i], 2);
        out.push_back('%');
    }
    append_css_alpha(out, alpha);
    out.push_back(')');
}

// Rounds to the two decimals write_hue_percentages writes, so that the grey tests in hsl and hwb
// agree with the visible numbers.
double hundredths(double value) { return std::round(value * 100) / 100; }

// Swift's and GLSL's argument lists: ", " between values, each with its label when there is one.
void append_literals(std::string& out, std::initializer_list<std::pair<std::string_view, double>> values)
{
    bool first = true;
    for (const auto& [label, value] : values) {
        if (!first) out += ", ";
        first = false;
        out += label;
        append_literal(out, value);
    }
}

}  // namespace

namespace forms {

void hex(std::string& out, Vec3 rgb, float alpha)
{
    out.push_back('#');
    for (float channel : rgb) append_hex_byte(out, byte(channel), lower_digits);
    // Alpha is judged as a byte here, not by alpha_shown: 0.999 rounds to 255 and is left out,
    // while rgb still writes it.
    if (const unsigned a = byte(unit_alpha(alpha)); a < 255) append_hex_byte(out, a, lower_digits);
}

void rgb(std::string& out, Vec3 rgb, float alpha)
{
    out += "rgb(";
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) out.push_back(' ');
        out += std::to_string(byte(rgb[i]));
    }
    append_css_alpha(out, alpha);
    out.push_back(')');
}

void hsl(std::string& out, Vec3 hsl, float alpha)
{
    write_hue_percentages(out, "hsl(", hsl, hundredths(hsl[1]) == 0, alpha);
}

void hwb(std::string& out, Vec3 hwb, float alpha)
{
    // Whiteness and blackness that fill 100 leave no room for a hue. 60.001 and 39.997 add up to
    // less, but are written 60 and 40 and so count as grey.
    write_hue_percentages(out, "hwb(", hwb, hundredths(hwb[1]) + hundredths(hwb[2]) >= 100, alpha);
}

// Lightness past its range is written at the end CSS would clamp it to when reading.
Vec3 lightness_within(Vec3 v, float high)
{
    v[0] = std::clamp(v[0], 0.0f, high);
    return v;
}

// Lightness runs to 100 in lab and lch but to 1 in oklab and oklch, which therefore get four
// decimals instead of two.
void lab(std::string& out, Vec3 lab, float alpha) { write_plain(out, "lab(", lightness_within(lab, 100), 2, alpha); }
void lch(std::string& out, Vec3 lch, float alpha) { write_polar(out, "lch(", lightness_within(lch, 100), 2, alpha); }
void oklab(std::string& out, Vec3 lab, float alpha) { write_plain(out, "oklab(", lightness_within(lab, 1), 4, alpha); }
void oklch(std::string& out, Vec3 lch, float alpha) { write_polar(out, "oklch(", lightness_within(lch, 1), 4, alpha); }
void display_p3(std::string& out, Vec3 rgb, float alpha) { write_plain(out, "color(display-p3 ", rgb, 4, alpha); }
void srgb_linear(std::string& out, Vec3 rgb, float alpha) { write_plain(out, "color(srgb-linear ", rgb, 5, alpha); }

void swift_uicolor(std::string& out, Vec3 rgb, float alpha)
{
    out += "UIColor(";
    append_literals(out, {{"red: ", rgb[0]}, {"green: ", rgb[1]}, {"blue: ", rgb[2]}, {"alpha: ", unit_alpha(alpha)}});
    out.push_back(')');
}

void swiftui(std::string& out, Vec3 rgb, float alpha)
{
    out += "Color(";
    append_literals(out, {{"red: ", rgb[0]}, {"green: ", rgb[1]}, {"blue: ", rgb[2]}});
    if (alpha_shown(alpha)) {
        // The second append_literals call starts a new list and writes no separator before its
        // first value, so it is added here.
        out += ", ";
        append_literals(out, {{"opacity: ", unit_alpha(alpha)}});
    }
    out.push_back(')');
}

void android(std::string& out, Vec3 rgb, float alpha)
{
    out += "Color(0x";
    append_argb(out, rgb, alpha);
    out.push_back(')');
}

void qt(std::string& out, Vec3 rgb, float alpha)
{
    out += "QColor(";
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(byte(rgb[i]));
    }
    if (const unsigned a = byte(unit_alpha(alpha)); a < 255) out += ", " + std::to_string(a);
    out.push_back(')');
}

void xaml(std::string& out, Vec3 rgb, float alpha)
{
    out.push_back('#');
    append_argb(out, rgb, alpha);
}

// Alpha is accepted but not written, since write_form calls every writer with the same arguments.
void glsl_vec3(std::string& out, Vec3 rgb, float)
{
    out += "vec3(";
    append_literals(out, {{"", rgb[0]}, {"", rgb[1]}, {"", rgb[2]}});
    out.push_back(')');
}

void glsl_vec4(std::string& out, Vec3 rgb, float alpha)
{
    out += "vec4(";
    append_literals(out, {{"", rgb[0]}, {"", rgb[1]}, {"", rgb[2]}, {"", unit_alpha(alpha)}});
    out.push_back(')');
}

void css_variable(std::string& out, Vec3 rgb, float alpha)
{
    out += "--color: ";
    hex(out, rgb, alpha);
    out.push_back(';');
}

}  // namespace forms

// The match is exact. The result points into forms::all and is not the caller's to free; an
// unknown name gives null.
const CopyForm* find_form(std::string_view name)
{
    for (const CopyForm& form : forms::all)
        if (form.name == name) return &form;
    return nullptr;
}

// The mode pointer is followed unchecked, so the value must have one. The overload for parsed
// colours takes the space directly.
FormColor form_color(const ColorValue& value)
{
    const auto& c = value.components;
    return {value.mode->space, {c[0], c[1], c[2]}, gamut_map_to_srgb(value), c[3]};
}

FormColor form_color(const color::ParsedColor& parsed)
{
    const auto& c = parsed.components;
    const Vec3 components{c[0], c[1], c[2]};
    return {parsed.space, components, color::map_to_gamut(components, parsed.space, color::Space::Srgb), c[3]};
}

Vec3 form_components(color::Space space, FormGamut gamut, const FormColor& value)
{
    // Starting from the mapped copy keeps the form to colours sRGB can show; starting from the
    // original components keeps a wider colour as it is.
    return gamut == FormGamut::MappedToSrgb ? color::convert(value.srgb, color::Space::Srgb, space)
                                            : color::convert(value.components, value.space, space);
}

void write_form(std::string& out, const CopyForm& form, const FormColor& value)
{
    form.write(out, form_components(form.space, form.gamut, value), value.alpha);
}

std::string form_text(const CopyForm& form, const ColorValue& value)
{
    std::string out;
    write_form(out, form, form_color(value));
    return out;
}

std::array<std::string, forms::all.size()> form_texts(const ColorValue& value)
{
    // Prepared once, so the gamut mapping is not repeated for each form. Text i belongs to
    // forms::all[i].
    const FormColor prepared = form_color(value);
    std::array<std::string, forms::all.size()> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) write_form(texts[i], forms::all[i], prepared);
    return texts;
}

namespace {

Vec3 components_of(const ColorValue& value) { return {value.components[0], value.components[1], value.components[2]}; }

}  // namespace

Vec3 gamut_map_to_srgb(const ColorValue& value)
{
    return color::map_to_gamut(components_of(value), value.mode->space, color::Space::Srgb);
}

// Tests the original components, before any mapping, and ignores alpha, as do the two tests below.
bool in_srgb(const ColorValue& value)
{
    return color::in_gamut(components_of(value), value.mode->space, color::Space::Srgb);
}

bool in_display_p3(const ColorValue& value)
{
    return color::in_gamut(components_of(value), value.mode->space, color::Space::DisplayP3);
}

bool in_rec2020(const ColorValue& value)
{
    return color::in_gamut(components_of(value), value.mode->space, color::Space::Rec2020);
}

}  // namespace app
