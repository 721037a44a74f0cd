#pragma once
// SDL key codes → W3C UI Events key values. SDL's own key names ("Return", "Left") are not those.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::shell::sdl {

// The key value of a key that has a name rather than text ("Enter", "ArrowLeft", "Shift"), else absent.
std::optional<std::string_view> named_key(std::int32_t keycode);

// The text a character key code stands for, UTF-8, upper-cased for ASCII letters when `shift` is held;
// empty for codes that are no character (named keys, scancode-only codes, control characters).
std::string keycode_text(std::int32_t keycode, bool shift);

}  // namespace platform::shell::sdl
