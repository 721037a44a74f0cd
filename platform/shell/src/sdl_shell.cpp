#include "shell/sdl_shell.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dpi_scale.h"
#include "sdl_keys.h"

#if TINTWELL_SHELL_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <unistd.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform::shell {
namespace {

// SDL has one event queue and one video subsystem per process.
std::atomic<bool> sdl_shell_alive{false};

Error sdl_error(const char* what) { return Error{std::string(what) + ": " + SDL_GetError()}; }

Modifiers modifiers_from(Uint16 mod)
{
    return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_GUI) != 0};
}

MouseButton button_from(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return {MouseButton::Kind::Left};
    case SDL_BUTTON_RIGHT:
        return {MouseButton::Kind::Right};
    case SDL_BUTTON_MIDDLE:
        return {MouseButton::Kind::Middle};
    case SDL_BUTTON_X1:
        return {MouseButton::Kind::Back};
    case SDL_BUTTON_X2:
        return {MouseButton::Kind::Forward};
    default:
        return {MouseButton::Kind::Other, button};
    }
}

#if TINTWELL_SHELL_X11
// Read from the root window's RESOURCE_MANAGER property each time: Xlib's own copy is taken once at
// connection and never refreshed, and `xrdb -merge` changes the property.
double x11_scale(Display* display)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING,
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
#endif

// The scale before any window exists, so that the window can be created at its physical size. X11
// reads it through the new window's own connection instead (see create_window): another connection
// would cost a noticeable part of start-up.
double initial_scale()
{
#if defined(_WIN32)
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0 && dpi > 0) return dpi / 96.0;
#endif
    return 1;
}

#if defined(_WIN32)
// The window's own DPI (per-monitor aware, Windows 10 1607 and later); 0 where the system cannot tell.
unsigned window_dpi(HWND window)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return get ? get(window) : 0;
}
#endif

// Proxies may outlive the shell; `alive` is cleared under the lock before SDL shuts down.
struct ProxyTarget final : EventProxy::Target {
    std::mutex mutex;
    bool alive = true;
    Uint32 event_type = 0;

    bool post() override
    {
        std::lock_guard lock(mutex);
        if (!alive) return false;
        SDL_Event event{};
        event.type = event_type;
        return SDL_PushEvent(&event) == 1;
    }
};

class SdlShell;

class SdlWindow final : public Window {
public:
    SdlWindow(SdlShell& shell, SDL_Window* window) : shell_(&shell), window_(window) {}
    ~SdlWindow() override;

    PhysicalSize inner_size() const override
    {
        int width = 0, height = 0;
        if (window_) SDL_GetWindowSizeInPixels(window_, &width, &height);
        return {std::uint32_t(std::max(width, 0)), std::uint32_t(std::max(height, 0))};
    }
    double scale_factor() const override;
    void set_visible(bool visible) override
    {
        if (!window_) return;
        if (visible)
            SDL_ShowWindow(window_);
        else
            SDL_HideWindow(window_);
    }
    void set_title(std::string_view title) override
    {
        if (window_) SDL_SetWindowTitle(window_, std::string(title).c_str());
    }
    void request_redraw() override { redraw_pending_ = true; }
    void request_redraw_at(std::chrono::steady_clock::time_point deadline) override
    {
        if (!redraw_deadline_ || deadline < *redraw_deadline_) redraw_deadline_ = deadline;
    }
    Result<void> present(const render::Frame& frame) override;
    // The software renderer copies into the X server's framebuffer and returns.
    bool present_waits_for_vsync() const override { return false; }
    std::optional<double> refresh_rate() const override
    {
        SDL_DisplayMode mode{};
        const int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
        if (SDL_GetCurrentDisplayMode(std::max(display, 0), &mode) == 0 && mode.refresh_rate > 0)
            return double(mode.refresh_rate);
        return std::nullopt;
    }

    // Frees the SDL objects; the window object stays as an inert shell.
    void release()
    {
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        shown_.clear();
    }

