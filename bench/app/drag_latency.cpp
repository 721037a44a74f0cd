// Drag latency of the picker: for each pointer move of a drag on the lightness strip, the time from the
// event's arrival to the presented frame that shows the new colour (the handler, the tree's rebuild,
// layout, drawing, rasterising at scale 1 and presenting), and the CPU time each such frame costs.
// Runs the real window tree and runner on the headless shell, so the X server's share is not included.
//
//   app_bench [moves]    prints median, 90th and 99th percentile in milliseconds

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <app/controls.h>
#include <app/sliders.h>
#include <app/view.h>
#include <shell/headless_shell.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace shell = platform::shell;

// CPU time of this (the event-loop) thread, to the nanosecond.
double cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

}  // namespace

int main(int argc, char** argv)
{
    const int moves = argc > 1 ? std::atoi(argv[1]) : 200;
    // "panel": the same drag with the panel open beside the window, its rows following the colour.
    const bool panel = argc > 2 && std::string_view(argv[2]) == "panel";
    app::State state;
    if (panel) state.panel.phase = app::PanelPhase::Open;
    state.change(app::ColorValue::oklch(0.2f, 0.1f, 250), app::ColorChange::Load);
    shell::HeadlessShell headless;
    auto app = ui::AppBuilder<app::State>(std::move(state), app::view, app::on_frame, nullptr)
                   .inner_size(panel ? 650 : 350, 250)
                   .build(headless);
    headless.run_until_idle(*app);

    // Press on the lightness strip, then move right one pixel per event.
    headless.push_event(shell::CursorMoved{{99, 225}});
    headless.push_event(shell::MouseInput{shell::ElementState::Pressed, {shell::MouseButton::Kind::Left, 0}});
    headless.run_until_idle(*app);

    std::vector<double> latency, cpu;
    for (int i = 1; i <= moves; ++i) {
        const std::size_t frames_before = headless.presented_count();
        const double cpu_before = cpu_ms();
        const auto arrived = Clock::now();
        headless.push_event(shell::CursorMoved{{99.0 + i, 225}});
        // Deliver until the frame that follows the move has been presented.
        while (headless.presented_count() == frames_before) headless.run_until_idle(*app);
        latency.push_back(std::chrono::duration<double, std::milli>(Clock::now() - arrived).count());
        cpu.push_back(cpu_ms() - cpu_before);
        headless.clear_frames();
    }
    headless.push_event(shell::MouseInput{shell::ElementState::Released, {shell::MouseButton::Kind::Left, 0}});
    headless.run_until_idle(*app);

    std::printf("drag of %d moves, %s at scale 1 (%s)\n", moves, panel ? "650 x 250, panel open" : "350 x 250",
                app->state().text().c_str());
    std::printf("latency ms: median %.3f  p90 %.3f  p99 %.3f  max %.3f\n", percentile(latency, 0.5),
                percentile(latency, 0.9), percentile(latency, 0.99), percentile(latency, 1.0));
    std::printf("cpu ms per drag frame: median %.3f  p99 %.3f\n", percentile(cpu, 0.5), percentile(cpu, 0.99));
    return 0;
}
