// The X11 picker on a real X server: each case starts its own Xvfb and the quadrants window, moves the
// pointer and presses keys and buttons through XTest, and reads what the picker reports.
#include <gtest/gtest.h>

#include <screen_pick/screen_pick.h>
#include <screen_pick/waker.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "child.h"
#include "quadrant_colors.h"

// SDL's start-up opens a D-Bus connection that libdbus keeps for the process (SDL 2.26 cannot shut it down).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace platform::screen_pick {
void PrintTo(const Pixel& p, std::ostream* out)
{
    *out << "Pixel{" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << "}";
}
void PrintTo(const Color& c, std::ostream* out)
{
    *out << "Color{" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << "}";
}
}  // namespace platform::screen_pick

namespace {

using namespace std::chrono_literals;
using platform::screen_pick::Cancelled;
using platform::screen_pick::Color;
using platform::screen_pick::Event;
using platform::screen_pick::Method;
using platform::screen_pick::Moved;
using platform::screen_pick::Options;
using platform::screen_pick::Picked;
using platform::screen_pick::Pixel;
using platform::screen_pick::ScreenPicker;

constexpr int kScreenWidth = 640, kScreenHeight = 480;
// The quadrants window: its halves meet at x = 200 and y = 155.
constexpr int kLeft = 100, kTop = 80, kWidth = 200, kHeight = 150;

Pixel quadrant(int index)
{
    const QuadrantColor& c = quadrant_colors[index];
    return {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b), 255};
}
constexpr Pixel kBlack{0, 0, 0, 255}, kOffScreen{0, 0, 0, 0};

Options x11_options()
{
    Options options;
    options.method = Method::x11;
    options.magnifier_size = 5;
    return options;
}

// Polls the picker (waiting on its descriptor) until `done` holds for an event, or 5 s pass; every event seen.
std::vector<Event> poll_until(ScreenPicker& picker, const std::function<bool(const Event&)>& done)
{
    std::vector<Event> seen;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        for (Event& event : picker.poll()) {
            seen.push_back(event);
            if (done(seen.back())) return seen;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return seen;
        pollfd poll_fd{picker.fd(), POLLIN, 0};
        ::poll(&poll_fd, 1, int(left.count()));
    }
}

const Moved* moved_to(const std::vector<Event>& events, int x, int y)
{
    for (const Event& event : events)
        if (const Moved* moved = std::get_if<Moved>(&event); moved && moved->x == x && moved->y == y) return moved;
    return nullptr;
}

class X11Picker : public ::testing::Test {
public:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display) GTEST_SKIP() << "no X display (run under xvfb-run)";
        outer_display_ = display;
        // A private server per case, so no other test's window or grab is on it; -br: a black root.
        server_ = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0",
                                     std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                                     "-nolisten", "tcp", "-noreset", "-br"},
            true, true);
        ASSERT_TRUE(server_->started()) << "could not start Xvfb";
        const std::optional<std::string> number = server_->read_extra_line();
        ASSERT_TRUE(number) << "Xvfb did not report its display";
        setenv("DISPLAY", (":" + *number).c_str(), 1);
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }

    void TearDown() override
    {
        if (display_) XCloseDisplay(display_);
        window_.reset();
        server_.reset();
        if (!outer_display_.empty()) setenv("DISPLAY", outer_display_.c_str(), 1);
    }

    void show_quadrants(const char* extra = nullptr)
    {
        std::vector<std::string> arguments{QUADRANTS_PATH, std::to_string(kLeft), std::to_string(kTop),
                                           std::to_string(kWidth), std::to_string(kHeight)};
        if (extra) arguments.push_back(extra);
        window_ = std::make_unique<Child>(arguments);
        ASSERT_TRUE(window_->started());
        ASSERT_EQ(window_->read_line(), "ready");
    }

    // XTest input through the test's own connection.
    void move_pointer(int x, int y)
    {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XFlush(display_);
    }
    void click(unsigned int button)
    {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
        XFlush(display_);
    }
    void press_key(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(display_, key);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XFlush(display_);
    }

    // Whether another client could take the pointer and the keyboard now, i.e. the picker let them go.
    bool screen_released()
    {
        const bool pointer = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask, GrabModeAsync,
                                          GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        const bool keyboard = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync,
                                            CurrentTime) == GrabSuccess;
        XUngrabPointer(display_, CurrentTime);
        XUngrabKeyboard(display_, CurrentTime);
        XSync(display_, False);
        return pointer && keyboard;
    }

    std::unique_ptr<ScreenPicker> started_picker(const Options& options = x11_options())
    {
        auto picker = ScreenPicker::open(options);
        EXPECT_TRUE(picker.ok()) << (picker ? "" : picker.error().message);
        if (!picker) return nullptr;
        const platform::Result<void> started = (*picker)->start();
        EXPECT_TRUE(started.ok()) << started.error().message;
        return started.ok() ? std::move(*picker) : nullptr;
    }

protected:
    std::unique_ptr<Child> server_, window_;
    Display* display_ = nullptr;
    std::string outer_display_;
};