    SdlShell* shell_;  // cleared if the shell goes first
    SDL_Window* window_;
    // What the window surface shows, to send the X server (or the system) only the rows that change.
    std::vector<std::uint32_t> shown_;
    SDL_Surface* shown_surface_ = nullptr;
    int shown_width_ = 0, shown_height_ = 0;
    bool redraw_pending_ = false;
    std::optional<std::chrono::steady_clock::time_point> redraw_deadline_;
};

#if defined(_WIN32)
// Windows tells a window of a DPI change (another monitor, another scaling setting) only through its window
// procedure, which SDL owns: the shell watches it from a procedure of its own around SDL's.
SdlShell* dpi_watcher = nullptr;  // one shell per process
WNDPROC sdl_window_procedure = nullptr;
LRESULT CALLBACK dpi_watching_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
#endif

class SdlShell final : public Shell {
public:
    // Two registered event types: `event_types` for the proxy, the next for a DPI change (Windows).
    SdlShell(Uint32 event_types, double scale) : proxy_(std::make_shared<ProxyTarget>()), scale_(scale)
    {
        proxy_->event_type = event_types;
        dpi_event_type_ = event_types + 1;
    }

    ~SdlShell() override
    {
        {
            std::lock_guard lock(proxy_->mutex);
            proxy_->alive = false;
        }
        if (window_) {
            window_->release();
            window_->shell_ = nullptr;
            window_ = nullptr;
        }
#if defined(_WIN32)
        if (dpi_watcher == this) dpi_watcher = nullptr;
#endif
        SDL_StopTextInput();
        SDL_Quit();
        sdl_shell_alive = false;
    }

    Result<void> run(EventHandler& handler) override
    {
        exit_ = false;
        handler_ = &handler;
        handler.resumed(*this);
        while (!exit_) {
            SDL_Event event;
            if (window_ && window_->redraw_pending_) {
                // Deliver what is already waiting first, then one merged redraw.
                if (SDL_PollEvent(&event)) {
                    dispatch(event);
                    continue;
                }
                window_->redraw_pending_ = false;
                window_->redraw_deadline_.reset();
                emit(RedrawRequested{});
                continue;
            }
            if (window_ && window_->redraw_deadline_) {
                const auto left = *window_->redraw_deadline_ - std::chrono::steady_clock::now();
                if (left <= std::chrono::steady_clock::duration::zero()) {
                    window_->redraw_deadline_.reset();
                    window_->redraw_pending_ = true;
                    continue;
                }
                // Rounded up: waking a little late is harmless, waking early costs another wait.
                const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
                if (SDL_WaitEventTimeout(&event, int(std::min<long long>(milliseconds, 1 << 30)))) dispatch(event);
                continue;
            }
            if (!SDL_WaitEvent(&event)) {
                handler_ = nullptr;
                return sdl_error("waiting for events failed");
            }
            dispatch(event);
        }
        handler_ = nullptr;
        return {};
    }

    void exit() override { exit_ = true; }

    EventProxy proxy() override { return EventProxy(proxy_); }

    Result<std::unique_ptr<Window>> create_window(const WindowAttributes& attributes) override;

    Result<std::string> clipboard_text() override
    {
        char* text = SDL_GetClipboardText();
        if (!text) return sdl_error("could not read the clipboard");
        std::string result(text);
        SDL_free(text);
        return result;
    }

    Result<void> set_clipboard_text(std::string_view text) override
    {
        if (SDL_SetClipboardText(std::string(text).c_str()) != 0) return sdl_error("could not set the clipboard");
        return {};
    }

    void window_destroyed(SdlWindow* window)
    {
        if (window_ == window) window_ = nullptr;
#if defined(_WIN32)
        if (dpi_watcher == this) dpi_watcher = nullptr;
        hwnd_ = nullptr;
#endif
    }

#if defined(_WIN32)
    LRESULT window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
#endif

    double scale() const { return scale_; }

private:
    void emit(const Event& event)
    {
        if (!exit_ && handler_) handler_->window_event(*this, event);
    }

    bool ours(Uint32 window_id) const
    {
        return window_ && window_->window_ && SDL_GetWindowID(window_->window_) == window_id;
    }

