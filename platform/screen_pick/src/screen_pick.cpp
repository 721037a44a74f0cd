/*
 * Settles which picking method to use, from the options or else from the display variables in the
 * environment, and hands the options to that method's open function.
 */
#include "screen_pick/screen_pick.h"

#include <cstdlib>

#include "pickers.h"

namespace platform::screen_pick {

Color to_color(Pixel pixel) { return {pixel.r / 255.0f, pixel.g / 255.0f, pixel.b / 255.0f, 1.0f}; }

// Setting the lowest bit makes the side odd, so one pixel is the exact centre: 8 becomes 9, 9
// stays 9, and 0 becomes 1.
int magnifier_side(int requested) { return requested < 1 ? 1 : requested | 1; }

Method choose_method(const char* wayland_display, const char* x_display)
{
#ifdef _WIN32
    (void)wayland_display;
    (void)x_display;
    return Method::windows;
#else
    // Under Xwayland the X root holds none of the other programs' windows: only the portal sees them.
    if (wayland_display && *wayland_display) return Method::portal;
    if (x_display && *x_display) return Method::x11;
    // With neither display named, open() ends in its error.
    return Method::automatic;
#endif
}

Result<std::unique_ptr<ScreenPicker>> ScreenPicker::open(const Options& options)
{
    Method method = options.method;
    if (method == Method::automatic) method = choose_method(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
    switch (method) {
    case Method::x11:
        return open_x11(options);
    case Method::portal:
        return open_portal(options);
    case Method::windows:
        return open_windows(options);
    case Method::automatic:
        break;
    }
    return Error{kNotAvailable};
}

}  // namespace platform::screen_pick
