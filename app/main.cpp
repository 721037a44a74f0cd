#include <cstddef>
#include <span>

#include <spdlog/cfg/env.h>
#include <spdlog/spdlog.h>

#include <exe/executable.h>

#include "app/app.h"

extern const unsigned char tintwell_icon[];
extern const std::size_t tintwell_icon_size;

#ifdef _WIN32
void attach_parent_console();  // windows/console.cpp
#endif

int main()
{
#ifdef _WIN32
    attach_parent_console();
#endif
    app::State state;  // its shared slots start empty, the update status idle
    // Found now: once an update has replaced the file, the system names the deleted old one.
    if (auto path = platform::exe::executable_path()) state.executable = *path;
    state.sync_component_fields();
    state.update_text();

    spdlog::cfg::load_env_levels();  // SPDLOG_LEVEL

    ui::AppBuilder<app::State>(std::move(state), app::view, app::on_frame, app::on_start)
        .title("tintwell")
        .inner_size(350, 250)
        .icon(std::span(tintwell_icon, tintwell_icon_size))
        .start();
    return 0;
}