    void sync_modifiers(Modifiers modifiers)
    {
        if (modifiers == modifiers_) return;
        modifiers_ = modifiers;
        emit(ModifiersChanged{modifiers});
    }

    void dispatch(const SDL_Event& event);
    void dispatch_window(const SDL_WindowEvent& event);
    void dispatch_key(const SDL_KeyboardEvent& event);
    double current_scale() const;
    void rescale();
    void apply_minimum_size();

    std::shared_ptr<ProxyTarget> proxy_;
    EventHandler* handler_ = nullptr;
    bool exit_ = false;
    SdlWindow* window_ = nullptr;
    double scale_ = 1;
    Modifiers modifiers_;
    PhysicalSize last_size_;
    std::optional<LogicalSize> min_inner_size_;
    Uint32 dpi_event_type_ = 0;
#if defined(_WIN32)
    HWND hwnd_ = nullptr;
    unsigned dpi_ = 0;  // the window's, as its last WM_DPICHANGED said; 0 before one
#endif
#if TINTWELL_SHELL_X11
    Display* display_ = nullptr;  // SDL's connection, once a window exists
#endif
};

SdlWindow::~SdlWindow()
{
    release();
    if (shell_) shell_->window_destroyed(this);
}

double SdlWindow::scale_factor() const
{
#if defined(__APPLE__)
    // The system scales: the ratio of drawable pixels to points is the factor.
    int points = 0, pixels = 0, height = 0;
    if (window_) {
        SDL_GetWindowSize(window_, &points, &height);
        SDL_GetWindowSizeInPixels(window_, &pixels, &height);
    }
    return points > 0 && pixels > 0 ? double(pixels) / points : 1.0;
#else
    return shell_ ? shell_->scale() : 1.0;
#endif
}

namespace {

// A band of rows that changed, and the columns that changed in any of them.
struct Damage {
    int top = 0, bottom = 0, left = 0, right = 0;  // half-open
};

// Copies `frame`'s rows [top, bottom) × columns [left, right) into the window surface.
void copy_to_surface(const render::Frame& frame, SDL_Surface* surface, const Damage& d)
{
    const std::uint32_t format = surface->format->format;
    const auto* source = frame.pixels.data() + std::size_t(d.top) * frame.width + d.left;
    auto* target = static_cast<std::uint8_t*>(surface->pixels) + std::size_t(d.top) * surface->pitch + d.left * 4;
    const int width = d.right - d.left;
    if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
        // The frame's layout: opaque, so the unused byte of RGB888 may take the alpha.
        for (int y = d.top; y < d.bottom; ++y, source += frame.width, target += surface->pitch)
            std::memcpy(target, source, std::size_t(width) * 4);
        return;
    }
    target = static_cast<std::uint8_t*>(surface->pixels) + std::size_t(d.top) * surface->pitch +
             d.left * surface->format->BytesPerPixel;
    SDL_ConvertPixels(width, d.bottom - d.top, SDL_PIXELFORMAT_ARGB8888, source, int(frame.width * 4), format, target,
                      surface->pitch);
}

}  // namespace

