#pragma once
// Turning clipboard text into a colour.

#include <optional>
#include <string>
#include <string_view>

#include <result/result.h>

#include "app/color_modes.h"

namespace app {

// `text` without leading and trailing characters of Unicode's White_Space property (UTF-8).
std::string_view trim_white_space(std::string_view text);

// The colour part of paste: trims and parses clipboard text. Absent or empty (the clipboard could not be
// read, is empty or holds no text) is nothing to paste; otherwise the colour or parse_color's error.
std::optional<platform::Result<ColorValue>> pasted_color(const std::optional<std::string>& clipboard);

}  // namespace app
