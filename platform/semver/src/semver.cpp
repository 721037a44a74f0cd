/*
 * Turns version text into a Version, writes it back as text and orders two versions. parse() moves
 * one Cursor left to right through the parsing helpers, which return false with a message in
 * `error`, and the first failure ends the parse. The cursor only views the caller's text, but
 * identifiers are copied into the Version, so the result does not depend on the input's lifetime.
 * Ordering is layered: compare() asks compare_precedence() first and turns to the build
 * identifiers only on a tie, and both rank identifier lists with compare_identifiers().
 */
#include <semver/semver.h>

#include <algorithm>
#include <limits>

namespace platform::semver {
namespace {

// Plain range checks do not depend on the locale, and a negative char is simply no match, whereas
// passing one to std::isdigit is undefined.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
// std::all_of is true for an empty range, so without the first test "" would count as a number.
bool is_numeric(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

std::string describe(char c)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Where char is signed, a byte such as 0xc3 is negative and would index before the start of
    // `hex`; as unsigned it gives "byte 0xc3".
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 0xf];
    return std::string("character '") + c + "'";
}

// peek() does not check bounds, so done() must be false before it is called.
struct Cursor {
    std::string_view text;
    std::size_t at = 0;
    bool done() const { return at >= text.size(); }
    char peek() const { return text[at]; }
};

// Reads one numeric core part; fails on a leading zero, on a missing number and on overflow.
bool parse_number(Cursor& cursor, const char* what, std::uint64_t& out, std::string& error)
{
    if (cursor.done()) {
        error = std::string("unexpected end of input while parsing ") + what + " version number";
        return false;
    }
    if (!is_digit(cursor.peek())) {
        error = "unexpected " + describe(cursor.peek()) + " while parsing " + what + " version number";
        return false;
    }
    std::size_t start = cursor.at;
    std::uint64_t value = 0;
    while (!cursor.done() && is_digit(cursor.peek())) {
        unsigned digit = static_cast<unsigned>(cursor.peek() - '0');
        // Tests before multiplying, as unsigned overflow would wrap silently. With value
        // 1844674407370955161, digit 5 passes and gives exactly the maximum, while digit 6 lowers
        // the limit to 1844674407370955160 and fails.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            error = std::string("value of ") + what + " version number exceeds the largest 64-bit number";
            return false;
        }
        value = value * 10 + digit;
        ++cursor.at;
    }
    // A single "0" is valid, so only longer runs are refused: "0" passes, "01" and "00" fail.
    if (cursor.at - start > 1 && cursor.text[start] == '0') {
        error = std::string("invalid leading zero in ") + what + " version number";
        return false;
    }
    out = value;
    return true;
}

bool expect_dot(Cursor& cursor, const char* after, std::string& error)
{
    if (cursor.done()) {
        error = std::string("unexpected end of input after ") + after + " version number, expected '.'";
        return false;
    }
    if (cursor.peek() != '.') {
        error = "unexpected " + describe(cursor.peek()) + " after " + after + " version number, expected '.'";
        return false;
    }
    ++cursor.at;
    return true;
}

// Reads dot-separated identifiers up to `stop` (or the end). Pre-release numeric identifiers must
// not have leading zeros; build identifiers may.
bool parse_identifiers(Cursor& cursor, bool pre_release, std::vector<std::string>& out, std::string& error)
{
    const char* what = pre_release ? "pre-release identifier" : "build metadata";
    while (true) {
        // A round starts at the first identifier or just behind a dot, so "a..b" and a trailing
        // "a." both show up as an empty identifier here.
        std::size_t start = cursor.at;
        while (!cursor.done() && is_identifier_char(cursor.peek())) ++cursor.at;
        std::string_view identifier = cursor.text.substr(start, cursor.at - start);
        if (identifier.empty()) {
            if (cursor.done() || cursor.peek() == '.' || cursor.peek() == '+')
                error = std::string("empty identifier segment in ") + what;
            else
                error = "unexpected " + describe(cursor.peek()) + " in " + what;
            return false;
        }
        // Only purely numeric identifiers are restricted: "0" and "01a" pass, "01" fails.
        if (pre_release && is_numeric(identifier) && identifier.size() > 1 && identifier[0] == '0') {
            error = "invalid leading zero in pre-release identifier";
            return false;
        }
        out.emplace_back(identifier);
        if (cursor.done()) return true;
        char next = cursor.peek();
        if (next == '.') {
            ++cursor.at;
            continue;
        }
        // The '+' stays unread because parse() looks for it to start the build metadata. Inside
        // build metadata a second '+' falls through to the error.
        if (pre_release && next == '+') return true;
        error = "unexpected " + describe(next) + " in " + what;
        return false;
    }
}

