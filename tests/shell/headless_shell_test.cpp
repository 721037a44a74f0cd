/*
 * Drives a shell that needs no display through scripted input and checks what reaches the
 * application's callbacks, and in which order. Tests queue events or change window state, pump the
 * shell with run_until_idle or run_iterations, then compare the returned count with the lines the
 * recording handler logged. The handler makes its window during the first pump, so a test can use
 * that window only after pumping once. Where both exist, the shell is declared before the handler,
 * so the handler's window is destroyed while the shell still lives.
 */
#include <gtest/gtest.h>

#include <shell/headless_shell.h>

#include <string>
#include <thread>
#include <vector>

using namespace platform::shell;
using platform::render::Frame;

namespace {

// Records every callback as a line; optional hooks act like a runner would.
struct Recorder : EventHandler {
    std::vector<std::string> log;
    // Owns the window; resetting it is how a test closes the window while the shell lives on.
    std::unique_ptr<Window> window;
    // Read once, inside resumed, so a test must fill it in before the first pump.
    WindowAttributes attributes;
    bool create_on_resume = true;
    bool redraw_on_every_event = false;
    bool exit_on_close = true;

    void resumed(Shell& shell) override
    {
        log.push_back("resumed");
        if (!create_on_resume) return;
        auto created = shell.create_window(attributes);
        // A failed assertion returns only from this callback, leaving window null while the test
        // itself carries on.
        ASSERT_TRUE(created.ok()) << created.error().message;
        window = std::move(created.value());
    }
    void window_event(Shell& shell, const Event& event) override
    {
        log.push_back(describe(event));
        if (std::holds_alternative<CloseRequested>(event) && exit_on_close) shell.exit();
        // A redraw must not ask for another redraw, or the shell would never become idle.
        if (redraw_on_every_event && window && !std::holds_alternative<RedrawRequested>(event))
            window->request_redraw();
    }
    void user_event(Shell&) override { log.push_back("user"); }
};

Frame solid(std::uint32_t width, std::uint32_t height, std::uint32_t pixel)
{
    // Widening before the multiplication keeps large sizes from wrapping at 32 bits; the
    // parentheses select the count-and-value constructor.
    return Frame{width, height, std::vector<std::uint32_t>(std::size_t(width) * height, pixel)};
}

}  // namespace

TEST(ShellHeadless, DeliversResumedFirstThenEventsInArrivalOrderThenOneMergedRedraw)
{
    HeadlessShell shell;
    Recorder app;
    app.redraw_on_every_event = true;
    shell.push_event(CursorMoved{{3, 4}});
    shell.proxy().send_user_event();
    shell.push_event(MouseInput{ElementState::Pressed, {MouseButton::Kind::Left}});

    // Resumed counts as a delivery too: one resumed, two window events, one user event and one
    // redraw make 5.
    EXPECT_EQ(shell.run_until_idle(app), 5u);
    EXPECT_EQ(app.log, (std::vector<std::string>{"resumed", "cursor moved 3 4", "user", "mouse pressed left",
                                                 "redraw requested"}));
    // The cursor and mouse events each asked for a redraw, yet the log holds just one.
    EXPECT_EQ(shell.window()->redraw_requests(), 2u);
    EXPECT_EQ(shell.run_until_idle(app), 0u) << "idle: nothing left, the redraw was consumed";
}

TEST(ShellHeadless, RunIterationsStopsAfterTheCountAndNothingIsDeliveredAfterExit)
{
    HeadlessShell shell;
    Recorder app;
    shell.push_event(Focused{true});
    shell.push_event(CloseRequested{});
    shell.push_event(Focused{false});

    EXPECT_EQ(shell.run_iterations(app, 2), 2u);
    EXPECT_EQ(app.log, (std::vector<std::string>{"resumed", "focused"}));
    // Only the close request is delivered: its handler calls exit, so the queued Focused{false}
    // never arrives.
    EXPECT_EQ(shell.run_until_idle(app), 1u);
    EXPECT_TRUE(shell.exit_requested());
    EXPECT_EQ(shell.run_until_idle(app), 0u);
    EXPECT_EQ(app.log.back(), "close requested");
}

TEST(ShellHeadless, RedrawRequestsNeedALiveWindow)
{
    HeadlessShell shell;
    Recorder app;
    shell.run_until_idle(app);
    app.window->request_redraw();
    // Destroying the window drops its pending redraw, so the next pump delivers nothing.
    app.window.reset();
    EXPECT_EQ(shell.window(), nullptr);
    EXPECT_EQ(shell.run_until_idle(app), 0u);
}

TEST(ShellHeadless, TimedRedrawWaitsForItsDeadlineYetDeliversEventsPostedMeanwhileFirst)
{
    using Clock = std::chrono::steady_clock;
    HeadlessShell shell;
    struct Timed : Recorder {
        Clock::time_point deadline;
        bool on_time = false;
        void window_event(Shell& shell, const Event& event) override
        {
            // The base handler still logs the event; the time check only adds to it.
            Recorder::window_event(shell, event);
            if (std::holds_alternative<RedrawRequested>(event)) on_time = Clock::now() >= deadline;
        }
    } app;
    shell.run_until_idle(app);

    // A post wakes the wait for a far deadline ...
    app.window->request_redraw_at(Clock::now() + std::chrono::seconds(60));
    std::thread poster([proxy = shell.proxy()] { proxy.send_user_event(); });
    // The redraw is a minute away, so this single iteration can only be filled by the posted user
    // event.
    EXPECT_EQ(shell.run_iterations(app, 1), 1u);
    poster.join();
    EXPECT_EQ(app.log.back(), "user");
    // ... and an earlier deadline replaces it.
    app.deadline = Clock::now() + std::chrono::milliseconds(50);
    app.window->request_redraw_at(app.deadline);
    // The pump waits for a pending timed redraw rather than reporting idle, hence 1 and not 0.
    EXPECT_EQ(shell.run_until_idle(app), 1u);
    EXPECT_TRUE(app.on_time);
    EXPECT_EQ(app.log.back(), "redraw requested");

    app.deadline = Clock::now();
    app.window->request_redraw_at(Clock::now() + std::chrono::seconds(60));
    app.window->request_redraw();  // immediate beats timed
    EXPECT_EQ(shell.run_until_idle(app), 1u);
    EXPECT_EQ(shell.run_until_idle(app), 0u) << "the timed request merged into the immediate one";
}

