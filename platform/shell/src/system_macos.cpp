// The SDL shell on macOS: the system scales windows by itself, and SDL sizes them in points.
#include "system.h"

namespace platform::shell::system {

int init_video() { return SDL_Init(SDL_INIT_VIDEO); }

double initial_scale() { return 1; }

bool sizes_in_points() { return true; }

double window_scale(SDL_Window*, double scale) { return scale; }

void watch_window(SDL_Window*, Uint32, std::function<double(double)>) {}

void forget_window() {}

bool desktop_scale_changed(const SDL_Event&) { return false; }

// The ratio of drawable pixels to points.
double current_scale(SDL_Window* window, double scale)
{
    if (!window) return scale;
    int points = 0, pixels = 0, height = 0;
    SDL_GetWindowSize(window, &points, &height);
    SDL_GetWindowSizeInPixels(window, &pixels, &height);
    return points > 0 && pixels > 0 ? double(pixels) / points : 1.0;
}

bool keeps_logical_size() { return true; }

}  // namespace platform::shell::system
