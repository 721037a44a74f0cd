#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include <spdlog/cfg/env.h>
#include <spdlog/spdlog.h>

#include <exe/executable.h>

#include "app/app.h"
#include "app/command_line.h"
#include "app/view.h"

#ifdef TINTWELL_TEST_VERSION_SERVER_URL
#include <cstdlib>
#include <memory>

#include <http/client.h>
#include <update/auto_update.h>
#endif

extern const unsigned char tintwell_icon[];
extern const std::size_t tintwell_icon_size;

#ifdef _WIN32
void attach_parent_console();  // windows/console.cpp
#endif

int main(int argc, char** argv)
{
#ifdef _WIN32
    attach_parent_console();  // where the command line's results go
#endif
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (const auto status = app::run_command_line(arguments, stdout, stderr)) return static_cast<int>(*status);

    app::State state;  // its shared slots start empty, the update status idle
    // Found now: once an update has replaced the file, the system names the deleted old one.
    if (auto path = platform::exe::executable_path()) state.executable = *path;
#ifdef TINTWELL_TEST_VERSION_SERVER_URL
    // The build that whole-program tests run: its update checks stay on this machine.
    // A test that serves updates names its local server and the CA it made; verification stays on.
    auto settings = std::make_shared<update::UpdaterSettings>();
    const char* url = std::getenv("TINTWELL_TEST_VERSION_SERVER");
    settings->base_url = url && *url ? url : TINTWELL_TEST_VERSION_SERVER_URL;
    if (const char* ca = std::getenv("TINTWELL_TEST_CA_FILE"); ca && *ca) {
        platform::http::Settings http;
        http.ca_file = ca;
        settings->http = std::make_shared<const platform::http::Client>(http);
    }
    state.updater_settings = std::move(settings);
#endif

    spdlog::cfg::load_env_levels();  // SPDLOG_LEVEL

    ui::AppBuilder<app::State>(std::move(state), app::view, app::on_frame, app::on_start)
        .title("tintwell")
        .inner_size(350, 250)
        .min_inner_size(350, 250)  // the smallest size the window's layout is made for
        .on_close(app::on_close)
        .icon(std::span(tintwell_icon, tintwell_icon_size))
        .start();
    return 0;
}
