#pragma once
// What the SDL shell does differently on each window system, the scale factor above all; the build compiles
// one implementation (system_x11.cpp, system_windows.cpp, system_macos.cpp).

#include <SDL2/SDL.h>

#include <functional>

namespace platform::shell::system {

// SDL_Init of the video subsystem, with what this system needs around it; SDL_Init's result.
int init_video();

// The scale before any window exists, so that the window can be created at its physical size.
double initial_scale();

// Whether SDL sizes windows in points (macOS) rather than in physical pixels: the system scales by itself.
bool sizes_in_points();

// The scale the system gives a new, still hidden window; `scale` where it has none of its own.
double window_scale(SDL_Window* window, double scale);

// Watches `window` for scale changes the shell's events do not show. Where the system reports one outside
// SDL's events (Windows: WM_DPICHANGED, inside SDL's pumping of messages), it calls `take_scale` with the new
// scale, which returns the scale it replaces, keeps the window's logical size, then pushes an SDL event of
// `event_type` so that the loop tells the handler.
void watch_window(SDL_Window* window, Uint32 event_type, std::function<double(double)> take_scale);

// Ends watch_window's watch; the window is going, or the shell.
void forget_window();

// Whether `event` says the desktop's scale may have changed (X11: a new Xft.dpi on the root window).
bool desktop_scale_changed(const SDL_Event& event);

// The window's scale as the system tells it now; `scale` where it cannot tell.
double current_scale(SDL_Window* window, double scale);

// Whether the window keeps its logical size through a scale change by itself (Windows resizes it for
// WM_DPICHANGED; macOS sizes it in points). Elsewhere the shell resizes it.
bool keeps_logical_size();

}  // namespace platform::shell::system