// Straight into the window's own surface (no renderer, texture or clear in between), and only the rows that
// differ from what the window shows are copied and sent on.
Result<void> SdlWindow::present(const render::Frame& frame)
{
    if (!window_) return Error{"the window is gone"};
    if (frame.pixels.size() != std::size_t(frame.width) * frame.height)
        return Error{"the frame's pixel count does not match its size"};
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return sdl_error("could not get the window surface");
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return sdl_error("could not lock the window surface");

    const int width = std::min(int(frame.width), surface->w), height = std::min(int(frame.height), surface->h);
    std::vector<SDL_Rect> rects;
    const bool whole = surface != shown_surface_ || surface->w != shown_width_ || surface->h != shown_height_ ||
                       shown_.size() != frame.pixels.size() || int(frame.width) != shown_width_;
    if (whole) {
        // A new surface (the first present, or after a resize): black where the frame does not reach.
        if (width < surface->w || height < surface->h)
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        if (width > 0 && height > 0) copy_to_surface(frame, surface, {0, height, 0, width});
        rects.push_back({0, 0, surface->w, surface->h});
        shown_ = frame.pixels;
    } else {
        std::vector<Damage> bands;
        for (int y = 0; y < height; ++y) {
            const std::uint32_t* now = frame.pixels.data() + std::size_t(y) * frame.width;
            std::uint32_t* was = shown_.data() + std::size_t(y) * frame.width;
            if (std::memcmp(now, was, std::size_t(width) * 4) == 0) continue;
            int left = 0, right = width;
            while (now[left] == was[left]) ++left;
            while (now[right - 1] == was[right - 1]) --right;
            std::memcpy(was + left, now + left, std::size_t(right - left) * 4);
            if (!bands.empty() && bands.back().bottom == y) {
                auto& band = bands.back();
                band.bottom = y + 1;
                band.left = std::min(band.left, left);
                band.right = std::max(band.right, right);
            } else {
                bands.push_back({y, y + 1, left, right});
            }
        }
        for (const auto& band : bands) {
            copy_to_surface(frame, surface, band);
            rects.push_back({band.left, band.top, band.right - band.left, band.bottom - band.top});
        }
        if (rects.size() > 16) {  // many scattered changes: one request for their bounding box
            SDL_Rect box = rects.front();
            for (const auto& rect : rects) SDL_UnionRect(&box, &rect, &box);
            rects = {box};
        }
    }
    shown_surface_ = surface;
    shown_width_ = surface->w;
    shown_height_ = surface->h;
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (rects.empty()) return {};  // nothing changed on screen
    if (SDL_UpdateWindowSurfaceRects(window_, rects.data(), int(rects.size())) != 0)
        return sdl_error("could not show the frame");
    return {};
}

Result<std::unique_ptr<Window>> SdlShell::create_window(const WindowAttributes& attributes)
{
    if (window_) return Error{"the shell already has a window"};

    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (attributes.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!attributes.decorations) flags |= SDL_WINDOW_BORDERLESS;
#if defined(__APPLE__)
    // macOS scales by itself: ask for logical points and a pixel-sized drawable.
    flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    const double creation_scale = 1;
#else
    const double creation_scale = scale_;
#endif
    const int width = std::max(1, int(std::lround(attributes.inner_size.width * creation_scale)));
    const int height = std::max(1, int(std::lround(attributes.inner_size.height * creation_scale)));

    SDL_Window* window = SDL_CreateWindow(attributes.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width, height, flags);
    if (!window) return sdl_error("could not create the window");

    if (attributes.icon) {
        const Icon& icon = *attributes.icon;
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba.data()), int(icon.width),
                                               int(icon.height), 32, int(icon.width * 4), SDL_PIXELFORMAT_RGBA32);
        if (!surface) {
            SDL_DestroyWindow(window);
            return sdl_error("could not create the window icon");
        }
        SDL_SetWindowIcon(window, surface);  // copies the pixels
        SDL_FreeSurface(surface);
    }

#if TINTWELL_SHELL_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        display_ = info.info.x11.display;
        // Still hidden: sized for the desktop's scale before anyone sees it.
        if (const double scale = x11_scale(display_); scale != scale_) {
            scale_ = scale;
            SDL_SetWindowSize(window, std::max(1, int(std::lround(attributes.inner_size.width * scale))),
                              std::max(1, int(std::lround(attributes.inner_size.height * scale))));
        }
        // Watch the root window's resources so that `xrdb -merge` of a new Xft.dpi rescales the window.
        const ::Window root = DefaultRootWindow(display_);
        XWindowAttributes root_attributes{};
        XGetWindowAttributes(display_, root, &root_attributes);
        XSelectInput(display_, root, root_attributes.your_event_mask | PropertyChangeMask);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
#endif