// Numeric identifiers compare numerically (by length first, as they carry no leading zeros in
// pre-releases; in build metadata "01" and "1" then differ by length), numeric sorts before
// alphanumeric, alphanumeric compares in ASCII order, and a shorter prefix list sorts first.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        bool a_num = is_numeric(a[i]);
        bool b_num = is_numeric(b[i]);
        if (a_num && b_num) {
            std::string_view x = a[i], y = b[i];
            // Digits are compared as text, so identifiers too long for 64 bits still order
            // correctly. An all-zero identifier becomes "0" rather than an empty view.
            auto strip = [](std::string_view s) {
                std::size_t n = s.find_first_not_of('0');
                return n == std::string_view::npos ? std::string_view("0") : s.substr(n);
            };
            std::string_view sx = strip(x), sy = strip(y);
            // Without leading zeros the longer number is the larger one, so "9" sorts before "10";
            // at equal length, text order is numeric order.
            if (sx.size() != sy.size()) return sx.size() <=> sy.size();
            if (int c = sx.compare(sy); c != 0) return c <=> 0;
            // The values are equal but the zeros differ: "1" sorts before "01". Treating them as
            // equal would let compare() return equal for different texts.
            if (x.size() != y.size()) return x.size() <=> y.size();
            continue;
        }
        if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
        if (int c = a[i].compare(b[i]); c != 0) return c <=> 0;
    }
    // All shared positions are equal: "alpha" sorts before "alpha.1", and two empty lists are
    // equal.
    return a.size() <=> b.size();
}

}  // namespace

// The whole text must match; nothing is trimmed or skipped, so "v1.2.3" and " 1.2.3" fail at the
// major number.
Result<Version> parse(std::string_view text)
{
    if (text.empty()) return Error{"empty string, expected a semantic version"};
    Cursor cursor{text};
    Version version;
    std::string error;
    if (!parse_number(cursor, "major", version.major, error) || !expect_dot(cursor, "major", error) ||
        !parse_number(cursor, "minor", version.minor, error) || !expect_dot(cursor, "minor", error) ||
        !parse_number(cursor, "patch", version.patch, error))
        return Error{error};
    // The pre-release has to be tried before the build part: a '-' behind the '+' belongs to a
    // build identifier, as in "1.0.0+a-b".
    if (!cursor.done() && cursor.peek() == '-') {
        ++cursor.at;
        if (!parse_identifiers(cursor, true, version.pre_release, error)) return Error{error};
    }
    if (!cursor.done() && cursor.peek() == '+') {
        ++cursor.at;
        if (!parse_identifiers(cursor, false, version.build, error)) return Error{error};
    }
    if (!cursor.done()) return Error{"unexpected " + describe(cursor.peek()) + " after patch version number"};
    return version;
}

std::string to_string(const Version& version)
{
    std::string text =
        std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
    // An empty list adds nothing, not even its lead character.
    auto append = [&text](char lead, const std::vector<std::string>& identifiers) {
        for (std::size_t i = 0; i < identifiers.size(); ++i) {
            text += i == 0 ? lead : '.';
            text += identifiers[i];
        }
    };
    append('-', version.pre_release);
    append('+', version.build);
    return text;
}

std::strong_ordering compare_precedence(const Version& a, const Version& b)
{
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A pre-release sorts before its release: 1.0.0-alpha < 1.0.0.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // Both lists are empty or both are filled by now. Without the test above, the shorter-first
    // rule would sort a release before its own pre-releases.
    return compare_identifiers(a.pre_release, b.pre_release);
}

std::strong_ordering compare(const Version& a, const Version& b)
{
    if (auto c = compare_precedence(a, b); c != 0) return c;
    // An empty build list sorts first, so "1.0.0" comes before "1.0.0+build.7".
    return compare_identifiers(a.build, b.build);
}

}  // namespace platform::semver
