// The portal picker against a real D-Bus daemon on a private session bus, with a small stand-in for the
// desktop portal (fake_portal.py): no desktop portal runs on this machine.
#include <gtest/gtest.h>

#include <screen_pick/screen_pick.h>
#include <screen_pick/waker.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "child.h"

namespace platform::screen_pick {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in Color's own namespace.
// Failed colour comparisons then print the components.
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
using platform::screen_pick::Failed;
using platform::screen_pick::Method;
using platform::screen_pick::Options;
using platform::screen_pick::Picked;
using platform::screen_pick::ScreenPicker;

// Polls the picker, waiting on its descriptor and its timeout, until an event comes or `bound` passes.
std::optional<Event> next_event(ScreenPicker& picker, std::chrono::milliseconds bound = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // Polled before the first wait, so an event that is already queued is returned without
        // sleeping. Only the first event of a batch is handed back; the rest are dropped with the
        // vector.
        std::vector<Event> events = picker.poll();
        if (!events.empty()) return std::move(events.front());
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (wait.count() <= 0) return std::nullopt;
        // The picker's own deadlines need a poll to take effect even when its descriptor stays
        // quiet, so the wait ends at whichever comes first. With 5000 ms left and a picker timeout
        // of 200 ms it waits 200 ms.
        if (std::optional<std::chrono::milliseconds> timeout = picker.timeout()) wait = std::min(wait, *timeout);
        pollfd poll_fd{picker.fd(), POLLIN, 0};
        ::poll(&poll_fd, 1, int(wait.count()));
    }
}

