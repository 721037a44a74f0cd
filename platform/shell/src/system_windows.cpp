// The SDL shell on Windows: per-monitor DPI awareness, and the scale from the window's own DPI.
#include "system.h"

#include <SDL2/SDL_syswm.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::shell::system {
namespace {

// Windows tells a window of a DPI change (another monitor, another scaling setting) only through its window
// procedure, which SDL owns: the shell watches it from a procedure of its own around SDL's.
struct Watch {
    SDL_Window* window = nullptr;
    HWND hwnd = nullptr;
    Uint32 event_type = 0;
    std::function<double(double)> take_scale;
    unsigned dpi = 0;  // the window's, as its last WM_DPICHANGED said; 0 before one
};
Watch watched;  // one window per process
WNDPROC sdl_window_procedure = nullptr;

HWND hwnd_of(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return nullptr;
    return info.info.win.window;
}

// The window's own DPI (per-monitor aware, Windows 10 1607 and later); 0 where the system cannot tell.
unsigned window_dpi(HWND window)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return get ? get(window) : 0;
}

// SDL moves the window to the rectangle Windows suggests, or keeps its client size where it does not trust
// that suggestion; either way the window ends at its logical size in the new scale, as a user expects.
LRESULT CALLBACK dpi_watching_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message != WM_DPICHANGED || hwnd != watched.hwnd || !watched.take_scale)
        return CallWindowProcW(sdl_window_procedure, hwnd, message, wparam, lparam);
    RECT before{};
    GetClientRect(hwnd, &before);
    const LRESULT result = CallWindowProcW(sdl_window_procedure, hwnd, message, wparam, lparam);
    const unsigned dpi = HIWORD(wparam);
    if (dpi == 0) return result;
    const double scale = dpi / 96.0;
    const double replaced = watched.take_scale(scale);
    if (replaced == scale) return result;
    watched.dpi = dpi;
    const double ratio = scale / replaced;
    const int width = std::max(1, int(std::lround((before.right - before.left) * ratio)));
    const int height = std::max(1, int(std::lround((before.bottom - before.top) * ratio)));
    RECT after{};
    GetClientRect(hwnd, &after);
    if (after.right - after.left != width || after.bottom - after.top != height)
        SDL_SetWindowSize(watched.window, width, height);
    // Told from the event loop, not from inside SDL's pumping of messages.
    SDL_Event event{};
    event.type = watched.event_type;
    SDL_PushEvent(&event);
    return result;
}

}  // namespace

int init_video()
{
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    return SDL_Init(SDL_INIT_VIDEO);
}

double initial_scale()
{
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0 && dpi > 0) return dpi / 96.0;
    return 1;
}

bool sizes_in_points() { return false; }

// Its own monitor's, which need not be the first one asked before.
double window_scale(SDL_Window* window, double scale)
{
    const HWND hwnd = hwnd_of(window);
    const unsigned dpi = hwnd ? window_dpi(hwnd) : 0;
    return dpi > 0 ? dpi / 96.0 : scale;
}

void watch_window(SDL_Window* window, Uint32 event_type, std::function<double(double)> take_scale)
{
    const HWND hwnd = hwnd_of(window);
    if (!hwnd) return;
    watched = {window, hwnd, event_type, std::move(take_scale), 0};
    sdl_window_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&dpi_watching_procedure)));
}

// SDL's procedure stays the one called: the window's last messages may still come.
void forget_window() { watched = {}; }

bool desktop_scale_changed(const SDL_Event&) { return false; }

double current_scale(SDL_Window* window, double scale)
{
    if (watched.dpi) return watched.dpi / 96.0;
    if (const unsigned dpi = watched.hwnd ? window_dpi(watched.hwnd) : 0) return dpi / 96.0;
    float dpi = 0;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetDisplayDPI(std::max(display, 0), &dpi, nullptr, nullptr) == 0 && dpi > 0) return dpi / 96.0;
    return scale;
}

bool keeps_logical_size() { return true; }

}  // namespace platform::shell::system
