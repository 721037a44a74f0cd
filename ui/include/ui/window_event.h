#pragma once
// The toolkit's own window events and keys, made from the window shell's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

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

namespace window_event {
using platform::shell::LogicalKey;
using platform::shell::Modifiers;
using platform::shell::MouseButton;
using platform::shell::ScrollDelta;
using platform::shell::TouchPhase;

// Positions and sizes are physical pixels.
struct WindowMoved {
    double x = 0, y = 0;
};
struct KeyPressed {
    LogicalKey key;
};
struct KeyReleased {
    LogicalKey key;
};
struct MouseMoved {
    double x = 0, y = 0;
};
struct MousePressed {
    MouseButton button;
};
struct MouseReleased {
    MouseButton button;
};
struct MouseEntered {};
struct MouseLeft {};
struct Scrolled {
    ScrollDelta delta;
    TouchPhase phase = TouchPhase::Moved;
};
struct Resized {
    double width = 0, height = 0;
};
struct FileHovered {
    std::string path;
};
struct FileDropped {
    std::string path;
};
struct FileHoverCancelled {};
struct Touched {
    TouchPhase phase = TouchPhase::Started;
    double x = 0, y = 0;
    std::uint64_t id = 0;
};
struct TouchpadPressure {
    float pressure = 0;
    std::int64_t stage = 0;
};
struct FocusGained {};
struct FocusLost {};
struct CloseRequested {};
struct ScaleFactorChanged {
    double scale_factor = 1;
};
struct ModifiersChanged {
    Modifiers modifiers;
};
struct RedrawRequested {};
}  // namespace window_event

// The alternatives are in the order of their codes 0..20, so `index()` is the code.
using WindowEventValue =
    std::variant<window_event::WindowMoved, window_event::KeyPressed, window_event::KeyReleased,
                 window_event::MouseMoved, window_event::MousePressed, window_event::MouseReleased,
                 window_event::MouseEntered, window_event::MouseLeft, window_event::Scrolled, window_event::Resized,
                 window_event::FileHovered, window_event::FileDropped, window_event::FileHoverCancelled,
                 window_event::Touched, window_event::TouchpadPressure, window_event::FocusGained,
                 window_event::FocusLost, window_event::CloseRequested, window_event::ScaleFactorChanged,
                 window_event::ModifiersChanged, window_event::RedrawRequested>;

struct WindowEvent {
    WindowEventValue value;

    // Shell events without a counterpart give nothing.
    static std::optional<WindowEvent> from_shell_event(const platform::shell::Event& event);

    std::size_t code() const { return value.index(); }
    template <class Kind>
    const Kind* get() const
    {
        return std::get_if<Kind>(&value);
    }
};

}  // namespace ui
