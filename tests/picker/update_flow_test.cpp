// The update button against a local HTTPS version server: a click walks the button through checking,
// downloading and installing to "restart and install", and the next click starts the new build.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <app/controls.h>
#include <app/sliders.h>
#include <app/view.h>
#include <update/auto_update.h>

#include "harness.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Harness = ui_test::Harness<app::State>;
using namespace std::chrono_literals;

const std::string platform_name = update::AutoUpdater::get_platform_string();

std::string listing(const std::string& digest)
{
    return R"({"versions":[{"app_name":"tintwell","version":"0.5.3","timestamp":"2026-12-01T10:00:00Z","platforms":[")" +
           platform_name + R"("],"sha256s":{")" + platform_name + R"(":")" + digest + R"("}}]})";
}

// The new build: a script that leaves a mark where the test can see it.
constexpr const char* new_build = "#!/bin/sh\necho \"restarted into 0.5.3\" >\"$TINTWELL_TEST_RESTART_MARK\"\n";

class UpdateButtonFlow : public testing::Test {
protected:
    void SetUp() override
    {
        installed_ = scratch_.path() / "installed" / "tintwell";
        fs::create_directories(installed_.parent_path());
        test::write_file(installed_, "#!/bin/sh\necho old build\n");
        fs::permissions(installed_, fs::perms::owner_all);
        const fs::path script = scratch_.path() / "new-tintwell";
        test::write_file(script, new_build);
        const fs::path archive = scratch_.path() / "update.zip";
        test::make_zip(archive, {"deflate:tintwell:" + script.string()});
        server_.set_routes({{"/tintwell/versions", {200, listing(test::sha256_hex_of_file(archive))}},
                            {"/tintwell/download/" + platform_name + "/0.5.3", [&] {
                                 test::Route route;
                                 route.body_file = archive;
                                 return route;
                             }()}});
        // The dying run below is this test started anew: it inherits the mark's place from the first run.
        if (const char* inherited = std::getenv("TINTWELL_TEST_RESTART_MARK"))
            mark_ = inherited;
        else
            mark_ = scratch_.path() / "restarted";
        ::setenv("TINTWELL_TEST_RESTART_MARK", mark_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (scratch_.path() / "config").c_str(), 1);
    }

    std::unique_ptr<Harness> open()
    {
        app::State state;
        auto settings = std::make_shared<update::UpdaterSettings>();
        settings->base_url = server_.url();
        settings->http = server_.client();
        settings->current_version = {0, 5, 2, {}, {}};  // older than the listed 0.5.3, whatever this build's is
        settings->executable_path = installed_;
        state.updater_settings = settings;
        state.executable = installed_;
        auto h = std::make_unique<Harness>(
            std::move(state), app::main_view,
            Harness::Options{.width = 350, .height = 250, .scale = 1, .configure = {}, .on_frame = app::on_frame});
        h->frame(0);
        return h;
    }
    void click_update_button(Harness& h)
    {
        const auto button = h.control_area(ui_test::Control::button, app::control_id::update);
        ASSERT_TRUE(button);
        h.click_at(button->x + button->width / 2, button->y + button->height / 2);
    }

    test::Scratch scratch_;
    test::TestServer server_;
    fs::path installed_, mark_;
};

TEST_F(UpdateButtonFlow, ChecksDownloadsInstallsThenRestartsIntoTheNewBuild)
{
    const auto previous = spdlog::default_logger();
    auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    auto logger = std::make_shared<spdlog::logger>("test", log);
    logger->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger);

    auto h = open();
    click_update_button(*h);
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         h->state().update_status.lock_blocking()->kind != update::UpdateStatus::Kind::Installed;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no install within 30 s";
        std::this_thread::sleep_for(10ms);
    }
    const std::vector<std::string> expected = {"update status: checking for updates...",
                                               "update status: downloading...", "update status: installing...",
                                               "update status: restart and install"};
    std::vector<std::string> seen;
    for (const auto& line : log->last_raw())
        if (std::string_view(line.payload.data(), line.payload.size()).starts_with("update status:"))
            seen.emplace_back(line.payload.begin(), line.payload.end());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(test::read_file(installed_), new_build);

    // The button now offers the restart; it shows on the next frame.
    h->frame(1000);
    bool offered = false;
    for (const auto& command : h->scene().commands())
        if (auto* run = std::get_if<platform::render::GlyphRunCommand>(&command)) offered |= run->size == 13;
    EXPECT_TRUE(offered);

    // A click starts the installed file and ends this process with status 0. The flow runs on the runtime's
    // threads, so the dying process must be a whole new run of this test, not a fork of this thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            click_update_button(*h);
            std::this_thread::sleep_for(10s);  // the flow ends the process long before
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "");
    for (int i = 0; i < 500 && !fs::exists(mark_); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(test::read_file(mark_), "restarted into 0.5.3\n");
    spdlog::set_default_logger(previous);
    ::unsetenv("TINTWELL_TEST_RESTART_MARK");
}

}  // namespace