#if defined(_WIN32)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WINDOWS) {
        hwnd_ = info.info.win.window;
        // Still hidden: sized for its own monitor, which need not be the first one asked before.
        if (const unsigned dpi = window_dpi(hwnd_); dpi > 0 && dpi / 96.0 != scale_) {
            scale_ = dpi / 96.0;
            SDL_SetWindowSize(window, std::max(1, int(std::lround(attributes.inner_size.width * scale_))),
                              std::max(1, int(std::lround(attributes.inner_size.height * scale_))));
        }
        dpi_watcher = this;
        sdl_window_procedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&dpi_watching_procedure)));
    }
#endif

    auto result = std::make_unique<SdlWindow>(*this, window);
    window_ = result.get();
    min_inner_size_ = attributes.min_inner_size;
    apply_minimum_size();
    last_size_ = result->inner_size();
    if (attributes.visible) SDL_ShowWindow(window);
    return std::unique_ptr<Window>(std::move(result));
}

void SdlShell::dispatch(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        emit(CloseRequested{});
        break;
    case SDL_WINDOWEVENT:
        if (ours(event.window.windowID)) dispatch_window(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        dispatch_key(event.key);
        break;
    case SDL_TEXTINPUT:
        // Text without a key press before it (an input method, or a key SDL has no code for).
        emit(KeyboardInput{ElementState::Pressed, LogicalKey::character(event.text.text), false, modifiers_});
        break;
    case SDL_MOUSEMOTION: {
        if (!ours(event.motion.windowID)) break;
        // Positions are absolute: a move already waiting behind this one makes it moot, and handlers and
        // the frame then run once for the pair.
        SDL_Event next;
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
            next.type == SDL_MOUSEMOTION && next.motion.windowID == event.motion.windowID)
            break;
        emit(CursorMoved{{double(event.motion.x), double(event.motion.y)}});
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (ours(event.button.windowID))
            emit(MouseInput{event.type == SDL_MOUSEBUTTONDOWN ? ElementState::Pressed : ElementState::Released,
                            button_from(event.button.button)});
        break;
    case SDL_MOUSEWHEEL:
        if (ours(event.wheel.windowID)) {
            const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
            emit(MouseWheel{LineDelta{event.wheel.preciseX * sign, event.wheel.preciseY * sign}, TouchPhase::Moved});
        }
        break;
#if TINTWELL_SHELL_X11
    case SDL_SYSWMEVENT:
        if (event.syswm.msg && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
            const XEvent& x = event.syswm.msg->msg.x11.event;
            if (x.type == PropertyNotify && x.xproperty.atom == XA_RESOURCE_MANAGER) rescale();
        }
        break;
#endif
    default:
        if (event.type == proxy_->event_type && handler_ && !exit_) handler_->user_event(*this);
        if (event.type == dpi_event_type_) emit(ScaleFactorChanged{scale_});
        break;
    }
}

#if defined(_WIN32)
LRESULT CALLBACK dpi_watching_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (dpi_watcher) return dpi_watcher->window_procedure(hwnd, message, wparam, lparam);
    return CallWindowProcW(sdl_window_procedure, hwnd, message, wparam, lparam);
}

// SDL moves the window to the rectangle Windows suggests, or keeps its client size where it does not trust
// that suggestion; either way the window ends at its logical size in the new scale, as a user expects.
LRESULT SdlShell::window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message != WM_DPICHANGED || hwnd != hwnd_ || !window_ || !window_->window_)
        return CallWindowProcW(sdl_window_procedure, hwnd, message, wparam, lparam);
    RECT before{};
    GetClientRect(hwnd, &before);
    const LRESULT result = CallWindowProcW(sdl_window_procedure, hwnd, message, wparam, lparam);
    const unsigned dpi = HIWORD(wparam);
    const double scale = dpi / 96.0;
    if (dpi == 0 || scale == scale_) return result;
    const double ratio = scale / scale_;
    scale_ = scale;
    dpi_ = dpi;
    apply_minimum_size();
    const int width = std::max(1, int(std::lround((before.right - before.left) * ratio)));
    const int height = std::max(1, int(std::lround((before.bottom - before.top) * ratio)));
    RECT after{};
    GetClientRect(hwnd, &after);
    if (after.right - after.left != width || after.bottom - after.top != height)
        SDL_SetWindowSize(window_->window_, width, height);
    // Told from the event loop, not from inside SDL's pumping of messages.
    SDL_Event event{};
    event.type = dpi_event_type_;
    SDL_PushEvent(&event);
    return result;
}
#endif

