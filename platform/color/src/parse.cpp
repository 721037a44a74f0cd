/*
 * Turns the text of one CSS colour into a ParsedColor, giving nullopt as soon as something does
 * not fit the grammar. The entry point at the bottom chooses between '#' digits, a bare name and a
 * function call, and accepts a result only if nothing but trivia follows it. For a function, the
 * Lexer's tokens are first collected up to the closing parenthesis, then sorted into three
 * components and an optional alpha, and a Builder scales and stores them. Comma-separated and
 * space-separated syntax share this path and part only where the arguments are split and checked.
 */
#include "color/parse.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace platform::color {
namespace {

// [SECTION] Tokens: the subset of CSS syntax a colour value can hold.

bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c)
{
    // Plain char may be signed, in which case a byte such as 0xC3 would be negative and fail the
    // 0x80 test. The cast lets the bytes of UTF-8 names count as name characters.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}
bool is_name(char c) { return is_name_start(c) || is_digit(c) || c == '-'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// `lower` is already lowercase ASCII.
bool equals_ignoring_case(std::string_view text, std::string_view lower)
{
    // The size test must come first: std::equal is given only the start of `lower` and would read
    // past its end if `text` were longer.
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) { return to_lower(a) == b; });
}

enum class Kind : std::uint8_t { Number, Percentage, Dimension, Ident, Comma, Slash, Close, End, Bad };

struct Token {
    Token() = default;
    Token(Kind k, double v = 0, std::string_view t = {}) : kind(k), value(v), text(t) {}

    Kind kind = Kind::Bad;
    double value = 0;
    std::string_view text;  // the unit of a dimension, the name of an ident
};

