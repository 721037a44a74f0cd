// Which method an automatic picker takes for the session it runs in.
#include <gtest/gtest.h>

#include <screen_pick/screen_pick.h>

namespace {

using platform::screen_pick::choose_method;
using platform::screen_pick::Method;

TEST(ChooseMethod, WaylandSessionsUseThePortalEvenWithAnXDisplay)
{
    const struct {
        const char* wayland_display;
        const char* x_display;
        Method expected;
    } cases[] = {
        {"wayland-0", ":0", Method::portal},  // Xwayland's root holds none of the other programs' windows
        {"wayland-0", nullptr, Method::portal},
        {nullptr, ":0", Method::x11},
        {"", ":1", Method::x11},
        {nullptr, nullptr, Method::automatic},  // nothing to pick from
        {"", "", Method::automatic},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_method(c.wayland_display, c.x_display), c.expected)
            << (c.wayland_display ? c.wayland_display : "(unset)") << " " << (c.x_display ? c.x_display : "(unset)");
}

TEST(ChooseMethod, NoDisplayAtAllIsNotAvailable)
{
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    auto picker = platform::screen_pick::ScreenPicker::open();
    ASSERT_FALSE(picker.ok());
    EXPECT_EQ(picker.error().message, "Screen picking is not available");
}

}  // namespace