void SdlShell::dispatch_window(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
        emit(Moved{event.data1, event.data2});
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // Without a window manager nothing reads the minimum size hint: hold the minimum ourselves.
        // (A manager that forces a smaller size anyway sends no new size for our request: no loop.)
        if (min_inner_size_ && window_->window_) {
            int width = 0, height = 0, min_width = 0, min_height = 0;
            SDL_GetWindowSize(window_->window_, &width, &height);
            SDL_GetWindowMinimumSize(window_->window_, &min_width, &min_height);
            if (width < min_width || height < min_height)
                SDL_SetWindowSize(window_->window_, std::max(width, min_width), std::max(height, min_height));
        }
        const PhysicalSize size = window_->inner_size();
        if (size != last_size_) {
            last_size_ = size;
            emit(Resized{size});
        }
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
        // What was covered has lost its pixels: the next present sends the whole frame, not only changes.
        window_->shown_surface_ = nullptr;
        window_->redraw_pending_ = true;
        break;
    case SDL_WINDOWEVENT_ENTER:
        emit(CursorEntered{});
        break;
    case SDL_WINDOWEVENT_LEAVE:
        emit(CursorLeft{});
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        emit(Focused{true});
        // Modifiers pressed or released while another window had the keyboard.
        sync_modifiers(modifiers_from(Uint16(SDL_GetModState())));
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        emit(Focused{false});
        break;
    case SDL_WINDOWEVENT_CLOSE:
        emit(CloseRequested{});
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        rescale();
        break;
    default:
        break;
    }
}

// SDL reports a key and the text it types as two events, and types nothing while Control is held.
// Named keys go out as they are; for the others the text event that follows in the same batch is the
// key's meaning, and with Control or Super held (no text) the key code's character is.
void SdlShell::dispatch_key(const SDL_KeyboardEvent& event)
{
    const Modifiers modifiers = modifiers_from(event.keysym.mod);
    sync_modifiers(modifiers);
    const bool pressed = event.type == SDL_KEYDOWN;
    const auto state = pressed ? ElementState::Pressed : ElementState::Released;
    const bool repeat = event.repeat != 0;
    const SDL_Keycode keycode = event.keysym.sym;

    if (auto name = sdl::named_key(keycode)) {
        emit(KeyboardInput{state, LogicalKey::named(std::string(*name)), repeat, modifiers});
        return;
    }
    if (pressed) {
        SDL_Event next;
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT) {
            SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
            emit(KeyboardInput{state, LogicalKey::character(next.text.text), repeat, modifiers});
            return;
        }
        if (!modifiers.control && !modifiers.super) {
            // No text from a character key: a dead key, or a layout SDL cannot read.
            emit(KeyboardInput{state, LogicalKey{}, repeat, modifiers});
            return;
        }
    }
    std::string text = sdl::keycode_text(keycode, modifiers.shift);
    emit(KeyboardInput{state, text.empty() ? LogicalKey{} : LogicalKey::character(std::move(text)), repeat, modifiers});
}

double SdlShell::current_scale() const
{
#if TINTWELL_SHELL_X11
    if (display_) return x11_scale(display_);
#endif
#if defined(_WIN32)
    if (dpi_) return dpi_ / 96.0;
    if (const unsigned dpi = hwnd_ ? window_dpi(hwnd_) : 0) return dpi / 96.0;
    float dpi = 0;
    const int display = window_ && window_->window_ ? SDL_GetWindowDisplayIndex(window_->window_) : 0;
    if (SDL_GetDisplayDPI(std::max(display, 0), &dpi, nullptr, nullptr) == 0 && dpi > 0) return dpi / 96.0;
#endif
#if defined(__APPLE__)
    if (window_) return window_->scale_factor();
#endif
    return scale_;
}

