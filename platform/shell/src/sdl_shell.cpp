#include "shell/sdl_shell.h"

#include <SDL2/SDL.h>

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
#include <utility>
#include <vector>

#include "sdl_keys.h"
#include "system.h"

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
    void set_inner_size(LogicalSize size) override;
    void set_min_inner_size(std::optional<LogicalSize> size) override;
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

class SdlShell final : public Shell {
public:
    // Two registered event types: `event_types` for the proxy, the next for a scale change the system
    // reports outside SDL's events (system::watch_window).
    SdlShell(Uint32 event_types, double scale) : proxy_(std::make_shared<ProxyTarget>()), scale_(scale)
    {
        proxy_->event_type = event_types;
        scale_event_type_ = event_types + 1;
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
        system::forget_window();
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
        system::forget_window();
    }

    double scale() const { return scale_; }
    void set_min_inner_size(std::optional<LogicalSize> size)
    {
        min_inner_size_ = size;
        if (!size && window_ && window_->window_) SDL_SetWindowMinimumSize(window_->window_, 0, 0);
        apply_minimum_size();
    }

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
    Uint32 scale_event_type_ = 0;
};

SdlWindow::~SdlWindow()
{
    release();
    if (shell_) shell_->window_destroyed(this);
}

double SdlWindow::scale_factor() const
{
    // Where the system scales by itself, the window's own ratio of pixels to points is the factor.
    if (system::sizes_in_points()) return system::current_scale(window_, 1.0);
    return shell_ ? shell_->scale() : 1.0;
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

// In window units: physical pixels, or points where SDL sizes windows in points.
void SdlWindow::set_inner_size(LogicalSize size)
{
    if (!window_) return;
    const double scale = system::sizes_in_points() ? 1 : scale_factor();
    SDL_SetWindowSize(window_, std::max(1, int(std::lround(size.width * scale))),
                      std::max(1, int(std::lround(size.height * scale))));
}

void SdlWindow::set_min_inner_size(std::optional<LogicalSize> size)
{
    if (shell_) shell_->set_min_inner_size(size);
}

Result<std::unique_ptr<Window>> SdlShell::create_window(const WindowAttributes& attributes)
{
    if (window_) return Error{"the shell already has a window"};

    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (attributes.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!attributes.decorations) flags |= SDL_WINDOW_BORDERLESS;
    // Where the system scales by itself: ask for logical points and a pixel-sized drawable.
    if (system::sizes_in_points()) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    const double creation_scale = system::sizes_in_points() ? 1 : scale_;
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

    // Still hidden: sized for the system's scale of it before anyone sees it.
    if (const double scale = system::window_scale(window, scale_); scale != scale_) {
        scale_ = scale;
        SDL_SetWindowSize(window, std::max(1, int(std::lround(attributes.inner_size.width * scale))),
                          std::max(1, int(std::lround(attributes.inner_size.height * scale))));
    }
    system::watch_window(window, scale_event_type_, [this](double scale) {
        if (scale == scale_) return scale;
        const double replaced = std::exchange(scale_, scale);
        apply_minimum_size();
        return replaced;
    });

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
    case SDL_SYSWMEVENT:
        if (system::desktop_scale_changed(event)) rescale();
        break;
    default:
        if (event.type == proxy_->event_type && handler_ && !exit_) handler_->user_event(*this);
        if (event.type == scale_event_type_) emit(ScaleFactorChanged{scale_});
        break;
    }
}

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
    return system::current_scale(window_ && window_->window_ ? window_->window_ : nullptr, scale_);
}

// The desktop's scale changed (system::desktop_scale_changed), or the window moved to another display.
void SdlShell::rescale()
{
    const double scale = current_scale();
    if (scale == scale_) return;
    const double ratio = scale / scale_;
    scale_ = scale;
    // Keep the window's logical size, as a user expects when the desktop's scale changes.
    if (!system::keeps_logical_size() && window_ && window_->window_) {
        int width = 0, height = 0;
        SDL_GetWindowSize(window_->window_, &width, &height);
        SDL_SetWindowSize(window_->window_, std::max(1, int(std::lround(width * ratio))),
                          std::max(1, int(std::lround(height * ratio))));
    }
    apply_minimum_size();
    emit(ScaleFactorChanged{scale});
}

// The minimum in window units: physical pixels, or points where SDL sizes windows in points.
void SdlShell::apply_minimum_size()
{
    if (!min_inner_size_ || !window_ || !window_->window_) return;
    const double scale = system::sizes_in_points() ? 1 : scale_;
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

// Without a display SDL falls back to a driver that shows nothing, and the program would run
// unseen forever. Only a windowing system counts, unless SDL_VIDEODRIVER asks for another driver.
Result<void> init_video()
{
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if (requested && *requested) {
        if (system::init_video() != 0) return sdl_error("could not start SDL's video subsystem");
        return {};
    }
    static constexpr std::string_view windowing[] = {"x11", "wayland", "windows", "cocoa"};
    std::string reasons;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view driver = SDL_GetVideoDriver(i);
        if (std::find(std::begin(windowing), std::end(windowing), driver) == std::end(windowing)) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, std::string(driver).c_str());
        if (system::init_video() == 0) return {};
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
    return std::unique_ptr<Shell>(std::make_unique<SdlShell>(event_types, system::initial_scale()));
}

}  // namespace platform::shell
