/*
 * Compiles user-written templates such as "{r}, {g:.2}" and writes colours through them, and finds
 * output forms by name, built-in or user-made. Template::parse cuts the text into pieces, each
 * some literal text followed by at most one channel from a constant table. Writing walks the
 * pieces in order and appends to the caller's string, so parsing must succeed first and its errors
 * never arise while writing. Name lookup tries the built-in forms before the user's templates.
 */
#include "app/templates.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace app {

namespace color = platform::color;
using color::Space;
using color::Vec3;

enum class Writing : std::uint8_t {
    Byte,      // rounded to a whole number within 0..255, as the byte forms write channels
    Number,    // the channel's decimals, trailing zeros dropped
    Literal,   // a code literal: 0.2, 1.0
    Hue,       // degrees within 0 <= H < 360, 0 where the form of its space writes no chroma
    HexDigits  // the sRGB bytes and alpha as hex digits
};

// One row of the placeholder table: where a channel's number comes from and how it is written when
// the template gives no precision. HexDigits rows are written from hex_order and upper alone;
// their index, scale and decimals are not read.
struct TemplateChannel {
    std::string_view name;
    Writing writing;
    Space space;
    FormGamut gamut;
    int index;                        // the component in `space`; 3 is alpha
    double scale;                     // written: the component × scale
    int decimals;                     // of Number, and of Hue
    double percent_of;                // the written value that is 100%, as CSS reads percentages; 0 for none
    std::string_view hex_order = {};  // of HexDigits: "rgb", "rgba" or "argb"
    bool upper = false;               // of HexDigits
};

