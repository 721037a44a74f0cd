#include "app/clipboard_text.h"

#include <array>
#include <cstdint>

namespace app {
namespace {

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of a well-formed UTF-8 sequence of a White_Space character at `text`'s start, or 0.
std::size_t white_space_at_start(std::string_view text)
{
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(text[i])); };
    const std::uint32_t lead = byte(0);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
    if (length == 0 || length > text.size()) return 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return is_white_space(c) ? length : 0;
}

// The same at `text`'s end: every White_Space character is one to three bytes long.
std::size_t white_space_at_end(std::string_view text)
{
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length)
        if (white_space_at_start(text.substr(text.size() - length)) == length) return length;
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text)
{
    while (std::size_t n = white_space_at_start(text)) text.remove_prefix(n);
    while (std::size_t n = white_space_at_end(text)) text.remove_suffix(n);
    return text;
}

std::optional<platform::Result<ColorValue>> pasted_color(const std::optional<std::string>& clipboard)
{
    // The system clipboard reads as "" when it is empty and when it holds no text (only an image, say):
    // nothing to paste. Text of white space alone is text, and fails to parse.
    if (!clipboard || clipboard->empty()) return std::nullopt;
    return parse_color(trim_white_space(*clipboard));
}

}  // namespace app