// On X11 the Xft.dpi resource changed; elsewhere the window moved to another display. (Windows has sized
// the window for a new DPI already: see window_procedure.)
void SdlShell::rescale()
{
    const double scale = current_scale();
    if (scale == scale_) return;
    [[maybe_unused]] const double ratio = scale / scale_;
    scale_ = scale;
#if !defined(__APPLE__) && !defined(_WIN32)
    // Keep the window's logical size, as a user expects when the desktop's scale changes.
    if (window_ && window_->window_) {
        int width = 0, height = 0;
        SDL_GetWindowSize(window_->window_, &width, &height);
        SDL_SetWindowSize(window_->window_, std::max(1, int(std::lround(width * ratio))),
                          std::max(1, int(std::lround(height * ratio))));
    }
#endif
    apply_minimum_size();
    emit(ScaleFactorChanged{scale});
}

// The minimum in window units: physical pixels, except on macOS, where SDL sizes windows in points.
void SdlShell::apply_minimum_size()
{
    if (!min_inner_size_ || !window_ || !window_->window_) return;
#if defined(__APPLE__)
    const double scale = 1;
#else
    const double scale = scale_;
#endif
    SDL_SetWindowMinimumSize(window_->window_, std::max(1, int(std::lround(min_inner_size_->width * scale))),
                             std::max(1, int(std::lround(min_inner_size_->height * scale))));
}

// SDL only says "x11 not available"; name the display it tried, which is what a user can fix.
std::string display_hint(std::string_view driver)
{
    const char* variable = driver == "x11" ? "DISPLAY" : driver == "wayland" ? "WAYLAND_DISPLAY" : nullptr;
    if (!variable) return {};
    const char* value = std::getenv(variable);
    if (!value || !*value) return std::string(" (") + variable + " is not set)";
    return std::string(" (") + variable + "=" + value + " cannot be opened)";
}

#if TINTWELL_SHELL_X11
// Opening the X input method parses the locale's whole compose table, about a fifth of start-up,
// although the window's fields only take numbers. A compose file of the user's own is still read.
// Only called before any other thread exists: the environment is changed for the call's duration.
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
#endif

// Without a display SDL falls back to a driver that shows nothing, and the program would run
// unseen forever. Only a windowing system counts, unless SDL_VIDEODRIVER asks for another driver.
Result<void> init_video()
{
#if TINTWELL_SHELL_X11
    const SystemComposeTableSkipped compose;
#endif
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if (requested && *requested) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return sdl_error("could not start SDL's video subsystem");
        return {};
    }
    static constexpr std::string_view windowing[] = {"x11", "wayland", "windows", "cocoa"};
    std::string reasons;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view driver = SDL_GetVideoDriver(i);
        if (std::find(std::begin(windowing), std::end(windowing), driver) == std::end(windowing)) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, std::string(driver).c_str());
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return {};
        if (!reasons.empty()) reasons += "; ";
        reasons += std::string(driver) + ": " + SDL_GetError() + display_hint(driver);
    }
    if (reasons.empty()) reasons = "SDL has no driver for a windowing system";
    return Error{"no display to open a window on (" + reasons + ")"};
}

}  // namespace

Result<std::unique_ptr<Shell>> create_sdl_shell()
{
    bool expected = false;
    if (!sdl_shell_alive.compare_exchange_strong(expected, true))
        return Error{"another window shell is running in this process"};

    // The software renderer without Mesa: the first frame appears in tens of milliseconds, not hundreds.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Closing the window is the handler's decision, reported as CloseRequested, not an automatic quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SDL keeps the screen saver off while a window is open; a colour picker has no reason to.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
#if defined(_WIN32)
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
    if (Result<void> video = init_video(); !video.ok()) {
        SDL_Quit();
        sdl_shell_alive = false;
        return video.error();
    }
    const Uint32 event_types = SDL_RegisterEvents(2);
    if (event_types == Uint32(-1)) {
        SDL_Quit();
        sdl_shell_alive = false;
        return Error{"could not register the user event"};
    }
    SDL_StartTextInput();
    return std::unique_ptr<Shell>(std::make_unique<SdlShell>(event_types, initial_scale()));
}

}  // namespace platform::shell