namespace {

using enum Writing;
using enum Space;
using enum FormGamut;

// One past the three components of a Vec3, so write_piece must test for it before it indexes.
constexpr int alpha_index = 3;

// The decimals each channel's built-in form writes (formats.h), the percentages CSS reads in each space.
constexpr std::array<TemplateChannel, 38> channels{{
    {"r", Byte, Srgb, MappedToSrgb, 0, 255, 0, 255},
    {"g", Byte, Srgb, MappedToSrgb, 1, 255, 0, 255},
    {"b", Byte, Srgb, MappedToSrgb, 2, 255, 0, 255},
    {"a", Byte, Srgb, MappedToSrgb, alpha_index, 255, 0, 255},
    {"srgb.r", Literal, Srgb, MappedToSrgb, 0, 1, 3, 1},
    {"srgb.g", Literal, Srgb, MappedToSrgb, 1, 1, 3, 1},
    {"srgb.b", Literal, Srgb, MappedToSrgb, 2, 1, 3, 1},
    {"alpha", Literal, Srgb, MappedToSrgb, alpha_index, 1, 3, 1},
    {"hex", HexDigits, Srgb, MappedToSrgb, 0, 1, 0, 0, "rgb", false},
    {"HEX", HexDigits, Srgb, MappedToSrgb, 0, 1, 0, 0, "rgb", true},
    {"hexa", HexDigits, Srgb, MappedToSrgb, 0, 1, 0, 0, "rgba", false},
    {"HEXA", HexDigits, Srgb, MappedToSrgb, 0, 1, 0, 0, "rgba", true},
    {"ahex", HexDigits, Srgb, MappedToSrgb, 0, 1, 0, 0, "argb", false},
    {"AHEX", HexDigits, Srgb, MappedToSrgb, 0, 1, 0, 0, "argb", true},
    {"h", Hue, Hsl, MappedToSrgb, 0, 1, 2, 0},
    {"s", Number, Hsl, MappedToSrgb, 1, 1, 2, 100},
    {"l", Number, Hsl, MappedToSrgb, 2, 1, 2, 100},
    {"hwb.h", Hue, Hwb, MappedToSrgb, 0, 1, 2, 0},
    {"hwb.w", Number, Hwb, MappedToSrgb, 1, 1, 2, 100},
    {"hwb.b", Number, Hwb, MappedToSrgb, 2, 1, 2, 100},
    {"lab.l", Number, Lab, AsIs, 0, 1, 2, 100},
    {"lab.a", Number, Lab, AsIs, 1, 1, 2, 125},
    {"lab.b", Number, Lab, AsIs, 2, 1, 2, 125},
    {"lch.l", Number, Lch, AsIs, 0, 1, 2, 100},
    {"lch.c", Number, Lch, AsIs, 1, 1, 2, 150},
    {"lch.h", Hue, Lch, AsIs, 2, 1, 2, 0},
    {"oklab.l", Number, Oklab, AsIs, 0, 1, 4, 1},
    {"oklab.a", Number, Oklab, AsIs, 1, 1, 4, 0.4},
    {"oklab.b", Number, Oklab, AsIs, 2, 1, 4, 0.4},
    {"oklch.l", Number, Oklch, AsIs, 0, 1, 4, 1},
    {"oklch.c", Number, Oklch, AsIs, 1, 1, 4, 0.4},
    {"oklch.h", Hue, Oklch, AsIs, 2, 1, 2, 0},
    {"display-p3.r", Number, DisplayP3, AsIs, 0, 1, 4, 1},
    {"display-p3.g", Number, DisplayP3, AsIs, 1, 1, 4, 1},
    {"display-p3.b", Number, DisplayP3, AsIs, 2, 1, 4, 1},
    {"srgb-linear.r", Number, SrgbLinear, AsIs, 0, 1, 5, 1},
    {"srgb-linear.g", Number, SrgbLinear, AsIs, 1, 1, 5, 1},
    {"srgb-linear.b", Number, SrgbLinear, AsIs, 2, 1, 5, 1},
}};

// The match is exact and case-sensitive, which keeps "hex" and "HEX" apart. The pointer leads into
// the constant table, so pieces may keep it for as long as they live.
const TemplateChannel* find_channel(std::string_view name)
{
    for (const TemplateChannel& channel : channels)
        if (channel.name == name) return &channel;
    return nullptr;
}

double rounded(double value, int decimals)
{
    return std::round(value * std::pow(10, decimals)) / std::pow(10, decimals);
}

// Asks the number writer itself, so the answer agrees with the digits that will be printed.
bool reads_zero(double value, int decimals)
{
    std::string text;
    append_number(text, value, decimals);
    return text == "0";
}

// The components as the form of their space writes them: lightness past its range at the end CSS clamps it
// to, and a hue of 0 where the form would write no chroma (formats.cpp has the same rules per form).
Vec3 as_written(Space space, Vec3 v)
{
    switch (space) {
    case Hsl:
        // A saturation of 0.004 is written as 0, so the hue goes too.
        if (rounded(v[1], 2) == 0) v[0] = 0;
        break;
    case Hwb:
        // Each part is rounded before adding, because the written values decide: 39.996 and 59.998
        // are written 40 and 60, which leave no room for a hue.
        if (rounded(v[1], 2) + rounded(v[2], 2) >= 100) v[0] = 0;
        break;
    case Lab:
    case Lch:
        v[0] = std::clamp(v[0], 0.0f, 100.0f);
        // Here the hue is the third component, not the first as in Hsl and Hwb.
        if (space == Lch && reads_zero(v[1], 2)) v[2] = 0;
        break;
    case Oklab:
    case Oklch:
        v[0] = std::clamp(v[0], 0.0f, 1.0f);
        // Four decimals, as oklch.c is written: a chroma of 0.00004 counts as none.
        if (space == Oklch && reads_zero(v[1], 4)) v[2] = 0;
        break;
    default:
        break;
    }
    return v;
}

// A NaN fails the comparison and gives 0, as a negative alpha does.
float unit_alpha(float alpha) { return alpha >= 0 ? std::min(alpha, 1.0f) : 0.0f; }

// Takes the unscaled channel: 0.5 becomes 127.5 and rounds to 128, while 1.2 is clamped to 255.
unsigned byte(double channel) { return unsigned(std::lround(std::clamp(channel, 0.0, 1.0) * 255)); }

// Exactly `decimals` decimals, no sign on a value written as zero.
void append_fixed(std::string& out, double value, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    const char* start = buffer;
    const char* end = result.ptr;
    // At two decimals -0.004 comes out as "-0.00" and loses its sign; "-0.01" holds another digit
    // and keeps it.
    if (*start == '-' && std::all_of(start + 1, end, [](char c) { return c == '0' || c == '.'; })) ++start;
    out.append(start, end);
}

// A hue that rounds up to a whole turn is written 0.
void append_hue(std::string& out, double hue, int decimals, bool fixed)
{
    // fmod keeps the sign of its input, so -30 stays -30 and needs the added turn to become 330.
    hue = std::fmod(hue, 360);
    if (hue < 0) hue += 360;
    // Remembers where the hue begins in a string that may already hold other text, so that only
    // the hue is taken back below.
    const std::size_t from = out.size();
    const auto append = [&](double value) {
        fixed ? append_fixed(out, value, decimals) : append_number(out, value, decimals);
    };
    append(hue);
    // At two decimals 359.996 is written as 360. Testing the text catches this for whatever
    // precision was asked, and the second append keeps the same format, such as "0.00".
    if (std::string_view(out).substr(from).starts_with("360")) {
        out.resize(from);
        append(0);
    }
}

void append_hex_digits(std::string& out, const TemplateChannel& channel, Vec3 srgb, float alpha)
{
    const char* digits = channel.upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (char which : channel.hex_order) {
        // The order string drives the output, so "argb" puts alpha first. The other letters are
        // looked up in "rgb", which gives the component's index 0 to 2.
        const unsigned value = which == 'a' ? byte(unit_alpha(alpha)) : byte(srgb[std::string_view("rgb").find(which)]);
        // High digit first: 200 is 12 and 8, written "c8".
        out.push_back(digits[value >> 4]);
        out.push_back(digits[value & 15]);
    }
}

void write_piece(std::string& out, const TemplatePiece& piece, const FormColor& color)
{
    const TemplateChannel& channel = *piece.channel;
    if (channel.writing == HexDigits) return append_hex_digits(out, channel, color.srgb, color.alpha);
    const double component = channel.index == alpha_index
                                 ? unit_alpha(color.alpha)
                                 : as_written(channel.space, form_components(channel.space, channel.gamut,
                                                                             color))[std::size_t(channel.index)];
    const double value = component * channel.scale;
    const bool fixed = piece.decimals >= 0;
    if (channel.writing == Hue) return append_hue(out, value, fixed ? piece.decimals : channel.decimals, fixed);
    if (piece.percent) {
        // The percentage is taken from the scaled value: oklab.a at 0.1 gives 0.1 / 0.4 * 100 =
        // 25, and r at 0.2 gives 51 / 255 * 100 = 20.
        const double percent = value / channel.percent_of * 100;
        fixed ? append_fixed(out, percent, piece.decimals) : append_number(out, percent, 2);
        out.push_back('%');
    } else if (fixed) {
        // An explicit precision bypasses whole-byte rounding: {r:.1} at 0.5 writes 127.5.
        append_fixed(out, value, piece.decimals);
    } else if (channel.writing == Byte) {
        // Passes the component, not the value, since byte() multiplies by 255 itself.
        out += std::to_string(byte(component));
    } else if (channel.writing == Literal) {
        append_literal(out, value);
    } else {
        append_number(out, value, channel.decimals);
    }
}

// 1 for the first character of the text; a character is a code point, however many bytes UTF-8 gives it.
std::string column_of(std::string_view text, std::size_t offset)
{
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    // For a brace after "é" the offset is 2 with one continuation byte before it, so the column is
    // 1 + 2 - 1 = 2.
    return std::to_string(1 + offset - std::size_t(std::count_if(text.begin(), text.begin() + offset, continuation)));
}

// Reads what stands between the braces, such as "lab.a%:.1": a name, an optional percent sign, an
// optional precision. The name is checked first, so an unknown one is reported even if its
// precision is bad too. The literal stays empty for Template::parse to fill.
platform::Result<TemplatePiece> parse_placeholder(std::string_view inside)
{
    const auto named = "{" + std::string(inside) + "}";
    const std::size_t colon = inside.find(':');
    // Without a colon the position is npos, and substr then takes the whole text.
    std::string_view name = inside.substr(0, colon);
    TemplatePiece piece;
    // A lone "%" is kept as the name and so fails as an unknown placeholder.
    if (name.size() > 1 && name.ends_with('%')) {
        piece.percent = true;
        name.remove_suffix(1);
    }
    piece.channel = find_channel(name);
    if (!piece.channel) return platform::Error{"unknown placeholder {" + std::string(name) + "}"};
    if (colon != std::string_view::npos) {
        const std::string_view precision = inside.substr(colon + 1);
        // Exactly a point and one digit: ".2" passes, while "2", ".10" and nothing after the colon
        // are refused.
        if (precision.size() != 2 || precision[0] != '.' || precision[1] < '0' || precision[1] > '9')
            return platform::Error{"bad precision in " + named + ": write :.N for N decimals, N from 0 to 9"};
        if (piece.channel->writing == HexDigits) return platform::Error{named + ": hex digits take no precision"};
        piece.decimals = precision[1] - '0';
    }
    // write_piece ignores the percent flag for hex digits and hues, so a % accepted here would
    // have no effect on the output.
    if (piece.percent && piece.channel->writing == HexDigits)
        return platform::Error{named + ": hex digits are not a percentage"};
    if (piece.percent && piece.channel->writing == Hue) return platform::Error{named + ": a hue is not a percentage"};
    return piece;
}

}  // namespace

