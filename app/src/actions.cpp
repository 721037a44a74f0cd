/*
 * Carries out what the window's controls ask for: theme, mode, copy, paste and the update button.
 * Each handler finishes at once on the State; what has to wait, such as clearing an error or an
 * update run, is spawned as a task. Those tasks get slots and a redraw trigger instead of the
 * State itself.
 */
#include <cstdio>

#include <runtime/runtime.h>
#include <spdlog/spdlog.h>

#include "app/actions.h"
#include "app/clipboard_text.h"

namespace app {

namespace runtime = platform::runtime;

void toggle_theme(State& state, Context&) { state.flip_theme(); }

void switch_mode(State& state, Context&, bool on)
{
    state.change(in_mode(state.color(), on ? modes::oklch : modes::rgb), ColorChange::Mode);
}

void copy_color(State& state, Context& context)
{
    const std::string text = state.text();
    if (auto copied = context.set_clipboard_text(text); !copied.ok()) {
        std::fprintf(stderr, "Failed to copy to clipboard: %s\n", copied.error().message.c_str());
        std::fflush(stderr);
    }
}

// The slot is emptied before the redraw is asked for, so that a frame follows the change and the
// message leaves the window without further input.
runtime::Task<void> delay_clear_error(ErrorSlot slot, ui::RedrawTrigger redraw)
{
    co_await runtime::sleep(std::chrono::seconds(2));
    auto held = co_await slot.lock();
    held->reset();
    co_await redraw.trigger();
}

void show_error(State& state, Context& context, std::string message)
{
    // A slot of its own, so that this message's timer never clears a newer one.
    state.error = ErrorSlot(std::optional<std::string>(std::move(message)));
    context.spawn(delay_clear_error(state.error, context.redraw_trigger()));
}

// Without clipboard text the colour is kept and no error shown. Text that parses replaces the
// colour and brings the mode of its own colour space; text that does not shows the parser's
// message and keeps the colour.
void paste_color(State& state, Context& context)
{
    std::optional<std::string> clipboard;
    if (auto text = context.clipboard_text()) clipboard = std::move(text).value();
    const auto pasted = pasted_color(clipboard);
    if (pasted && pasted->ok()) return state.change(pasted->value(), ColorChange::Paste);
    if (pasted) show_error(state, context, pasted->error().message);
    state.change(state.color(), ColorChange::Kept);
}

void click_update_button(State& state, Context& context)
{
    context.spawn(update_button_clicked(update_run(state, context)));
}

UpdateRun update_run(const State& state, const Context& context)
{
    return UpdateRun{state.update_status, context.redraw_trigger(), state.executable, state.updater_settings};
}

}  // namespace app
