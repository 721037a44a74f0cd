#pragma once
// Turning clipboard text into a colour.

#include <optional>
#include <string>
#include <string_view>

#include "app/state.h"

namespace app {

// `text` without leading and trailing characters of Unicode's White_Space property (UTF-8).
std::string_view trim_white_space(std::string_view text);

// The colour part of paste: trims and parses clipboard text. Absent or empty (the clipboard could not be
// read, is empty or holds no text) changes nothing and reports nothing. Returns parse_color's error
// message, if any.
std::optional<std::string> take_pasted_text(State& state, const std::optional<std::string>& clipboard);

}  // namespace app
