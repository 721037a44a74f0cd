// The SDL shell on Linux, under X11 or Wayland. SDL reports no scale on X11: it comes from the Xft.dpi
// resource that desktops set.
#include "system.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "dpi_scale.h"

namespace platform::shell::system {
namespace {

Display* display = nullptr;  // SDL's connection, once a window exists on X11

// Read from the root window's RESOURCE_MANAGER property each time: Xlib's own copy is taken once at
// connection and never refreshed, and `xrdb -merge` changes the property.
double x11_scale(Display* connection)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection, DefaultRootWindow(connection), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING,
                           &type, &format, &count, &remaining, &data) != Success ||
        !data)
        return 1;
    std::string resources(reinterpret_cast<char*>(data), count);
    XFree(data);

    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources.c_str());
    if (!database) return 1;
    double scale = 1;
    char* value_type = nullptr;
    XrmValue value{};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &value_type, &value) && value.addr)
        scale = scale_from_xft_dpi(std::string_view(value.addr, value.size ? value.size - 1 : 0));
    XrmDestroyDatabase(database);
    return scale;
}

// Opening the X input method parses the locale's whole compose table, about a fifth of start-up,
// although the window's fields only take numbers. A compose file of the user's own is still read.
// Only used before any other thread exists: the environment is changed for the call's duration.
class SystemComposeTableSkipped {
public:
    SystemComposeTableSkipped()
    {
        if (std::getenv("XCOMPOSEFILE")) return;
        if (const char* home = std::getenv("HOME"); home && *home) {
            const std::string own = std::string(home) + "/.XCompose";
            if (access(own.c_str(), F_OK) == 0) return;
        }
        set_ = setenv("XCOMPOSEFILE", "/nonexistent/tintwell/Compose", 0) == 0;
    }
    ~SystemComposeTableSkipped()
    {
        if (set_) unsetenv("XCOMPOSEFILE");
    }
    SystemComposeTableSkipped(const SystemComposeTableSkipped&) = delete;
    SystemComposeTableSkipped& operator=(const SystemComposeTableSkipped&) = delete;

private:
    bool set_ = false;
};

}  // namespace

int init_video()
{
    const SystemComposeTableSkipped compose;
    return SDL_Init(SDL_INIT_VIDEO);
}

// Read through the new window's own connection instead (window_scale): another connection would cost a
// noticeable part of start-up.
double initial_scale() { return 1; }

bool sizes_in_points() { return false; }

double window_scale(SDL_Window* window, double scale)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return scale;
    display = info.info.x11.display;
    return x11_scale(display);
}

void watch_window(SDL_Window*, Uint32, std::function<double(double)>)
{
    if (!display) return;
    // The root window's resources, so that `xrdb -merge` of a new Xft.dpi rescales the window.
    const ::Window root = DefaultRootWindow(display);
    XWindowAttributes root_attributes{};
    XGetWindowAttributes(display, root, &root_attributes);
    XSelectInput(display, root, root_attributes.your_event_mask | PropertyChangeMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void forget_window() { display = nullptr; }

bool desktop_scale_changed(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    return x.type == PropertyNotify && x.xproperty.atom == XA_RESOURCE_MANAGER;
}

double current_scale(SDL_Window*, double scale) { return display ? x11_scale(display) : scale; }

bool keeps_logical_size() { return false; }

}  // namespace platform::shell::system
