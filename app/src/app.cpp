#include <utility>

#include <spdlog/spdlog.h>

#include "app/app.h"

#include "app/actions.h"
#include "app/panel.h"

namespace app {

namespace runtime = platform::runtime;

runtime::Task<void> load_saved_state(runtime::Slot<std::optional<SavedState>> slot, ui::RedrawTrigger redraw)
{
    if (auto path = get_config_path()) {
        auto read = [path = std::move(*path)] { return read_saved_state(path); };
        auto saved = co_await runtime::blocking(std::move(read));
        if (saved) {
            auto held = co_await slot.lock();
            *held = std::move(*saved);
        }
    }
    co_await redraw.trigger();
}

runtime::Task<void> load_settings(runtime::Slot<std::optional<LoadedSettings>> slot, ui::RedrawTrigger redraw)
{
    if (auto path = settings_path()) {
        auto read = [path = std::move(*path)] { return read_settings(path); };
        auto loaded = co_await runtime::blocking(std::move(read));
        auto held = co_await slot.lock();
        *held = std::move(loaded);
    }
    co_await redraw.trigger();
}

void on_start(State& state, Context& context)
{
    auto task = load_saved_state(state.loaded_state, context.redraw_trigger());
    context.spawn(std::move(task));
    auto settings = load_settings(state.loaded_settings, context.redraw_trigger());
    context.spawn(std::move(settings));
    context.spawn(periodic_update_check(update_run(state, context)));
}

namespace {

void apply_loaded_state(State& state, Context& context)
{
    std::optional<SavedState> saved;
    {
        auto held = state.loaded_state.lock_blocking();
        if (!*held) return;
        saved = **held;
    }
    apply_saved_state(state, *saved);
    state.loaded_state.lock_blocking()->reset();
    spdlog::debug("applied saved state: {} ({} theme)", state.text(), state.dark_mode ? "dark" : "light");
    // This frame was drawn with the defaults before the record arrived: the next one shows the saved colour
    // and theme at once rather than gliding to them from the defaults.
    context.settle();
}

void save_if_due(State& state, Context& context)
{
    if (state.take_save_due()) save_state(state, context);
}

}  // namespace

void on_frame(State& state, Context& context)
{
    apply_loaded_state(state, context);
    panel_frame(state, context);
    save_if_due(state, context);
}

void on_close(State& state, Context& context) { save_if_due(state, context); }

namespace {

runtime::Task<void> save_task(SaveRequest request, ui::RedrawTrigger redraw)
{
    // Errors are ignored: the next save tries again.
    auto write = [request = std::move(request)] { return write_saved_state(request); };
    co_await runtime::blocking(std::move(write));
    co_await redraw.trigger();
}

}  // namespace

void save_state(const State& state, Context& context)
{
    // Numbered here, on the UI thread, so that a slower earlier write never replaces a later one.
    auto task = save_task(make_save_request(state), context.redraw_trigger());
    context.spawn_finished_before_close(std::move(task));  // closing the window must not lose it
}

}  // namespace app
