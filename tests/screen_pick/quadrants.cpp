// A window of four coloured quadrants for the screen picking tests:
//     quadrants X Y WIDTH HEIGHT [grab]
// Prints "ready" once the quadrants are on the screen ("grabbed" too once it holds the pointer, with `grab`),
// and ends when its standard input closes. The colours are the ones quadrant_colors.h names.
#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quadrant_colors.h"

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: quadrants X Y WIDTH HEIGHT [grab]\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    const bool grab = argc > 5 && std::strcmp(argv[5], "grab") == 0;

    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;  // exactly where asked, window manager or not
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), x, y, unsigned(width), unsigned(height), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);

    auto draw = [&] {
        const int half_width = width / 2, half_height = height / 2;
        const int left[] = {0, half_width, 0, half_width}, top[] = {0, 0, half_height, half_height};
        for (int i = 0; i < 4; ++i) {
            const auto& c = quadrant_colors[i];
            XSetForeground(display, gc, (unsigned long)(c.r << 16 | c.g << 8 | c.b));
            XFillRectangle(display, window, gc, left[i], top[i], unsigned(i % 2 ? width - half_width : half_width),
                           unsigned(i < 2 ? half_height : height - half_height));
        }
        XSync(display, False);
    };

    bool announced = false;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != Expose) continue;
            draw();
            if (announced) continue;
            announced = true;
            std::printf("ready\n");
            if (grab && XGrabPointer(display, window, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                                     CurrentTime) == GrabSuccess) {
                XSync(display, False);
                std::printf("grabbed\n");
            }
            std::fflush(stdout);
        }
        if (::poll(fds, 2, -1) < 0) break;
        if (fds[1].revents) {
            char buffer[64];
            if (read(0, buffer, sizeof buffer) <= 0) break;
        }
    }
    XCloseDisplay(display);
    return 0;
}