// A cursor over the text that only moves forward. Reading past the end gives '\0', so lookahead
// needs no bounds checks; at_end() is what tells the real end from a NUL in the input. Token texts
// are views into the same input, which must outlive them.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

    // Whitespace and comments separate tokens and are otherwise meaningless here.
    void skip_trivia()
    {
        for (;;) {
            if (is_whitespace(peek())) {
                ++pos_;
            } else if (peek() == '/' && peek(1) == '*') {
                const auto close = text_.find("*/", pos_ + 2);
                // An unterminated comment swallows the rest of the text. Inside a function that
                // leads to End and a failure, while after a complete colour it is accepted.
                pos_ = close == std::string_view::npos ? text_.size() : close + 2;
            } else {
                return;
            }
        }
    }

    // Takes digits and hyphens from the first character on, which is why parse() can also use it
    // for "#123". The result is empty if no name character is next.
    std::string_view consume_name()
    {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && is_name(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    bool starts_identifier() const
    {
        // A hyphen opens a name only before a name-start character or a second hyphen, so "-5" is
        // left to the number rule.
        if (peek() == '-') return is_name_start(peek(1)) || peek(1) == '-';
        return is_name_start(peek());
    }

    bool starts_number() const
    {
        std::size_t i = 0;
        if (peek() == '+' || peek() == '-') i = 1;
        // A dot counts only with a digit behind it: ".5" and "+.5" are numbers, "." is not.
        return is_digit(peek(i)) || (peek(i) == '.' && is_digit(peek(i + 1)));
    }

    void advance() { ++pos_; }

    Token next()
    {
        skip_trivia();
        if (at_end()) return {Kind::End};
        const char c = peek();
        if (starts_number()) return number();
        if (starts_identifier()) {
            const std::string_view name = consume_name();
            // A function inside a colour (calc(), var(), a nested colour) is not supported.
            if (peek() == '(') return {Kind::Bad};
            return {Kind::Ident, 0, name};
        }
        // The character is consumed before it is classified; names and numbers have already
        // returned, so one character is the whole token.
        ++pos_;
        switch (c) {
        case ',':
            return {Kind::Comma};
        case '/':
            return {Kind::Slash};
        case ')':
            return {Kind::Close};
        default:
            return {Kind::Bad};
        }
    }

private:
    Token number()
    {
        const std::size_t start = pos_;
        if (peek() == '+' || peek() == '-') ++pos_;
        while (is_digit(peek())) ++pos_;
        // The dot is taken only with a digit after it. "1." therefore gives the number 1, and the
        // dot left behind becomes a Bad token.
        if (peek() == '.' && is_digit(peek(1))) {
            ++pos_;
            while (is_digit(peek())) ++pos_;
        }
        const std::size_t mantissa_end = pos_;
        bool negative_exponent = false;
        // An 'e' is an exponent only if digits follow, with or without a sign. In "1em" it is not,
        // so the value is 1 and the unit "em".
        if ((peek() == 'e' || peek() == 'E') &&
            (is_digit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && is_digit(peek(2))))) {
            negative_exponent = peek(1) == '-';
            // Skips the 'e' and the character after it, a sign or the first digit; the condition
            // above has checked that both exist.
            pos_ += 2;
            while (is_digit(peek())) ++pos_;
        }
        Token token{Kind::Number,
                    to_double(text_.substr(start, pos_ - start), mantissa_end - start, negative_exponent)};
        if (peek() == '%') {
            ++pos_;
            token.kind = Kind::Percentage;
        } else if (starts_identifier()) {
            token.kind = Kind::Dimension;
            token.text = consume_name();
        }
        return token;
    }

    static double to_double(std::string_view digits, std::size_t mantissa_size, bool negative_exponent)
    {
        // std::from_chars rejects a leading '+', so the sign is removed here and a minus is
        // applied again at the end.
        const bool negative = digits.front() == '-';
        if (digits.front() == '+' || digits.front() == '-') {
            digits.remove_prefix(1);
            // The size was measured with the sign included, so it shrinks along with the view.
            --mantissa_size;
        }
        double value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc::result_out_of_range) {
            // Out of double range: underflow when the exponent is what made it small, overflow otherwise.
            double mantissa = 0;
            const auto mantissa_result = std::from_chars(digits.data(), digits.data() + mantissa_size, mantissa);
            const bool underflow = negative_exponent && mantissa_result.ec == std::errc{};
            value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
        }
        return negative ? -value : value;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// [SECTION] Components.

// CSS clamps infinities to the largest finite value.
float to_float(double value) { return float(std::clamp(value, double(-FLT_MAX), double(FLT_MAX))); }

bool is_none(const Token& token) { return token.kind == Kind::Ident && equals_ignoring_case(token.text, "none"); }

// Collects one colour. Indices 0 to 2 are the components and 3 is alpha. The methods that take a
// token return false when its kind does not fit, and the callers then drop the whole colour.
struct Builder {
    ParsedColor color;

    void set(int index, double value) { color.components[std::size_t(index)] = to_float(value); }
    // Stores 0 and also sets the component's bit in `missing`, so `none` stays distinct from a
    // written 0. For index 2 the bit is 4.
    void set_none(int index)
    {
        color.components[std::size_t(index)] = 0;
        color.missing = std::uint8_t(color.missing | (1 << index));
    }

    // A number, or a percentage of `percent_reference`; `none` when allowed.
    bool number_or_percentage(int index, const Token& token, double percent_reference, bool allow_none)
    {
        // The reference applies to percentages alone: with a reference of 125, 40% is stored as
        // 50, while a plain 40 stays 40.
        if (token.kind == Kind::Number) {
            set(index, token.value);
        } else if (token.kind == Kind::Percentage) {
            set(index, token.value / 100 * percent_reference);
        } else if (allow_none && is_none(token)) {
            set_none(index);
        } else {
            return false;
        }
        return true;
    }

    // Hues are kept in [0, 360), as browsers serialise them: 380deg is 20, -90deg is 270.
    static double normalize_degrees(double degrees)
    {
        // fmod of an infinity is NaN, so an overflowed angle such as 1e400deg becomes 0 before it
        // gets there.
        if (!std::isfinite(degrees)) return 0;
        double reduced = std::fmod(degrees, 360.0);
        // fmod keeps the sign of its first argument: -450 reduces to -90, and adding 360 gives
        // 270.
        if (reduced < 0) reduced += 360;
        // Just below 360 in double can round up to 360 as a float; and no negative zero.
        if (float(reduced) >= 360.0f) reduced = 0;
        // fmod(-360, 360) is -0.0, which the test for negatives lets through; adding +0.0 makes it
        // +0.0.
        return reduced + 0.0;
    }

    // A bare number is taken as degrees. A percentage is neither a number nor a dimension, so it
    // is refused.
    bool hue(int index, const Token& token, bool allow_none)
    {
        if (token.kind == Kind::Number) {
            set(index, normalize_degrees(token.value));
            return true;
        }
        if (allow_none && is_none(token)) {
            set_none(index);
            return true;
        }
        if (token.kind != Kind::Dimension) return false;
        // Factor from the unit to degrees: 0.5turn is 180 and 100grad is 90. Scaling comes before
        // the reduction to one turn, so 1.25turn becomes 450 and then 90.
        double scale = 0;
        if (equals_ignoring_case(token.text, "deg"))
            scale = 1;
        else if (equals_ignoring_case(token.text, "rad"))
            scale = 180 / std::numbers::pi;
        else if (equals_ignoring_case(token.text, "grad"))
            scale = 0.9;
        else if (equals_ignoring_case(token.text, "turn"))
            scale = 360;
        else
            return false;
        set(index, normalize_degrees(token.value * scale));
        return true;
    }

    bool alpha(const Token* token, bool allow_none)
    {
        // Without an alpha token, component 3 keeps the value a new ParsedColor starts with.
        if (token == nullptr) return true;  // opaque
        if (!number_or_percentage(3, *token, 1, allow_none)) return false;
        // Out-of-range alpha is pulled in rather than refused: 150% is first stored as 1.5 and
        // then becomes 1.
        clamp(3, 0, 1);
        return true;
    }

    void clamp(int index, float low, float high)
    {
        float& v = color.components[std::size_t(index)];
        v = std::clamp(v, low, high);
    }
    void clamp_low(int index, float low)
    {
        float& v = color.components[std::size_t(index)];
        v = std::max(v, low);
    }
};

// [SECTION] Argument lists.

constexpr std::size_t max_tokens = 8;

// The longest list a function accepts is the comma form with alpha, four values and three commas,
// so seven tokens; the array has room for it.
struct Arguments {
    std::array<Token, max_tokens> tokens;
    std::size_t count = 0;
    // A single comma anywhere selects the legacy syntax in rgb() and hsl() and makes the other
    // functions fail.
    bool has_comma = false;
};

// Reads up to the closing parenthesis.
bool read_arguments(Lexer& lexer, Arguments& args)
{
    for (;;) {
        const Token token = lexer.next();
        // Tested before the count, so a full array followed by ')' still succeeds. The parenthesis
        // itself is not stored.
        if (token.kind == Kind::Close) return true;
        // The count check has to precede the store below, which would otherwise write past the
        // array on a ninth token.
        if (token.kind == Kind::End || token.kind == Kind::Bad || args.count == max_tokens) return false;
        args.has_comma |= token.kind == Kind::Comma;
        args.tokens[args.count++] = token;
    }
}

// Points into the tokens of an Arguments object, which must stay alive and unchanged while this is
// used. `alpha` is null when none was written.
struct Split {
    std::array<const Token*, 3> values{};
    const Token* alpha = nullptr;
};

// Only separates values from punctuation. Whether a unit or a name makes sense in its place is
// decided later by the Builder.
bool is_value(const Token& token)
{
    return token.kind == Kind::Number || token.kind == Kind::Percentage || token.kind == Kind::Dimension ||
           token.kind == Kind::Ident;
}

// a b c [/ alpha], starting at `first`.
bool split_modern(const Arguments& args, std::size_t first, Split& split)
{
    // Unsigned, so `first` must not exceed the count; parse_color_function() rules out an empty
    // list before passing 1. What remains is three values, or five tokens with the slash and
    // alpha.
    const std::size_t n = args.count - first;
    if (n != 3 && n != 5) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        const Token& token = args.tokens[first + i];
        if (!is_value(token)) return false;
        split.values[i] = &token;
    }
    if (n == 5) {
        if (args.tokens[first + 3].kind != Kind::Slash || !is_value(args.tokens[first + 4])) return false;
        split.alpha = &args.tokens[first + 4];
    }
    return true;
}

