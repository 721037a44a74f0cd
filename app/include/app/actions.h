#pragma once
// What the window's buttons and toggle do.

#include <optional>
#include <string>

#include "app/app.h"
#include "app/update_flow.h"

namespace app {

using ErrorSlot = platform::runtime::Slot<std::optional<std::string>>;

// Theme button: flips the theme.
void toggle_theme(State& state, Context& context);
// RGB/OKLCH toggle: the mode switch to the toggle's new position (on is OKLCH).
void switch_mode(State& state, Context& context, bool on);
// Copy button: the colour text to the clipboard; a failure is only reported on standard error.
void copy_color(State& state, Context& context);
// Paste button: the clipboard's colour, or its error shown for 2 seconds; in every case the texts are
// rewritten and the state is due for saving.
void paste_color(State& state, Context& context);
// Shows `message` on the swatch for 2 seconds (a failed paste's or pick's).
void show_error(State& state, Context& context, std::string message);
// Empties `slot` 2 seconds on, then asks for a frame.
platform::runtime::Task<void> delay_clear_error(ErrorSlot slot, ui::RedrawTrigger redraw);
// Update button: starts the click flow on the runtime.
void click_update_button(State& state, Context& context);
UpdateRun update_run(const State& state, const Context& context);

}  // namespace app
