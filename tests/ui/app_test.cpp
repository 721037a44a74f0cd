/*
 * Runs whole applications against a headless shell and checks window creation, the order of hooks
 * and drawing, redraws, tasks, closing and animation pacing. Many tests start from journal_app,
 * whose hooks and view append to a Journal kept as the application state. A test pushes events or
 * changes the window, calls run_until_idle to have them handled, then reads the journal, the
 * window and the presented frames. Work done by tasks or timers arrives from outside that loop, so
 * those tests first wait for a user event or poll a flag. The last test needs no shell and covers
 * the conversion of logical keys.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <runtime/runtime.h>
#include <shell/headless_shell.h>
#include <ui/app.h>
#include <ui/window_state.h>

namespace shell = platform::shell;
using namespace std::chrono_literals;

namespace {

// What the hooks and the view saw, frame by frame.
struct Journal {
    // Holds "start", "draw" and "frame" in the order they happened.
    std::vector<std::string> calls;
    // Grows by one per run of the frame hook, while areas grows by one per draw. The two differ in
    // length once a zero-sized window has skipped a draw.
    std::vector<bool> resized;
    std::vector<layout::Area> areas;
};

using Context = ui::AppState<Journal>;

ui::AppBuilder<Journal> journal_app()
{
    auto view = [] {
        return layout::draw<Journal, Context>([](layout::Area area, Journal& journal, Context& context) {
            journal.calls.push_back("draw");
            journal.areas.push_back(area);
            // A red square in the top-left quarter, in physical pixels.
            auto& window = ui::detail::window_state(context);
            // The area is in logical units and the scene in physical pixels, hence the factor. A
            // 100 by 80 area at scale 2 gives a square of 100 by 80 physical pixels.
            double s = window.scale_factor;
            window.scene.fill(platform::render::FillRule::NonZero, {}, {1, 0, 0, 1},
                              platform::render::Path::rect(0, 0, area.width / 2 * s, area.height / 2 * s));
        });
    };
    // Runs after the view has drawn, as the order "draw", "frame" in the tests shows, and samples
    // the resize flag while that frame is still current.
    auto on_frame = [](Journal& journal, Context& context) {
        journal.calls.push_back("frame");
        journal.resized.push_back(ui::detail::window_state(context).resized);
    };
    auto on_start = [](Journal& journal, Context&) { journal.calls.push_back("start"); };
    return ui::AppBuilder<Journal>(Journal{}, view, on_frame, on_start);
}

}  // namespace

// attributes() tells how the window was created and visible() how it is now, so false followed by
// true means it was created hidden and shown later.
TEST(App, CreatesTheWindowHiddenThenShowsItAndDrawsTheFirstFrame)
{
    shell::HeadlessShell headless;
    auto app = journal_app().title("tintwell").inner_size(350, 250).resizable(false).build(headless);
    headless.run_until_idle(*app);

    auto* window = headless.window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->attributes().visible);
    EXPECT_TRUE(window->visible());
    EXPECT_EQ(window->attributes().title, "tintwell");
    EXPECT_EQ(window->attributes().inner_size, (shell::LogicalSize{350, 250}));
    EXPECT_FALSE(window->attributes().resizable);

    ASSERT_EQ(headless.presented_count(), 1u);
    const auto& frame = headless.frames().back();
    // Logical 350 is also 350 physical pixels here, so the scale is 1 and the red square ends at
    // 175 by 125. The first pixel below lies inside it, the second outside.
    ASSERT_EQ(frame.width, 350u);
    EXPECT_EQ(frame.at(10, 10), 0xffff0000u);    // the view's square
    EXPECT_EQ(frame.at(340, 240), 0xff000000u);  // opaque black base
    EXPECT_TRUE(ui::detail::window_state(app->app_state()).scene.empty()) << "the scene is reset after presenting";
}

TEST(App, DefaultsLeaveTheShellTitleAndOpenAt1044By800)
{
    shell::HeadlessShell headless;
    auto app = journal_app().build(headless);
    headless.run_until_idle(*app);
    // Compared with default attributes instead of a literal, so the test holds whatever title the
    // shell chooses.
    EXPECT_EQ(headless.window()->attributes().title, shell::WindowAttributes{}.title);
    EXPECT_EQ(headless.window()->attributes().inner_size, (shell::LogicalSize{1044, 800}));
    EXPECT_TRUE(headless.window()->attributes().resizable);
}

TEST(App, StartHookRunsOnceBeforeTheFirstLayout)
{
    shell::HeadlessShell headless;
    auto app = journal_app().inner_size(100, 80).build(headless);
    headless.run_until_idle(*app);
    // A second frame is needed to show that the start hook does not run again: it adds just "draw"
    // and "frame".
    headless.push_event(shell::RedrawRequested{});
    headless.run_until_idle(*app);
    EXPECT_EQ(app->state().calls, (std::vector<std::string>{"start", "draw", "frame", "draw", "frame"}));
}

TEST(App, ResizeIsFlaggedForExactlyOneFrameAndScaleChangesRedraw)
{
    shell::HeadlessShell headless;
    auto app = journal_app().inner_size(100, 80).build(headless);
    headless.run_until_idle(*app);
    headless.set_inner_size({200, 120});
    headless.run_until_idle(*app);  // Resized itself draws nothing ...
    headless.push_event(shell::RedrawRequested{});
    headless.run_until_idle(*app);  // ... the next frame sees the change
    headless.push_event(shell::RedrawRequested{});
    headless.run_until_idle(*app);
    // One entry per frame: the first frame, the one after the resize, and the one after that, by
    // which time the flag has been cleared.
    EXPECT_EQ(app->state().resized, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(headless.frames().back().width, 200u);

    auto frames = headless.presented_count();
    // No redraw is pushed here, so the extra frame comes from the scale change itself. The window
    // keeps its 200 by 120 physical pixels, which at scale 2 are 100 by 60 logical.
    headless.set_scale_factor(2);
    headless.run_until_idle(*app);
    EXPECT_EQ(headless.presented_count(), frames + 1);
    EXPECT_EQ(app->state().areas.back(), (layout::Area{0, 0, 100, 60})) << "logical = physical / scale";
}

TEST(App, ZeroSizedWindowSkipsDrawingButRunsTheFrameHook)
{
    shell::HeadlessShell headless;
    auto app = journal_app().inner_size(100, 80).build(headless);
    headless.run_until_idle(*app);
    auto presented = headless.presented_count();
    headless.set_inner_size({0, 0});
    headless.push_event(shell::RedrawRequested{});
    headless.run_until_idle(*app);
    EXPECT_EQ(headless.presented_count(), presented);
    EXPECT_EQ(app->state().calls.back(), "frame");
    // The one draw is from the first frame, before the window shrank to nothing.
    EXPECT_EQ(std::count(app->state().calls.begin(), app->state().calls.end(), "draw"), 1);
}

TEST(App, RedrawTriggerFromATaskGivesOneFrame)
{
    shell::HeadlessShell headless;
    auto app = journal_app().inner_size(100, 80).build(headless);
    headless.run_until_idle(*app);
    auto presented = headless.presented_count();

    // The trigger is a parameter, not a capture: a coroutine keeps its parameters in its own
    // frame, while captures stay in the lambda object and could be gone when it resumes.
    auto task = [](ui::RedrawTrigger trigger) -> platform::runtime::Task<void> { co_await trigger.trigger(); };
    auto started = task(app->app_state().redraw_trigger());
    app->app_state().spawn(std::move(started));
    // The trigger reaches the loop as a user event. The wait is bounded, so a lost trigger fails
    // the test instead of hanging it.
    ASSERT_TRUE(headless.wait_for_user_event(10s));
    headless.run_until_idle(*app);
    EXPECT_EQ(headless.presented_count(), presented + 1);
}

TEST(App, TasksOfTheStartHookBeginOnceTheFirstFrameIsPresented)
{
    struct Started {
        // An atomic can be neither copied nor moved, but this state is handed to the builder by
        // value, so the flag sits behind a shared pointer. The task holds its own reference to it.
        std::shared_ptr<std::atomic<bool>> task_ran = std::make_shared<std::atomic<bool>>(false);
        // Empty until the first draw has taken its reading. Later draws see a value and return, so
        // the reading from the first frame is not overwritten.
        std::optional<bool> ran_while_first_frame_was_drawn;
    };
    auto view = [] {
        return layout::draw<Started, ui::AppState<Started>>([](layout::Area, Started& started, auto&) {
            if (started.ran_while_first_frame_was_drawn) return;
            // Time enough for a worker thread to run the task, had it been started by the hook.
            std::this_thread::sleep_for(100ms);
            started.ran_while_first_frame_was_drawn = started.task_ran->load();
        });
    };
    auto on_start = [](Started& started, ui::AppState<Started>& context) {
        auto task = [](std::shared_ptr<std::atomic<bool>> ran) -> platform::runtime::Task<void> {
            ran->store(true);
            co_return;
        };
        auto spawned = task(started.task_ran);
        context.spawn(std::move(spawned));
    };
    shell::HeadlessShell headless;
    auto app = ui::AppBuilder<Started>(
                   Started{}, view, [](Started&, ui::AppState<Started>&) {}, on_start)
                   .inner_size(100, 80)
                   .build(headless);
    headless.run_until_idle(*app);

    ASSERT_EQ(headless.presented_count(), 1u);
    // An empty optional does not equal false, so this also fails if the view never drew.
    EXPECT_EQ(app->state().ran_while_first_frame_was_drawn, false);
    // The task runs on another thread, so the flag is polled, for at least a second before giving
    // up.
    for (int i = 0; i < 1000 && !app->state().task_ran->load(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(app->state().task_ran->load()) << "held tasks start after the first present";
}

TEST(App, CloseRequestedEndsTheLoop)
{
    shell::HeadlessShell headless;
    auto app = journal_app().inner_size(100, 80).build(headless);
    headless.run_until_idle(*app);
    headless.push_event(shell::CloseRequested{});
    // Queued behind the close, so a loop that went on after closing would present a second frame.
    headless.push_event(shell::RedrawRequested{});
    ui::detail::run_event_loop(headless, *app);
    EXPECT_TRUE(headless.exit_requested());
    EXPECT_EQ(headless.presented_count(), 1u) << "nothing is delivered after the loop ended";
}

// A save to a disk that answers waits for it; one that never answers holds closing up a bounded time
// only, and the runtime is not stuck behind it either.
TEST(App, ClosingWaitsForClosingTasksButNotForeverOnAStuckDisk)
{
    auto written = std::make_shared<std::atomic<bool>>(false);
    // Declared outside both blocks so that the stuck write stays blocked until the end of the
    // test, past the closing and destruction of its application. The shared future can be copied
    // into the coroutine and from there into the write.
    auto release = std::make_shared<std::promise<void>>();
    auto stuck = release->get_future().share();
    {
        shell::HeadlessShell headless;
        auto app = journal_app().inner_size(100, 80).build(headless);
        headless.run_until_idle(*app);
        auto slow_write = [](std::shared_ptr<std::atomic<bool>> done) -> platform::runtime::Task<void> {
            auto write = [done] {
                // Long enough that a close which did not wait would find the flag still false, and
                // well below the one-second bound on waiting.
                std::this_thread::sleep_for(300ms);
                done->store(true);
            };
            co_await platform::runtime::blocking(std::move(write));
        };
        auto task = slow_write(written);
        app->app_state().spawn_finished_before_close(std::move(task));
        headless.push_event(shell::CloseRequested{});
        headless.run_until_idle(*app);
        EXPECT_TRUE(headless.exit_requested());
        EXPECT_TRUE(written->load()) << "the write had ended when the close was handled";
    }
    {
        shell::HeadlessShell headless;
        auto app = journal_app().inner_size(100, 80).build(headless);
        headless.run_until_idle(*app);
        auto stuck_write = [](std::shared_future<void> answer) -> platform::runtime::Task<void> {
            auto write = [answer] { answer.wait(); };
            co_await platform::runtime::blocking(std::move(write));
        };
        auto task = stuck_write(stuck);
        app->app_state().spawn_finished_before_close(std::move(task));
        // The clock runs from before the close until after the application is destroyed, so it
        // covers both the wait for the task and the stopping of the runtime.
        const auto closing = std::chrono::steady_clock::now();
        headless.push_event(shell::CloseRequested{});
        headless.run_until_idle(*app);
        app.reset();  // the runtime stops
        const auto took = std::chrono::steady_clock::now() - closing;
        EXPECT_TRUE(headless.exit_requested());
        // A hang shows as far more; the bound itself is one second.
        EXPECT_LT(took, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
    release->set_value();  // the disk answers at last; its thread ends
}

// AnimatingApp is constructed directly, without the builder that sets the size in the other tests,
// so its settings are made here.
ui::AppSettings settings()
{
    ui::AppSettings settings;
    settings.inner_size = std::pair{100u, 80u};
    return settings;
}

// Something that animates for a given number of frames.
class AnimatingApp final : public ui::App<Journal> {
public:
    // The test just counts and times the frames, so no callbacks are passed and the journal stays
    // empty.
    AnimatingApp(int frames, platform::shell::EventProxy proxy)
        : ui::App<Journal>(Journal{}, nullptr, nullptr, nullptr, settings(), std::move(proxy)), remaining_(frames)
    {
    }

protected:
    // The value is tested before it is decremented: starting from 3 the answers are true, true,
    // true, then false from there on. The first frame and three animated ones make the four the
    // test waits for.
    bool animation_in_progress() override { return remaining_-- > 0; }

private:
    int remaining_;
};

TEST(App, AnimationFramesArePacedToTheRefreshRateWithoutVsync)
{
    shell::HeadlessShell headless;  // presents at once, like a software presenter
    // 50 Hz makes a frame interval of 20 ms, so four frames have three intervals between them and
    // take at least 60 ms.
    headless.set_refresh_rate(50);
    AnimatingApp app(3, headless.proxy());
    auto start = std::chrono::steady_clock::now();
    headless.run_until_idle(app);
    EXPECT_EQ(headless.presented_count(), 1u) << "the next frame is not requested at once";

    while (headless.presented_count() < 4) {
        ASSERT_TRUE(headless.wait_for_user_event(10s));
        headless.run_until_idle(app);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * 20ms);
    // 200 ms is ten frame intervals, ample time for a surplus frame request to show up.
    EXPECT_FALSE(headless.wait_for_user_event(200ms)) << "no frame once the animation is over";
}

TEST(App, BadIconBytesAreFatal)
{
    // The threadsafe style runs the test binary afresh for the child process instead of relying on
    // a bare fork, which is fragile once the process has had other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::uint8_t garbage[] = {1, 2, 3, 4};
    // The statement runs in a child process, so its end does not stop the tests. The text is
    // matched against what the child wrote to stderr.
    EXPECT_DEATH(journal_app().icon(garbage), "Invalid icon bytes");
}

TEST(Key, FromLogicalKey)
{
    using shell::LogicalKey;
    EXPECT_EQ(ui::Key::from(LogicalKey::named("Enter")), (ui::Key{ui::Key::Kind::Named, "Enter"}));
    EXPECT_EQ(ui::Key::from(LogicalKey::character("é")), (ui::Key{ui::Key::Kind::Character, "é"}));
    EXPECT_EQ(ui::Key::from(LogicalKey{LogicalKey::Kind::Unidentified, ""}), std::nullopt);
    // A dead key gives no Key although it carries text: the kind decides, not whether the text is
    // empty.
    EXPECT_EQ(ui::Key::from(LogicalKey{LogicalKey::Kind::Dead, "\xcc\x81"}), std::nullopt);
}