// a, b, c [, alpha]
bool split_legacy(const Arguments& args, Split& split)
{
    // Three values and two commas make 5; a further comma and alpha make 7.
    if (args.count != 5 && args.count != 7) return false;
    for (std::size_t i = 0; i < args.count; ++i) {
        // Values sit at even positions and commas at odd ones, so a doubled comma, a trailing
        // comma or a slash fails here.
        const bool want_comma = i % 2 == 1;
        if (want_comma ? args.tokens[i].kind != Kind::Comma : !is_value(args.tokens[i])) return false;
    }
    for (std::size_t i = 0; i < 3; ++i) split.values[i] = &args.tokens[2 * i];
    if (args.count == 7) split.alpha = &args.tokens[6];
    return true;
}

// [SECTION] Functions.

std::optional<ParsedColor> parse_rgb(const Arguments& args)
{
    Split split;
    Builder b;
    const bool legacy = args.has_comma;
    if (legacy ? !split_legacy(args, split) : !split_modern(args, 0, split)) return std::nullopt;
    if (legacy) {
        // Legacy channels are all numbers or all percentages.
        const Kind kind = split.values[0]->kind;
        // The first channel sets the kind for all three. A `none` is an ident and is therefore
        // refused in the comma form.
        if (kind != Kind::Number && kind != Kind::Percentage) return std::nullopt;
        if (split.values[1]->kind != kind || split.values[2]->kind != kind) return std::nullopt;
    }
    for (int i = 0; i < 3; ++i) {
        const Token& token = *split.values[std::size_t(i)];
        // Numbers run to 255 and percentages to 100, and both end up on a 0 to 1 scale: 51 and 20%
        // each give 0.2. The space-separated form may mix them.
        if (token.kind == Kind::Number)
            b.set(i, token.value / 255);
        else if (!b.number_or_percentage(i, token, 1, !legacy))
            return std::nullopt;
        b.clamp(i, 0, 1);
    }
    if (!b.alpha(split.alpha, !legacy)) return std::nullopt;
    b.color.space = Space::Srgb;
    return b.color;
}

