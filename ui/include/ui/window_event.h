#pragma once
// The toolkit's window events (the shell's own) and keys as handlers see them.

#include <cstdint>
#include <optional>
#include <string>

#include <shell/shell.h>

namespace ui {

// A key press as handlers see it: a named key (a W3C UI Events key value such as "Enter" or
// "ArrowLeft", as the shell names it) or the text the key produces.
struct Key {
    enum class Kind : std::uint8_t { Named, Character };
    Kind kind = Kind::Character;
    std::string value;

    // Unidentified and dead keys give nothing: such key events are dropped.
    static std::optional<Key> from(const platform::shell::LogicalKey& key);
    friend bool operator==(const Key&, const Key&) = default;
};

// The runner takes the shell's events as they come; positions and sizes are physical pixels.
using WindowEvent = platform::shell::Event;

}  // namespace ui
