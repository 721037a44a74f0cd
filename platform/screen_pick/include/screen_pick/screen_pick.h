#pragma once
// Picking a colour from anywhere on the screen (the eyedropper): one session object per display, on the
// method the display offers — the X11 root window under a pointer and keyboard grab, the desktop portal's
// PickColor on Wayland, the screen DC on Windows.
//
//     auto picker = ScreenPicker::open();          // error: "Screen picking is not available"
//     if (!(*picker)->start().ok()) ...            // grab refused, no session bus
//     for (;;) {                                   // wake on fd() readable or after timeout()
//         for (Event& event : (*picker)->poll()) ...  // Moved (live), Picked, Cancelled, Failed
//     }

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <result/result.h>

namespace platform::screen_pick {

// One screen pixel in 8-bit sRGB. `a` is 255 on the screen and 0 where the magnifier reaches past its edge.
struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// sRGB, 0 to 1, not premultiplied; a picked colour is always opaque.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

Color to_color(Pixel pixel);

// The pixels around the pointer, row by row, `size` × `size` (odd), the pointer's pixel in the middle.
struct Magnifier {
    int size = 0;
    std::vector<Pixel> pixels;

    Pixel at(int column, int row) const { return pixels[std::size_t(row) * std::size_t(size) + std::size_t(column)]; }
    Pixel centre() const { return at(size / 2, size / 2); }
};

// The pointer is over a new pixel (physical screen pixels, whatever the scale factor). Live preview only.
struct Moved {
    int x = 0, y = 0;
    Color color;
    Magnifier magnifier;
};

// The user clicked: the session has ended and released the screen.
struct Picked {
    Color color;
};

// Escape or a right click (or the portal's own cancel): the session has ended.
struct Cancelled {};

// The method went away mid-pick (the portal failed or timed out): the session has ended.
struct Failed {
    Error error;
};

using Event = std::variant<Moved, Picked, Cancelled, Failed>;

enum class Method {
    automatic,  // Wayland session → portal; X display → x11; Windows → windows
    x11,
    portal,
    windows,
};

struct Options {
    Method method = Method::automatic;
    // Pixels on a side of the magnifier; an even number is rounded up.
    int magnifier_size = 11;
    // X11: how long start() retries a grab that another client holds, so the implicit grab of the button
    // press that started picking can end first.
    std::chrono::milliseconds grab_wait{250};
    // Portal: the bound on the portal's answer to the call itself, and on the whole pick by the user.
    std::chrono::milliseconds call_timeout{5000};
    std::chrono::milliseconds pick_timeout{std::chrono::minutes(2)};
    // Portal: the window the portal's dialog belongs to, in the portal's form ("x11:1c00007"), or empty.
    std::string parent_window;
};

// One picking session at a time; start() again after it ended picks again. Not thread-safe: the event-loop
// thread makes every call.
class ScreenPicker {
public:
    // For the current display (DISPLAY, WAYLAND_DISPLAY, the session bus), or the method asked for.
    static Result<std::unique_ptr<ScreenPicker>> open(const Options& options = {});

    virtual ~ScreenPicker() = default;

    virtual Method method() const = 0;
    // Whether Moved events come while picking (the portal shows its own preview, if any).
    virtual bool live_preview() const = 0;

    // Takes the pointer (crosshair) and the keyboard, or sends the portal call. Returns at once with an error
    // when the method is unavailable or the screen is held by another program. Call poll() right after: the
    // first Moved (where the pointer already is) comes from it.
    virtual Result<void> start() = 0;

    // Never blocks. The events since the last call; after Picked, Cancelled or Failed the session is over.
    virtual std::vector<Event> poll() = 0;

    // Readable when poll() has something to do; -1 where the method has none (Windows: poll on a timer
    // while picking).
    virtual int fd() const = 0;
    // How long to wait for fd() before calling poll() anyway (a deadline of the method's own); none: no bound.
    virtual std::optional<std::chrono::milliseconds> timeout() const = 0;

    // Ends a session early: releases the grabs, or closes the portal's request. Harmless when none runs.
    virtual void stop() = 0;
};

// What `Method::automatic` resolves to for these environment values (null when unset); automatic when none.
Method choose_method(const char* wayland_display, const char* x_display);

}  // namespace platform::screen_pick