// Makes one pass and stops at the first error. Literal characters gather in `piece` until a
// placeholder completes it: "a{{b{r}c" gives "a{b" with channel r, then "c" with no channel. An
// empty text gives no pieces.
platform::Result<Template> Template::parse(std::string_view text)
{
    Template parsed;
    TemplatePiece piece;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Pairs are taken from the left: "{{{r}}}" reads as an escaped brace, the placeholder {r},
        // and another escaped brace.
        const bool doubled = i + 1 < text.size() && text[i + 1] == c;
        if (c == '}') {
            if (!doubled)
                return platform::Error{"unmatched } at column " + column_of(text, i) + " (write }} for a brace)"};
            piece.literal.push_back(c);
            ++i;
        } else if (c == '{') {
            if (doubled) {
                piece.literal.push_back(c);
                ++i;
                continue;
            }
            // Looks for either brace, so in "{r{g}" the second { stops the search and the first is
            // reported as unclosed.
            const std::size_t close = text.find_first_of("{}", i + 1);
            if (close == std::string_view::npos || text[close] == '{')
                return platform::Error{"unclosed { at column " + column_of(text, i)};
            if (close == i + 1)
                return platform::Error{"empty placeholder {} at column " + column_of(text, i) +
                                       " (write {{ for a brace)"};
            auto placeholder = parse_placeholder(text.substr(i + 1, close - i - 1));
            if (!placeholder) return placeholder.error();
            // The text gathered so far belongs in front of this channel.
            placeholder->literal = std::move(piece.literal);
            parsed.pieces_.push_back(std::move(*placeholder));
            // Starts the next piece with no channel and no text left over.
            piece = {};
            // Lands on the closing brace; the loop's own step moves past it.
            i = close;
        } else {
            piece.literal.push_back(c);
        }
    }
    // Text after the last placeholder becomes a piece without a channel, which is why write tests
    // for one.
    if (!piece.literal.empty()) parsed.pieces_.push_back(std::move(piece));
    return parsed;
}

