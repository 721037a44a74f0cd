#pragma once
// The application on the toolkit: its hooks, background tasks and view.

#include <runtime/async_mutex.h>
#include <ui/app.h>

#include "app/saved_state_record.h"
#include "app/state.h"

namespace app {

using AppState = ui::AppState<State>;
using Node = layout::Node<State, AppState>;

// Start hook: spawns the task that loads state.json.
void on_start(State& state, AppState& app_state);

// Frame hook: applies a loaded saved state once it is waiting in `loaded_state`.
void on_frame(State& state, AppState& app_state);

// Copies the text and theme and spawns a task that writes them to state.json on the blocking pool,
// then asks for a frame. Returns at once.
void save_state(const State& state, AppState& app_state);

// Reads state.json on the blocking pool, leaves a valid record in `slot`, and asks for a frame
// whatever happened.
platform::runtime::Task<void> load_saved_state(platform::runtime::Slot<std::optional<SavedState>> slot,
                                               ui::RedrawTrigger redraw);

// The window: a Dynamic node whose builder is main_view (app/view.h).
Node view();

}  // namespace app
