#include <cstdio>

#include <runtime/runtime.h>
#include <spdlog/spdlog.h>

#include "app/actions.h"
#include "app/clipboard_text.h"

namespace app {

namespace runtime = platform::runtime;

void toggle_theme(State& state, AppState& app)
{
    state.dark_mode = !state.dark_mode;
    state.theme_changed_by_user = true;
    save_state(state, app);
}

void switch_mode(State& state, AppState& app, bool oklch)
{
    state.color_changed_by_user = true;
    if (state.set_oklch_mode(oklch)) save_state(state, app);
}

void copy_color(State& state, AppState& app)
{
    const std::string text = state.text;
    if (auto copied = app.set_clipboard_text(text); !copied.ok()) {
        std::fprintf(stderr, "Failed to copy to clipboard: %s\n", copied.error().message.c_str());
        std::fflush(stderr);
    }
}

runtime::Task<void> delay_clear_error(ErrorSlot slot, ui::RedrawTrigger redraw)
{
    co_await runtime::sleep(std::chrono::seconds(2));
    auto held = co_await slot.lock();
    held->reset();
    co_await redraw.trigger();
}

void show_error(State& state, AppState& app, std::string message)
{
    // A slot of its own, so that this message's timer never clears a newer one.
    state.error = ErrorSlot(std::optional<std::string>(std::move(message)));
    app.spawn(delay_clear_error(state.error, app.redraw_trigger()));
}

void paste_color(State& state, AppState& app)
{
    std::optional<std::string> clipboard;
    if (auto text = app.clipboard_text()) clipboard = std::move(text).value();
    auto message = take_pasted_text(state, clipboard);
    if (!message && clipboard && !clipboard->empty()) state.color_changed_by_user = true;  // a colour was taken
    if (message) show_error(state, app, std::move(*message));
    // Saved whatever happened, the colour taken or kept.
    if (state.set_color(state.color, Clamp::No, ColorChange::Done)) save_state(state, app);
}

void click_update_button(State& state, AppState& app) { app.spawn(update_button_clicked(update_run(state, app))); }

UpdateRun update_run(const State& state, const AppState& app)
{
    return UpdateRun{state.update_status, app.redraw_trigger(), state.executable, state.updater_settings};
}

}  // namespace app
