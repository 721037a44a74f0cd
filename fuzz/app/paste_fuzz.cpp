// Paste: clipboard text is trimmed of Unicode White_Space and parsed as a colour (with the bare-hex
// retry). Whatever the clipboard holds, the trim keeps exactly the text between such spaces, a paste
// with spaces around gives what the bare text gives, and an accepted colour's displayed text reads back
// to itself (it is what copy hands out and what state.json keeps).
#include <app/clipboard_text.h>
#include <app/state.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The code point at `text`'s start if it is well-formed UTF-8 (at most three bytes), else nothing.
std::optional<char32_t> decode(std::string_view text, std::size_t& length)
{
    if (text.empty()) return std::nullopt;
    auto byte = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(text[i])); };
    char32_t lead = byte(0);
    length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || length > text.size()) return std::nullopt;
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return c;
}

// Unicode's White_Space property, listed independently of the code under test.
bool is_space(char32_t c)
{
    static constexpr char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                          0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                          0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t s : spaces)
        if (c == s) return true;
    return false;
}

bool starts_with_space(std::string_view text)
{
    std::size_t length = 0;
    auto c = decode(text, length);
    return c && is_space(*c);
}

bool ends_with_space(std::string_view text)
{
    for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
        std::size_t length = 0;
        auto c = decode(text.substr(text.size() - n), length);
        if (c && length == n && is_space(*c)) return true;
    }
    return false;
}

const char* const padding[] = {" ", "\t", "\n", "\r\n", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\xA8", "\xC2\x85"};

// The state a paste leaves, as far as the user sees it.
struct Seen {
    std::optional<std::string> error;
    std::string text;
    bool in_oklch = false;
    bool operator==(const Seen&) const = default;
};

Seen paste(const std::optional<std::string>& clipboard)
{
    app::State state;
    Seen seen;
    const auto pasted = app::pasted_color(clipboard);
    if (pasted && pasted->ok()) state.change(pasted->value(), app::ColorChange::Paste);
    if (pasted && !pasted->ok()) seen.error = pasted->error().message;
    seen.text = state.text();
    seen.in_oklch = state.color().in(app::modes::oklch);
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string_view trimmed = app::trim_white_space(input);

    // A piece of the input, with no White_Space left at either end, and a fixed point.
    if (trimmed.data() < input.data() || trimmed.data() + trimmed.size() > input.data() + input.size()) std::abort();
    if (starts_with_space(trimmed) || ends_with_space(trimmed)) std::abort();
    if (app::trim_white_space(trimmed) != trimmed) std::abort();
    // Only White_Space was cut.
    for (std::string_view cut :
         {std::string_view(input).substr(0, std::size_t(trimmed.data() - input.data())),
          std::string_view(input).substr(std::size_t(trimmed.data() - input.data()) + trimmed.size())}) {
        while (!cut.empty()) {
            std::size_t length = 0;
            auto c = decode(cut, length);
            if (!c || !is_space(*c)) std::abort();
            cut.remove_prefix(length);
        }
    }

    // An unreadable clipboard changes nothing.
    if (app::pasted_color(std::nullopt)) std::abort();

    const char* before = padding[size % std::size(padding)];
    const char* after = padding[(size / 7) % std::size(padding)];
    if (trimmed.empty()) {
        // An empty clipboard pastes nothing; white space alone is text, and no colour.
        if (paste(input).error.has_value() != !input.empty()) std::abort();
        const Seen spaced = paste(before + input + after);
        if (!spaced.error || *spaced.error != "Color parsing failed") std::abort();
        return 0;
    }
    const Seen bare = paste(std::string(trimmed));
    if (paste(before + input + after) != bare) std::abort();

    if (bare.error) {
        if (*bare.error != "Color parsing failed" && *bare.error != "Unsupported color space") std::abort();
        return 0;
    }
    // The displayed text is a colour in the same mode that displays as itself.
    const Seen again = paste(bare.text);
    if (again.error || again.text != bare.text || again.in_oklch != bare.in_oklch) std::abort();

    const auto parsed = app::parse_color(trimmed);
    for (float component : parsed->components)
        if (std::isnan(component)) std::abort();
    return 0;
}