std::optional<ParsedColor> parse_hsl(const Arguments& args)
{
    Split split;
    Builder b;
    const bool legacy = args.has_comma;
    if (legacy ? !split_legacy(args, split) : !split_modern(args, 0, split)) return std::nullopt;
    if (!b.hue(0, *split.values[0], !legacy)) return std::nullopt;
    for (int i = 1; i < 3; ++i) {
        const Token& token = *split.values[std::size_t(i)];
        // The comma form insists on percentages; in the space-separated form a plain 50 means the
        // same as 50%.
        if (legacy && token.kind != Kind::Percentage) return std::nullopt;
        if (!b.number_or_percentage(i, token, 100, !legacy)) return std::nullopt;
    }
    b.clamp_low(1, 0);  // negative saturation is clamped when parsed, for historical reasons
    if (!b.alpha(split.alpha, !legacy)) return std::nullopt;
    b.color.space = Space::Hsl;
    return b.color;
}

// Has no comma form, so `none` is allowed throughout. Whiteness and blackness are stored on a 0 to
// 100 scale without clamping.
std::optional<ParsedColor> parse_hwb(const Arguments& args)
{
    Split split;
    Builder b;
    if (args.has_comma || !split_modern(args, 0, split)) return std::nullopt;
    if (!b.hue(0, *split.values[0], true)) return std::nullopt;
    for (int i = 1; i < 3; ++i)
        if (!b.number_or_percentage(i, *split.values[std::size_t(i)], 100, true)) return std::nullopt;
    if (!b.alpha(split.alpha, true)) return std::nullopt;
    b.color.space = Space::Hwb;
    return b.color;
}

// lab(), oklab(): L and two signed axes; lch(), oklch(): L, chroma and hue.
std::optional<ParsedColor> parse_lab_like(const Arguments& args, Space space)
{
    Split split;
    Builder b;
    if (args.has_comma || !split_modern(args, 0, split)) return std::nullopt;
    const bool ok_family = space == Space::Oklab || space == Space::Oklch;
    const bool polar = space == Space::Lch || space == Space::Oklch;
    const double lightness_reference = ok_family ? 1 : 100;
    // The value that 100% stands for on the axes or chroma: 50% is 62.5 in lab(), 75 in lch() and
    // 0.2 in the two ok spaces.
    const double axis_reference = ok_family ? 0.4 : (polar ? 150 : 125);

    if (!b.number_or_percentage(0, *split.values[0], lightness_reference, true)) return std::nullopt;
    // Lightness is limited to its reference range, so lab() keeps 0 to 100 and oklab() 0 to 1; the
    // signed axes are left unbounded.
    b.clamp(0, 0, float(lightness_reference));
    if (!b.number_or_percentage(1, *split.values[1], axis_reference, true)) return std::nullopt;
    if (polar) {
        b.clamp_low(1, 0);  // chroma has no upper bound
        if (!b.hue(2, *split.values[2], true)) return std::nullopt;
    } else if (!b.number_or_percentage(2, *split.values[2], axis_reference, true)) {
        return std::nullopt;
    }
    if (!b.alpha(split.alpha, true)) return std::nullopt;
    b.color.space = space;
    return b.color;
}

// "xyz" and "xyz-d65" are two spellings of one space. An unknown name gives nullopt, which fails
// the whole colour.
std::optional<Space> predefined_space(std::string_view name)
{
    struct Entry {
        std::string_view name;
        Space space;
    };
    static constexpr Entry spaces[] = {
        {"srgb", Space::Srgb},      {"srgb-linear", Space::SrgbLinear},   {"display-p3", Space::DisplayP3},
        {"a98-rgb", Space::A98Rgb}, {"prophoto-rgb", Space::ProphotoRgb}, {"rec2020", Space::Rec2020},
        {"xyz", Space::XyzD65},     {"xyz-d50", Space::XyzD50},           {"xyz-d65", Space::XyzD65},
    };
    for (const Entry& entry : spaces)
        if (equals_ignoring_case(name, entry.name)) return entry.space;
    return std::nullopt;
}