TEST_F(X11Picker, MovedGivesThePixelUnderThePointerInTheMagnifiersCentre)
{
    show_quadrants();
    move_pointer(10, 10);
    std::unique_ptr<ScreenPicker> picker = started_picker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->live_preview());
    // The first poll reports where the pointer already is.
    ASSERT_TRUE(moved_to(poll_until(*picker, [](const Event& e) { return std::holds_alternative<Moved>(e); }), 10, 10));

    // Each point with the pixels one step left, right, up and down of it (in the 5 × 5 magnifier).
    const struct {
        int x, y;
        Pixel centre, left, right, up, down;
    } cases[] = {
        {150, 110, quadrant(0), quadrant(0), quadrant(0), quadrant(0), quadrant(0)},
        {199, 110, quadrant(0), quadrant(0), quadrant(1), quadrant(0), quadrant(0)},  // last column of the left half
        {200, 110, quadrant(1), quadrant(0), quadrant(1), quadrant(1), quadrant(1)},
        {150, 154, quadrant(0), quadrant(0), quadrant(0), quadrant(0), quadrant(2)},  // last row of the top half
        {150, 155, quadrant(2), quadrant(2), quadrant(2), quadrant(0), quadrant(2)},
        {299, 229, quadrant(3), quadrant(3), kBlack, quadrant(3), kBlack},  // the window's bottom-right pixel
        {0, 0, kBlack, kOffScreen, kBlack, kOffScreen, kBlack},             // the screen's corner
        {639, 479, kBlack, kBlack, kOffScreen, kBlack, kOffScreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
        move_pointer(c.x, c.y);
        const std::vector<Event> events =
            poll_until(*picker, [&](const Event& e) { return moved_to({e}, c.x, c.y) != nullptr; });
        const Moved* moved = moved_to(events, c.x, c.y);
        ASSERT_TRUE(moved);
        ASSERT_EQ(moved->magnifier.size, 5);
        const Pixel centre = moved->magnifier.centre();
        EXPECT_EQ(centre, c.centre);
        EXPECT_EQ(moved->color, platform::screen_pick::to_color(c.centre));
        EXPECT_EQ(moved->magnifier.at(1, 2), c.left);
        EXPECT_EQ(moved->magnifier.at(3, 2), c.right);
        EXPECT_EQ(moved->magnifier.at(2, 1), c.up);
        EXPECT_EQ(moved->magnifier.at(2, 3), c.down);
    }
    picker->stop();
    EXPECT_TRUE(screen_released());
}

TEST_F(X11Picker, LeftClickPicksTheColourAndReleasesTheScreen)
{
    show_quadrants();
    std::unique_ptr<ScreenPicker> picker = started_picker();
    ASSERT_TRUE(picker);
    EXPECT_FALSE(screen_released());  // held while picking

    move_pointer(250, 200);
    click(Button1);
    const std::vector<Event> events =
        poll_until(*picker, [](const Event& e) { return !std::holds_alternative<Moved>(e); });
    ASSERT_FALSE(events.empty());
    const Picked* picked = std::get_if<Picked>(&events.back());
    ASSERT_TRUE(picked);
    const QuadrantColor& expected = quadrant_colors[3];
    EXPECT_EQ(picked->color, (Color{expected.r / 255.0f, expected.g / 255.0f, expected.b / 255.0f, 1}));
    EXPECT_TRUE(screen_released());
    EXPECT_TRUE(picker->poll().empty());  // the session is over

    // A second pick on the same picker ignores what happened between the two.
    move_pointer(120, 100);
    ASSERT_TRUE(picker->start().ok());
    click(Button1);
    const std::vector<Event> again =
        poll_until(*picker, [](const Event& e) { return std::holds_alternative<Picked>(e); });
    ASSERT_FALSE(again.empty());
    ASSERT_TRUE(std::holds_alternative<Picked>(again.back()));
    EXPECT_EQ(std::get<Picked>(again.back()).color, platform::screen_pick::to_color(quadrant(0)));
}

TEST_F(X11Picker, EscapeOrARightClickCancels)
{
    show_quadrants();
    const std::function<void(X11Picker&)> cancels[] = {
        [](X11Picker& test) { test.press_key(XK_Escape); },
        [](X11Picker& test) { test.click(Button3); },
    };
    for (std::size_t i = 0; i < std::size(cancels); ++i) {
        SCOPED_TRACE(i == 0 ? "Escape" : "right click");
        std::unique_ptr<ScreenPicker> picker = started_picker();
        ASSERT_TRUE(picker);
        move_pointer(150, 110);
        press_key(XK_a);  // other keys do nothing
        cancels[i](*this);
        const std::vector<Event> events =
            poll_until(*picker, [](const Event& e) { return !std::holds_alternative<Moved>(e); });
        ASSERT_FALSE(events.empty());
        EXPECT_TRUE(std::holds_alternative<Cancelled>(events.back()));
        EXPECT_TRUE(screen_released());
    }
}