// Gives each test a private bus, whose address reaches both the picker and the portal child
// through the environment. The portal runs only in tests that call run_portal; without that call
// the portal's name has no owner on the bus.
class PortalPicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only what a session bus needs: no service files, so nothing is activated in the portal's place.
        // Named for this process: CTest runs the cases side by side, and a daemon reading a file another
        // case is rewriting exits without an address.
        config_ = ::testing::TempDir() + "screen_pick_bus." + std::to_string(::getpid()) + ".conf";
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before the daemon is started.
        std::ofstream(config_) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
        bus_ = std::make_unique<Child>(
            std::vector<std::string>{"dbus-daemon", "--config-file=" + config_, "--nofork", "--print-address"});
        ASSERT_TRUE(bus_->started()) << "could not start dbus-daemon";
        // The configuration names only a directory, so the daemon chooses the socket's name and
        // this line is the one way to learn it.
        const std::optional<std::string> address = bus_->read_line();
        ASSERT_TRUE(address) << "dbus-daemon did not report its address";
        if (const char* outer = std::getenv("DBUS_SESSION_BUS_ADDRESS")) outer_address_ = outer;
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    }

    void TearDown() override
    {
        // The portal is stopped before the bus it is connected to. Each reset waits for its
        // process to exit.
        portal_.reset();
        bus_.reset();
        std::remove(config_.c_str());
        if (outer_address_)
            setenv("DBUS_SESSION_BUS_ADDRESS", outer_address_->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // Starts the fake portal with `mode` as its arguments, replacing one that is still running. It
    // returns void because the ASSERT macros need that.
    void run_portal(const std::vector<std::string>& mode)
    {
        std::vector<std::string> arguments{"/usr/bin/python3", FAKE_PORTAL_PATH};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        portal_.reset();  // the one before lets go of the portal's name
        // Standard error is left visible, so a Python traceback shows up in the test's output.
        portal_ = std::make_unique<Child>(arguments, false);
        ASSERT_TRUE(portal_->started());
        // Waiting for this line keeps a pick from starting before the portal is there, and leaves
        // the portal's report of the call as the next line to read.
        ASSERT_EQ(portal_->read_line(), "ready");
    }

    // Names the method outright, so that the display variables of the machine have no say in it.
    static Options portal_options()
    {
        Options options;
        options.method = Method::portal;
        return options;
    }

    // Opens a picker and starts a pick. It returns null after a failure, which is recorded with
    // EXPECT since ASSERT cannot be used in a function that returns a value; callers check the
    // pointer before going on.
    std::unique_ptr<ScreenPicker> started_picker(const Options& options = portal_options())
    {
        auto picker = ScreenPicker::open(options);
        EXPECT_TRUE(picker.ok()) << (picker ? "" : picker.error().message);
        if (!picker) return nullptr;
        EXPECT_FALSE((*picker)->live_preview());
        const platform::Result<void> started = (*picker)->start();
        EXPECT_TRUE(started.ok()) << started.error().message;
        return started.ok() ? std::move(*picker) : nullptr;
    }

    std::unique_ptr<Child> bus_, portal_;
    std::string config_;
    std::optional<std::string> outer_address_;
};

TEST_F(PortalPicker, PickedColourComesFromThePortalsResponse)
{
    run_portal({"pick", "0.25", "0.5", "0.75"});
    Options options = portal_options();
    options.parent_window = "x11:1c00007";
    std::unique_ptr<ScreenPicker> picker = started_picker(options);
    ASSERT_TRUE(picker);

    const std::optional<std::string> call = portal_->read_line();
    ASSERT_TRUE(call);
    // PickColor <parent> <token> <path>: the path is the one the picker listens on.
    EXPECT_EQ(call->rfind("PickColor x11:1c00007 tintwell_", 0), 0u) << *call;

    const std::optional<Event> event = next_event(*picker);
    ASSERT_TRUE(event);
    ASSERT_TRUE(std::holds_alternative<Picked>(*event));
    // These fractions are exact in binary, so comparing floats for equality holds. The portal is
    // given three components; the alpha of 1 is the picker's.
    EXPECT_EQ(std::get<Picked>(*event).color, (Color{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_TRUE(picker->poll().empty());  // the session is over

    // A second pick on the same connection takes a new request.
    ASSERT_TRUE(picker->start().ok());
    const std::optional<std::string> second = portal_->read_line();
    ASSERT_TRUE(second);
    // The parent window is the same in both calls, so the lines can differ only in the token and
    // the path made for each request.
    EXPECT_NE(*second, *call);
    const std::optional<Event> again = next_event(*picker);
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::holds_alternative<Picked>(*again));
}

// Runs both endings on one bus, with a new portal and a new picker for each. A cancel carries no
// error, while a failure has to bring its message.
TEST_F(PortalPicker, TheUsersCancelAndThePortalsFailureEndThePick)
{
    const struct {
        const char* mode;
        std::optional<std::string> failure;  // none: Cancelled
    } cases[] = {{"cancel", std::nullopt}, {"fail", "Screen picking failed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        run_portal({c.mode});
        std::unique_ptr<ScreenPicker> picker = started_picker();
        ASSERT_TRUE(picker);
        const std::optional<Event> event = next_event(*picker);
        ASSERT_TRUE(event);
        if (!c.failure) {
            EXPECT_TRUE(std::holds_alternative<Cancelled>(*event));
        } else {
            ASSERT_TRUE(std::holds_alternative<Failed>(*event));
            EXPECT_EQ(std::get<Failed>(*event).error.message, *c.failure);
        }
    }
}

TEST_F(PortalPicker, AResponseFromAnotherClientOnTheRequestPathIsIgnored)
{
    run_portal({"spoofed", "0", "0.5", "1"});
    std::unique_ptr<ScreenPicker> picker = started_picker();
    ASSERT_TRUE(picker);
    // The first event is the one checked, so an answer accepted from the wrong sender would be
    // judged here instead of the portal's own.
    const std::optional<Event> event = next_event(*picker);
    ASSERT_TRUE(event);
    ASSERT_TRUE(std::holds_alternative<Picked>(*event));
    EXPECT_EQ(std::get<Picked>(*event).color, (Color{0.0f, 0.5f, 1.0f, 1.0f}));
}

TEST_F(PortalPicker, AbsentPortalIsAnErrorWellBeforeTheCallTimeout)
{
    Options options = portal_options();
    // Far longer than the 5 s allowed below, so the test passes only if the failure comes from
    // somewhere other than this timeout.
    options.call_timeout = 60s;
    std::unique_ptr<ScreenPicker> picker = started_picker(options);
    ASSERT_TRUE(picker);
    const std::optional<Event> event = next_event(*picker, 5s);
    ASSERT_TRUE(event);
    ASSERT_TRUE(std::holds_alternative<Failed>(*event));
    EXPECT_EQ(std::get<Failed>(*event).error.message, "Screen picking is not available: no desktop portal");
}

TEST_F(PortalPicker, NoSessionBusIsAnErrorAtStart)
{
    for (const char* address : {"unix:path=/nonexistent/bus", ""}) {
        SCOPED_TRACE(address);
        setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
        // Points the runtime directory at nothing too, so that a fallback to the user's bus socket
        // there cannot succeed.
        setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
        auto picker = ScreenPicker::open(portal_options());
        // Opening succeeds without a bus; the connection is first needed by start, which reports
        // the failure itself and leaves no event behind.
        ASSERT_TRUE(picker.ok());
        const platform::Result<void> started = (*picker)->start();
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error().message, "Screen picking is not available: no session bus");
        EXPECT_TRUE((*picker)->poll().empty());
    }
}

TEST_F(PortalPicker, StopAndThePickTimeoutCloseTheRequest)
{
    run_portal({"silent"});
    {
        std::unique_ptr<ScreenPicker> picker = started_picker();
        ASSERT_TRUE(picker);
        ASSERT_TRUE(portal_->read_line());  // the call
        // Keeps polling for a while to show that an unanswered pick stays open and yields nothing
        // by itself.
        EXPECT_FALSE(next_event(*picker, 300ms));
        picker->stop();
        // The portal prints this when the request is closed, so stop has to reach the other side
        // and not merely forget the pick. No event follows, as the caller ended it.
        EXPECT_EQ(portal_->read_line(), "closed");
        EXPECT_TRUE(picker->poll().empty());
    }

    // The time-out wakes a loop that waits through the waker, though the portal never answers.
    Options options = portal_options();
    options.pick_timeout = 200ms;
    std::unique_ptr<ScreenPicker> picker = started_picker(options);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(portal_->read_line());
    // The test thread only sleeps while it waits, so the waker's callback has to run on another
    // thread, hence the atomic. It is declared before the waker and so outlives it.
    std::atomic<bool> woken{false};
    platform::screen_pick::Waker waker([&] { woken = true; });
    // As the application's loop does: poll, arm, sleep until woken (the bus's own traffic may wake it first).
    std::optional<Event> event;
    for (int wake = 0; wake < 20 && !event; ++wake) {
        std::vector<Event> events = picker->poll();
        if (!events.empty()) {
            event = std::move(events.front());
            break;
        }
        // Cleared before arming; cleared afterwards, it could erase a wake that had already come,
        // and the loop would sleep on.
        woken = false;
        waker.arm(picker->fd(), picker->timeout());
        // At most 500 * 10 ms, about 5 s for each wake, well beyond the pick's 200 ms.
        for (int i = 0; i < 500 && !woken; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(woken);
    }
    ASSERT_TRUE(event);
    ASSERT_TRUE(std::holds_alternative<Failed>(*event));
    EXPECT_EQ(std::get<Failed>(*event).error.message, "Screen picking timed out");
    // The timeout also closes the request on the portal's side, just as stop does.
    EXPECT_EQ(portal_->read_line(), "closed");
}

TEST_F(PortalPicker, LosingTheBusEndsThePickAndTheNextStartConnectsAnew)
{
    run_portal({"silent"});
    std::unique_ptr<ScreenPicker> picker = started_picker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(portal_->read_line());
    EXPECT_FALSE(next_event(*picker, 300ms));  // the portal took the call
    portal_.reset();
    // Returns once the daemon has exited, so the picker's connection is already dead when it is
    // next polled.
    bus_.reset();
    const std::optional<Event> event = next_event(*picker);
    ASSERT_TRUE(event);
    ASSERT_TRUE(std::holds_alternative<Failed>(*event));
    EXPECT_EQ(std::get<Failed>(*event).error.message, "Screen picking failed: the session bus went away");

    // A new bus (the session's bus restarted): the same picker picks on it.
    SetUp();
    // The second SetUp put a new address into the environment, and this portal inherits it.
    run_portal({"pick", "1", "0", "0"});
    // The picker still dates from the old bus, so start has to give up the dead connection and
    // read the address afresh.
    ASSERT_TRUE(picker->start().ok());
    const std::optional<Event> picked = next_event(*picker);
    ASSERT_TRUE(picked);
    EXPECT_TRUE(std::holds_alternative<Picked>(*picked));
}

}  // namespace