void Template::write(std::string& out, const FormColor& color) const
{
    for (const TemplatePiece& piece : pieces_) {
        out += piece.literal;
        if (piece.channel) write_piece(out, piece, color);
    }
}

// The colour is converted once, and all pieces share the result.
std::string Template::text(const ColorValue& color) const
{
    std::string out;
    write(out, form_color(color));
    return out;
}

// Names come in table order, without percent signs or precisions. The views point at string
// literals, so they stay valid.
std::vector<std::string_view> placeholder_names()
{
    std::vector<std::string_view> names;
    for (const TemplateChannel& channel : channels) names.push_back(channel.name);
    return names;
}

void NamedForm::write(std::string& out, const FormColor& color) const
{
    // get_if yields a pointer to the stored pointer, hence the double dereference.
    if (const auto* form = std::get_if<const CopyForm*>(&writer_)) return write_form(out, **form, color);
    std::get<Template>(writer_).write(out, color);
}

std::string NamedForm::text(const FormColor& color) const
{
    std::string out;
    write(out, color);
    return out;
}

// A built-in form hides a template of the same name, and the first of several templates with one
// name wins.
platform::Result<NamedForm, FormLookupError> find_named_form(std::string_view name,
                                                             const std::vector<UserTemplate>& templates)
{
    if (const CopyForm* form = find_form(name)) return NamedForm(*form);
    const auto found =
        std::find_if(templates.begin(), templates.end(), [&](const UserTemplate& user) { return user.name == name; });
    if (found == templates.end())
        return FormLookupError{FormLookupFailure::Unknown,
                               "no form or template is called \"" + std::string(name) + "\""};
    // Templates are parsed at lookup, so a broken one fails only when it is asked for by name.
    auto parsed = Template::parse(found->text);
    if (!parsed)
        return FormLookupError{FormLookupFailure::BadTemplate,
                               "template \"" + found->name + "\": " + parsed.error().message};
    return NamedForm(found->name, std::move(*parsed));
}

// Built-in names come first and repeats are dropped, so each name is listed once, in the order
// find_named_form prefers.
std::vector<std::string> form_names(const std::vector<UserTemplate>& templates)
{
    std::vector<std::string> names;
    for (const CopyForm& form : forms::all) names.emplace_back(form.name);
    for (const UserTemplate& user : templates)
        if (std::find(names.begin(), names.end(), user.name) == names.end()) names.push_back(user.name);
    return names;
}

// An empty setting means every known form. Otherwise the setting decides the order, and names no
// longer known are skipped, which can leave the list empty.
std::vector<std::string> shown_form_names(const Settings& settings)
{
    const std::vector<std::string> known = form_names(settings.templates);
    if (settings.shown_forms.empty()) return known;
    std::vector<std::string> shown;
    for (const std::string& name : settings.shown_forms)
        if (std::find(known.begin(), known.end(), name) != known.end()) shown.push_back(name);
    return shown;
}

platform::Result<std::string, FormLookupError> named_form_text(std::string_view name, const ColorValue& color,
                                                               const Settings& settings)
{
    auto form = find_named_form(name, settings.templates);
    if (!form) return form.error();
    return form->text(form_color(color));
}

}  // namespace app
