// X11: the root window's pixels under an active pointer grab (crosshair) and a keyboard grab (Escape), on
// a connection of our own beside the window shell's. SDL ignores the focus changes a grab makes (NotifyGrab),
// so its window keeps its focus through a pick.
#include "pickers.h"

#if TINTWELL_SCREEN_PICK_X11

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <thread>

namespace platform::screen_pick {
namespace {

// A colour channel of a TrueColor pixel: where it sits and how many bits it has.
struct Channel {
    int shift = 0;
    unsigned long max = 0;

    static Channel of(unsigned long mask)
    {
        Channel channel;
        if (mask == 0) return channel;
        while (!(mask & 1)) {
            mask >>= 1;
            ++channel.shift;
        }
        channel.max = mask;
        return channel;
    }

    std::uint8_t value(unsigned long pixel) const
    {
        if (max == 0) return 0;
        return std::uint8_t((((pixel >> shift) & max) * 255 + max / 2) / max);
    }
};

// A failed read (the screen shrank under the pointer) must not reach the default handler, which exits.
// Handlers are per process: ours is in place only around the one request.
bool read_failed = false;
int note_error(Display*, XErrorEvent*)
{
    read_failed = true;
    return 0;
}

class X11Picker final : public ScreenPicker {
public:
    X11Picker(Display* display, const Options& options)
        : display_(display), root_(DefaultRootWindow(display)), side_(magnifier_side(options.magnifier_size)),
          grab_wait_(options.grab_wait)
    {
        Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
        red_ = Channel::of(visual->red_mask);
        green_ = Channel::of(visual->green_mask);
        blue_ = Channel::of(visual->blue_mask);
        cursor_ = XCreateFontCursor(display_, XC_crosshair);
    }

    ~X11Picker() override
    {
        stop();
        XFreeCursor(display_, cursor_);
        XCloseDisplay(display_);
    }

    Method method() const override { return Method::x11; }
    bool live_preview() const override { return true; }
    int fd() const override { return ConnectionNumber(display_); }
    std::optional<std::chrono::milliseconds> timeout() const override { return std::nullopt; }

    Result<void> start() override
    {
        stop();
        // Events left from an earlier session would otherwise pick or cancel this one.
        XSync(display_, True);

        Window window;
        int x, y, unused;
        unsigned int unused_mask;
        XWindowAttributes root;
        XGetWindowAttributes(display_, root_, &root);
        width_ = root.width;
        height_ = root.height;

        const auto deadline = std::chrono::steady_clock::now() + grab_wait_;
        const unsigned int pointer_events = PointerMotionMask | ButtonPressMask | ButtonReleaseMask;
        int grabbed;
        while ((grabbed = XGrabPointer(display_, root_, False, pointer_events, GrabModeAsync, GrabModeAsync, None,
                                       cursor_, CurrentTime)) == AlreadyGrabbed &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (grabbed != GrabSuccess) return Error{std::string(kNotAvailable) + ": another program holds the pointer"};
        while ((grabbed = XGrabKeyboard(display_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime)) ==
                   AlreadyGrabbed &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (grabbed != GrabSuccess) {
            XUngrabPointer(display_, CurrentTime);
            XSync(display_, False);
            return Error{std::string(kNotAvailable) + ": another program holds the keyboard"};
        }

        active_ = true;
        pressed_ = 0;
        pending_move_ = XQueryPointer(display_, root_, &window, &window, &x, &y, &unused, &unused, &unused_mask);
        x_ = x;
        y_ = y;
        return {};
    }

    std::vector<Event> poll() override
    {
        std::vector<Event> events;
        if (!active_) return events;
        // Reading the pixels is a round trip, during which more input may queue: go on until none is left, so
        // the caller may sleep on fd() afterwards.
        for (;;) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (std::optional<Event> ending = handle(event)) {
                    events.push_back(std::move(*ending));
                    stop();
                    return events;
                }
            }
            if (!pending_move_) return events;
            pending_move_ = false;
            Moved moved{x_, y_, {}, read_magnifier(x_, y_)};
            moved.color = to_color(moved.magnifier.centre());
            events.push_back(std::move(moved));
        }
    }

