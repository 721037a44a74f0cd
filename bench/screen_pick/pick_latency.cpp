// Pointer move → colour available through the real X server: a window of a known gradient, the X11 picker
// grabbing, XTest moves from a second connection, and the time until poll() hands over the Moved event of
// that position (woken by the picker's descriptor, as the application's loop would be). Run on a display:
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench/screen_pick/pick_latency [moves]
#include <screen_pick/screen_pick.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace pick = platform::screen_pick;

constexpr int kLeft = 40, kTop = 40, kSize = 256;

// Red along x, green along y: every pixel of the window tells where it is.
pick::Pixel expected_at(int x, int y) { return {std::uint8_t(x - kLeft), std::uint8_t(y - kTop), 96, 255}; }

Window show_gradient(Display* display)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask;
    const Window window =
        XCreateWindow(display, DefaultRootWindow(display), kLeft, kTop, kSize, kSize, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, window);
    XEvent event;
    do XNextEvent(display, &event);
    while (event.type != Expose);
    GC gc = XCreateGC(display, window, 0, nullptr);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const pick::Pixel p = expected_at(kLeft + x, kTop + y);
            XSetForeground(display, gc, (unsigned long)(p.r << 16 | p.g << 8 | p.b));
            XDrawPoint(display, window, gc, x, y);
        }
    XFreeGC(display, gc);
    XSync(display, False);
    return window;
}

struct Figures {
    double median_ms = 0, p95_ms = 0;
    int wrong = 0;
};

Figures measure(Display* input, int moves, int magnifier_size)
{
    pick::Options options;
    options.method = pick::Method::x11;
    options.magnifier_size = magnifier_size;
    auto picker = pick::ScreenPicker::open(options);
    if (!picker) {
        std::fprintf(stderr, "%s\n", picker.error().message.c_str());
        std::exit(1);
    }
    if (auto started = (*picker)->start(); !started.ok()) {
        std::fprintf(stderr, "%s\n", started.error().message.c_str());
        std::exit(1);
    }
    (void)(*picker)->poll();

    std::vector<double> times;
    Figures figures;
    for (int i = 0; i < moves; ++i) {
        // A walk over the gradient that never stays on one pixel.
        const int x = kLeft + 8 + (i * 37) % (kSize - 16), y = kTop + 8 + (i * 53) % (kSize - 16);
        const auto start = Clock::now();
        XTestFakeMotionEvent(input, -1, x, y, CurrentTime);
        XFlush(input);
        for (bool found = false; !found;) {
            pollfd poll_fd{(*picker)->fd(), POLLIN, 0};
            if (::poll(&poll_fd, 1, 2000) <= 0) {
                std::fprintf(stderr, "no Moved event for %d, %d\n", x, y);
                std::exit(1);
            }
            for (const pick::Event& event : (*picker)->poll())
                if (const auto* moved = std::get_if<pick::Moved>(&event); moved && moved->x == x && moved->y == y) {
                    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                    figures.wrong += moved->magnifier.centre() != expected_at(x, y);
                    found = true;
                }
        }
    }
    (*picker)->stop();
    std::sort(times.begin(), times.end());
    figures.median_ms = times[times.size() / 2];
    figures.p95_ms = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    const int moves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display (run under xvfb-run)\n");
        return 1;
    }
    show_gradient(display);
    std::printf("pointer move -> colour available, %d moves through the X server\n", moves);
    for (int side : {11, 31}) {
        const Figures figures = measure(display, moves, side);
        std::printf("  magnifier %2d x %-2d  median %.3f ms  p95 %.3f ms  wrong colours %d\n", side, side,
                    figures.median_ms, figures.p95_ms, figures.wrong);
    }
    XCloseDisplay(display);
    return 0;
}
