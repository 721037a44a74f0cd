#pragma once
// The application on the toolkit: its hooks and the background work of keeping state.json.

#include <runtime/async_mutex.h>
#include <ui/app.h>

#include "app/saved_state.h"
#include "app/state.h"

namespace app {

using Context = ui::AppState<State>;
using Node = layout::Node<State, Context>;

// Start hook: spawns the tasks that load state.json and settings.json, and the periodic update check.
void on_start(State& state, Context& context);

// Frame hook: applies a loaded saved state once it is waiting in `loaded_state`, moves the panel's slide on,
// and saves a state that a
// finished change left due for saving (once a frame, however many changes the frame's input made).
void on_frame(State& state, Context& context);

// Close hook: the save a change made just before the window closed, so that closing never loses it.
void on_close(State& state, Context& context);

// Copies the text and theme and spawns a task that writes them to state.json on the blocking pool,
// then asks for a frame. Returns at once.
void save_state(const State& state, Context& context);

// Reads state.json on the blocking pool, leaves a valid record in `slot`, and asks for a frame
// whatever happened.
platform::runtime::Task<void> load_saved_state(platform::runtime::Slot<std::optional<SavedState>> slot,
                                               ui::RedrawTrigger redraw);

// Reads settings.json on the blocking pool (a bad file set aside), leaves what it gives in `slot`, and asks
// for a frame.
platform::runtime::Task<void> load_settings(platform::runtime::Slot<std::optional<LoadedSettings>> slot,
                                            ui::RedrawTrigger redraw);

}  // namespace app
