// The application's hooks and tasks on the real runner, headless: loading at start, applying in the
// frame hook, saving from the UI thread.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <app/app.h>
#include <app/view.h>
#include <fs/config_dir.h>
#include <shell/headless_shell.h>

namespace fs = std::filesystem;
namespace shell = platform::shell;
using namespace std::chrono_literals;

namespace {

class AppWiring : public testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("tintwell-wiring-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override
    {
        fs::remove_all(root_);
#ifdef _WIN32
        fs::remove_all(state_file().parent_path());
#endif
    }

#ifdef _WIN32
    // Windows keeps state.json in the roaming application data folder, which no variable moves (the test
    // run's own Wine prefix holds it).
    fs::path state_file() const { return *platform::fs::config_dir("com", "zel", "tintwell") / "state.json"; }
#else
    fs::path state_file() const { return root_ / "tintwell" / "state.json"; }
#endif

    std::unique_ptr<ui::App<app::State>> start(shell::HeadlessShell& headless)
    {
        app::State state;
        auto built = ui::AppBuilder<app::State>(std::move(state), app::view, app::on_frame, app::on_start)
                         .inner_size(350, 250)
                         .build(headless);
        headless.run_until_idle(*built);
        return built;
    }

    // Runs the loop until `frames` frames have been presented in all (background tasks' requests may
    // arrive before or after a given run).
    static void run_until_presented(shell::HeadlessShell& headless, ui::App<app::State>& app, std::size_t frames)
    {
        for (auto deadline = std::chrono::steady_clock::now() + 10s; headless.presented_count() < frames;) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "only " << headless.presented_count() << " frames";
            headless.wait_for_user_event(20ms);
            headless.run_until_idle(app);
        }
    }

    // Runs the loop until `done()` holds; for outcomes whose frame count depends on when a task finishes.
    template <class Done>
    static void run_until(shell::HeadlessShell& headless, ui::App<app::State>& app, Done done, const char* what)
    {
        for (auto deadline = std::chrono::steady_clock::now() + 10s; !done();) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out waiting until " << what;
            headless.wait_for_user_event(20ms);
            headless.run_until_idle(app);
        }
    }

    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    fs::path root_;
};

}  // namespace

TEST_F(AppWiring, SavedStateIsLoadedAtStartAndAppliedOnce)
{
    fs::create_directories(state_file().parent_path());
    std::ofstream(state_file()) << R"({"dark_mode": false, "text": "ff8800", "extra": 1})";

    shell::HeadlessShell headless;
    auto app = start(headless);
    // The record may arrive before or after the first frame's hook, so the frame count varies; the
    // presented picture does not.
    run_until(
        headless, *app, [&] { return !headless.frames().empty() && headless.frames().back().at(5, 5) == 0xffffffffu; },
        "the light background shows");

    EXPECT_EQ(app->state().text(), "#ff8800");
    EXPECT_FALSE(app->state().color().in(app::modes::oklch));
    EXPECT_FALSE(app->state().dark_mode);
    EXPECT_FALSE(app->state().loaded_state.lock_blocking()->has_value()) << "the slot is emptied once applied";
    EXPECT_EQ(headless.frames().back().at(5, 5), 0xffffffffu) << "the light background shows";
}

TEST_F(AppWiring, MissingOrBrokenFileKeepsTheDefaults)
{
    for (const char* content : {"", "{\"text\": \"#ff8800\", \"text\": \"#000000\"}", "not json"}) {
        fs::remove_all(state_file().parent_path());
        if (*content) {
            fs::create_directories(state_file().parent_path());
            std::ofstream(state_file()) << content;
        }
        shell::HeadlessShell headless;
        auto app = start(headless);
        run_until_presented(headless, *app, 2);
        EXPECT_EQ(app->state().text(), "oklch(1.00 0.00 0)") << content;
        EXPECT_TRUE(app->state().dark_mode) << content;
        EXPECT_EQ(headless.frames().back().at(5, 5), 0xff000000u) << content;
    }
}

TEST_F(AppWiring, SaveWritesTheCurrentStateAndAsksForAFrame)
{
    shell::HeadlessShell headless;
    auto app = start(headless);
    run_until_presented(headless, *app, 2);  // the load task's frame

    app->state().dark_mode = false;
    const std::size_t before = headless.presented_count();
    app::save_state(app->state(), app->app_state());
    // Other tasks (the start-up update check) ask for frames too: wait for the record, then for a frame.
    const std::string expected = "{\n  \"text\": \"oklch(1.00 0.00 0)\",\n  \"dark_mode\": false\n}";
    run_until(
        headless, *app, [&] { return read(state_file()) == expected; }, "the record is written");
    run_until_presented(headless, *app, before + 1);
}

TEST_F(AppWiring, WithoutAConfigDirectorySavesOnlyAskForAFrame)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows always has a roaming application data folder";
#endif
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    shell::HeadlessShell headless;
    auto app = start(headless);
    run_until_presented(headless, *app, 2);

    app::save_state(app->state(), app->app_state());
    run_until_presented(headless, *app, 3);
    EXPECT_TRUE(fs::is_empty(root_));
}