TEST_F(X11Picker, AGrabHeldByAnotherProgramIsAnErrorAtStartUnlessItEndsWithinTheWait)
{
    show_quadrants("grab");
    ASSERT_EQ(window_->read_line(), "grabbed");
    Options options = x11_options();
    options.grab_wait = 50ms;
    auto picker = ScreenPicker::open(options);
    ASSERT_TRUE(picker.ok());
    const platform::Result<void> started = (*picker)->start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().message, "Screen picking is not available: another program holds the pointer");
    EXPECT_TRUE((*picker)->poll().empty());

    // A grab that ends within grab_wait (the press that started picking, released) is waited for.
    options.grab_wait = 5s;
    auto waiting = ScreenPicker::open(options);
    ASSERT_TRUE(waiting.ok());
    std::thread release([&] {
        std::this_thread::sleep_for(200ms);
        window_.reset();
    });
    const platform::Result<void> late = (*waiting)->start();
    release.join();
    EXPECT_TRUE(late.ok()) << late.error().message;
    (*waiting)->stop();
}

TEST_F(X11Picker, NoDisplayIsAnError)
{
    unsetenv("DISPLAY");
    auto picker = ScreenPicker::open(x11_options());
    ASSERT_FALSE(picker.ok());
    EXPECT_EQ(picker.error().message, "Screen picking is not available");
}

// The application's window is an SDL window on SDL's own connection: the picker's grab from its second
// connection must take the keys while the window has the focus, and give them back after.
TEST_F(X11Picker, WorksBesideAFocusedSdlWindowOfTheSameProcess)
{
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("app", kLeft, kTop, kWidth, kHeight, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    const QuadrantColor& c = quadrant_colors[1];
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, Uint8(c.r), Uint8(c.g), Uint8(c.b)));
    SDL_UpdateWindowSurface(window);
    SDL_SetWindowInputFocus(window);

    // Drains SDL's queue; whether a key press reached the window.
    auto sdl_saw_key = [&](SDL_Keycode key) {
        bool seen = false;
        const auto deadline = std::chrono::steady_clock::now() + 300ms;
        while (std::chrono::steady_clock::now() < deadline) {
            SDL_Event event;
            while (SDL_PollEvent(&event))
                if (event.type == SDL_KEYDOWN && event.key.keysym.sym == key) seen = true;
            SDL_Delay(10);
        }
        return seen;
    };
    auto has_focus = [&] {
        sdl_saw_key(SDLK_UNKNOWN);
        return (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    };
    ASSERT_TRUE(has_focus());

    std::unique_ptr<ScreenPicker> picker = started_picker();
    ASSERT_TRUE(picker);
    move_pointer(kLeft + 20, kTop + 20);
    const std::vector<Event> moves =
        poll_until(*picker, [](const Event& e) { return moved_to({e}, kLeft + 20, kTop + 20) != nullptr; });
    ASSERT_TRUE(moved_to(moves, kLeft + 20, kTop + 20));
    EXPECT_EQ(moved_to(moves, kLeft + 20, kTop + 20)->magnifier.centre(), quadrant(1));

    press_key(XK_Escape);
    const std::vector<Event> events =
        poll_until(*picker, [](const Event& e) { return std::holds_alternative<Cancelled>(e); });
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<Cancelled>(events.back()));
    EXPECT_FALSE(sdl_saw_key(SDLK_ESCAPE));
    EXPECT_TRUE(has_focus());

    press_key(XK_a);
    EXPECT_TRUE(sdl_saw_key(SDLK_a));

    picker.reset();
    SDL_DestroyWindow(window);
    // No SDL_Quit: it unloads libdbus, whose kept connection the leak checker could then no longer name.
}

// The application's loop sleeps in SDL_WaitEvent: the waker wakes it once per batch of picker input, never
// while the pointer rests.
TEST_F(X11Picker, WakerWakesTheLoopOnceForInputAndNotWhileIdle)
{
    show_quadrants();
    std::unique_ptr<ScreenPicker> picker = started_picker();
    ASSERT_TRUE(picker);
    ASSERT_FALSE(picker->poll().empty());  // where the pointer is

    std::atomic<int> wakes{0};
    platform::screen_pick::Waker waker([&] { ++wakes; });
    auto wakes_after = [&](std::chrono::milliseconds bound, int expected) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (wakes < expected && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        return wakes.load();
    };

    waker.arm(picker->fd(), picker->timeout());
    EXPECT_EQ(wakes_after(300ms, 1), 0);
    move_pointer(150, 110);
    EXPECT_EQ(wakes_after(5s, 1), 1);
    move_pointer(250, 200);
    EXPECT_EQ(wakes_after(200ms, 2), 1);  // once until armed again

    ASSERT_TRUE(
        moved_to(poll_until(*picker, [](const Event& e) { return moved_to({e}, 250, 200) != nullptr; }), 250, 200));
    waker.arm(picker->fd(), picker->timeout());
    EXPECT_EQ(wakes_after(300ms, 2), 1);  // poll() took everything there was
    move_pointer(120, 100);
    EXPECT_EQ(wakes_after(5s, 2), 2);

    picker->poll();
    waker.arm(picker->fd(), picker->timeout());
    waker.disarm();
    move_pointer(130, 100);
    EXPECT_EQ(wakes_after(300ms, 3), 2);
}

}  // namespace