TEST(ShellHeadless, ProxyPostsFromAnotherThreadAndFailsOnceTheShellIsGone)
{
    EventProxy proxy;
    EXPECT_FALSE(proxy.send_user_event()) << "an unconnected proxy";
    {
        HeadlessShell shell;
        Recorder app;
        shell.run_until_idle(app);
        proxy = shell.proxy();
        std::thread poster([copy = proxy] { EXPECT_TRUE(copy.send_user_event()); });
        // Waiting only reports that a user event has been posted; the pump below is what delivers
        // it to the handler.
        ASSERT_TRUE(shell.wait_for_user_event(std::chrono::seconds(10)));
        poster.join();
        shell.run_until_idle(app);
        EXPECT_EQ(app.log.back(), "user");
        EXPECT_FALSE(shell.wait_for_user_event(std::chrono::milliseconds(1)));
    }
    // This proxy was connected to the shell destroyed at the end of the block, so posting now
    // reports failure.
    EXPECT_FALSE(proxy.send_user_event());
}

TEST(ShellHeadless, WindowIsCreatedAtLogicalSizeTimesScaleAndFollowsScriptedChanges)
{
    HeadlessShell shell;
    shell.set_scale_factor(1.5);
    Recorder app;
    app.attributes.title = "tintwell";
    app.attributes.inner_size = {350, 250};
    app.attributes.visible = false;
    // 16 bytes are 2 × 2 pixels of four channels.
    app.attributes.icon = Icon::from_rgba(std::vector<std::uint8_t>(16, 0xff), 2, 2);
    shell.run_until_idle(app);

    const HeadlessWindow& window = *shell.window();
    // 350 × 1.5 = 525 and 250 × 1.5 = 375.
    EXPECT_EQ(window.inner_size(), (PhysicalSize{525, 375}));
    EXPECT_EQ(window.scale_factor(), 1.5);
    EXPECT_EQ(window.title(), "tintwell");
    EXPECT_FALSE(window.visible());
    ASSERT_TRUE(window.attributes().icon);
    EXPECT_EQ(window.attributes().icon->width, 2u);

    app.window->set_visible(true);
    app.window->set_title("other");
    EXPECT_TRUE(window.visible());
    EXPECT_EQ(window.title(), "other");
    EXPECT_FALSE(shell.create_window({}).ok()) << "one window at a time";

    shell.set_inner_size({700, 500});
    // Changing the scale keeps the physical size at 700 × 500, so no second resize is logged.
    shell.set_scale_factor(2);
    EXPECT_EQ(window.inner_size(), (PhysicalSize{700, 500})) << "changes apply at once";
    shell.run_until_idle(app);
    EXPECT_EQ(app.log, (std::vector<std::string>{"resumed", "scale factor 1.5", "resized 700 500", "scale factor 2"}));
}

TEST(ShellHeadless, KeepsPresentedFramesUpToTheHistoryAndRejectsMalformedOnes)
{
    HeadlessShell shell;
    Recorder app;
    shell.run_until_idle(app);
    shell.set_frame_history(2);
    for (std::uint32_t i = 1; i <= 3; ++i) EXPECT_TRUE(app.window->present(solid(2, 1, 0xff000000u | i)).ok());
    EXPECT_EQ(shell.presented_count(), 3u);
    ASSERT_EQ(shell.frames().size(), 2u);
    // The oldest kept frame is at the front: with room for two, frame 1 was dropped and frames 2
    // and 3 remain.
    EXPECT_EQ(shell.frames().front().at(1, 0), 0xff000002u);
    EXPECT_EQ(shell.frames().back().at(0, 0), 0xff000003u);

    Frame broken = solid(2, 2, 0);
    // Three pixels for a 2 × 2 frame: present refuses it and the count stays at 3.
    broken.pixels.pop_back();
    EXPECT_FALSE(app.window->present(broken).ok());
    EXPECT_EQ(shell.presented_count(), 3u);
    EXPECT_FALSE(app.window->present_waits_for_vsync());
    EXPECT_EQ(app.window->refresh_rate(), std::nullopt);
    shell.set_refresh_rate(144);
    EXPECT_EQ(app.window->refresh_rate(), 144);
}

TEST(ShellHeadless, ClipboardKeepsTextAndCanBeMadeToFail)
{
    HeadlessShell shell;
    EXPECT_EQ(shell.clipboard_text().value(), "") << "empty reads as empty text";
    EXPECT_TRUE(shell.set_clipboard_text("#ff8000 é").ok());
    EXPECT_EQ(shell.clipboard_text().value(), "#ff8000 é");

    shell.set_clipboard_failing(true);
    // The refused write leaves the stored text alone, as the last read shows once failing is
    // switched off.
    EXPECT_FALSE(shell.set_clipboard_text("lost").ok());
    EXPECT_FALSE(shell.clipboard_text().ok());
    shell.set_clipboard_failing(false);
    EXPECT_EQ(shell.clipboard_text().value(), "#ff8000 é");
}