    void stop() override
    {
        if (!active_) return;
        active_ = false;
        XUngrabKeyboard(display_, CurrentTime);
        XUngrabPointer(display_, CurrentTime);
        // The ungrab must reach the server before the window shell goes on with its own input.
        XSync(display_, False);
    }

private:
    // The event that ends the session, if this one does.
    std::optional<Event> handle(const XEvent& event)
    {
        switch (event.type) {
        case MotionNotify:
            x_ = event.xmotion.x_root;
            y_ = event.xmotion.y_root;
            pending_move_ = true;
            break;
        case ButtonPress:
            // The click ends on its release, so the release does not reach the window below once ungrabbed;
            // the colour is the one the user pressed on.
            if (event.xbutton.button == Button1 || event.xbutton.button == Button3) {
                pressed_ = event.xbutton.button;
                press_color_ = to_color(read_magnifier(event.xbutton.x_root, event.xbutton.y_root, 1).centre());
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button != pressed_) break;
            if (pressed_ == Button1) return Picked{press_color_};
            return Cancelled{};
        case KeyPress: {
            XKeyEvent key = event.xkey;
            if (XLookupKeysym(&key, 0) == XK_Escape) return Cancelled{};
            break;
        }
        default:
            break;
        }
        return std::nullopt;
    }

    // `side` × `side` pixels centred on (x, y); those off the screen stay transparent.
    Magnifier read_magnifier(int x, int y) { return read_magnifier(x, y, side_); }
    Magnifier read_magnifier(int x, int y, int side)
    {
        Magnifier magnifier{side, std::vector<Pixel>(std::size_t(side) * std::size_t(side))};
        const int half = side / 2;
        const int left = std::max(x - half, 0), top = std::max(y - half, 0);
        const int right = std::min(x + half + 1, width_), bottom = std::min(y + half + 1, height_);
        if (left >= right || top >= bottom) return magnifier;

        read_failed = false;
        XErrorHandler previous = XSetErrorHandler(note_error);
        XImage* image =
            XGetImage(display_, root_, left, top, unsigned(right - left), unsigned(bottom - top), AllPlanes, ZPixmap);
        XSetErrorHandler(previous);
        if (!image || read_failed) {
            if (image) XDestroyImage(image);
            return magnifier;
        }
        for (int row = top; row < bottom; ++row)
            for (int column = left; column < right; ++column) {
                const unsigned long pixel = XGetPixel(image, column - left, row - top);
                magnifier.pixels[std::size_t(row - y + half) * std::size_t(side) + std::size_t(column - x + half)] = {
                    red_.value(pixel), green_.value(pixel), blue_.value(pixel), 255};
            }
        XDestroyImage(image);
        return magnifier;
    }

    Display* display_;
    Window root_;
    int side_;
    std::chrono::milliseconds grab_wait_;
    Channel red_, green_, blue_;
    Cursor cursor_ = None;
    int width_ = 0, height_ = 0;

    bool active_ = false;
    bool pending_move_ = false;
    int x_ = 0, y_ = 0;
    unsigned int pressed_ = 0;
    Color press_color_;
};

}  // namespace

Result<std::unique_ptr<ScreenPicker>> open_x11(const Options& options)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return Error{kNotAvailable};
    // The channel masks describe colours only on these visuals; a palette display has none to read.
    const int visual_class = DefaultVisual(display, DefaultScreen(display))->c_class;
    if (visual_class != TrueColor && visual_class != DirectColor) {
        XCloseDisplay(display);
        return Error{kNotAvailable};
    }
    return std::unique_ptr<ScreenPicker>(std::make_unique<X11Picker>(display, options));
}

}  // namespace platform::screen_pick

#else

namespace platform::screen_pick {

Result<std::unique_ptr<ScreenPicker>> open_x11(const Options&) { return Error{kNotAvailable}; }

}  // namespace platform::screen_pick

#endif