std::optional<ParsedColor> parse_color_function(const Arguments& args)
{
    // The count must be checked before token 0 is read, and it also keeps the subtraction in
    // split_modern() from wrapping.
    if (args.has_comma || args.count == 0 || args.tokens[0].kind != Kind::Ident) return std::nullopt;
    const auto space = predefined_space(args.tokens[0].text);
    Split split;
    Builder b;
    if (!space || !split_modern(args, 1, split)) return std::nullopt;
    // Components are not clamped, so values outside the gamut survive: 120% is stored as 1.2.
    // Numbers are on a 0 to 1 scale here, unlike in rgb().
    for (int i = 0; i < 3; ++i)
        if (!b.number_or_percentage(i, *split.values[std::size_t(i)], 1, true)) return std::nullopt;
    if (!b.alpha(split.alpha, true)) return std::nullopt;
    b.color.space = *space;
    return b.color;
}

// The spellings with and without the final "a" are full synonyms: alpha is optional in both.
std::optional<ParsedColor> parse_function(std::string_view name, const Arguments& args)
{
    if (equals_ignoring_case(name, "rgb") || equals_ignoring_case(name, "rgba")) return parse_rgb(args);
    if (equals_ignoring_case(name, "hsl") || equals_ignoring_case(name, "hsla")) return parse_hsl(args);
    if (equals_ignoring_case(name, "hwb")) return parse_hwb(args);
    if (equals_ignoring_case(name, "lab")) return parse_lab_like(args, Space::Lab);
    if (equals_ignoring_case(name, "lch")) return parse_lab_like(args, Space::Lch);
    if (equals_ignoring_case(name, "oklab")) return parse_lab_like(args, Space::Oklab);
    if (equals_ignoring_case(name, "oklch")) return parse_lab_like(args, Space::Oklch);
    if (equals_ignoring_case(name, "color")) return parse_color_function(args);
    return std::nullopt;
}

int hex_value(char c)
{
    if (is_digit(c)) return c - '0';
    const char lower = to_lower(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// The name after '#': 3, 4, 6 or 8 hexadecimal digits.
std::optional<ParsedColor> parse_hex(std::string_view digits)
{
    const std::size_t n = digits.size();
    // Besides checking the syntax, this keeps the loop below within the eight slots of `values`.
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    std::array<int, 8> values{};
    for (std::size_t i = 0; i < n; ++i)
        if ((values[i] = hex_value(digits[i])) < 0) return std::nullopt;
    const bool short_form = n <= 4;
    const std::size_t channels = short_form ? n : n / 2;
    ParsedColor color;
    for (std::size_t i = 0; i < channels; ++i) {
        // A short digit stands for itself doubled: 'a' is 10 * 17 = 170, the same as "aa", 10 * 16
        // + 10. With 3 or 6 digits, alpha is not written and keeps its initial value.
        const int byte = short_form ? values[i] * 17 : values[2 * i] * 16 + values[2 * i + 1];
        color.components[i] = float(byte) / 255.0f;
    }
    return color;
}

}  // namespace

std::optional<ParsedColor> parse(std::string_view text)
{
    Lexer lexer(text);
    lexer.skip_trivia();
    std::optional<ParsedColor> color;
    if (lexer.peek() == '#') {
        lexer.advance();
        color = parse_hex(lexer.consume_name());
    } else if (lexer.starts_identifier()) {
        const std::string_view name = lexer.consume_name();
        // The parenthesis must touch the name. In "rgb (1 2 3)" the name is looked up as a colour,
        // and the leftover parenthesis makes the parse fail in any case.
        if (lexer.peek() == '(') {
            lexer.advance();
            Arguments args;
            if (read_arguments(lexer, args)) color = parse_function(name, args);
        } else if (const auto rgba = named_color(name)) {
            color = ParsedColor{Space::Srgb,
                                {float((*rgba)[0]) / 255.0f, float((*rgba)[1]) / 255.0f, float((*rgba)[2]) / 255.0f,
                                 float((*rgba)[3]) / 255.0f}};
        }
    }
    if (!color) return std::nullopt;
    lexer.skip_trivia();
    // Rejects leftovers after a valid colour, as in "red blue" or "#fff)".
    if (!lexer.at_end()) return std::nullopt;
    return color;
}

}  // namespace platform::color
