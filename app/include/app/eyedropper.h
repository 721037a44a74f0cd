#pragma once
// The eyedropper: picks the current colour from anywhere on the screen. The picker exists only while a pick
// runs; a thread of its waker sleeps on the picker's input and asks for a frame when there is some, and each
// frame then polls the picker on the event-loop thread. Nothing wakes while no pick runs.
//
// While the pointer moves the swatch, the text and the fields preview the colour under it (nothing saved, no
// undo step); a click makes it the colour in the current mode (saved, one undo step); Escape or a right
// click, or a picker that fails, restores the colour from before the pick.

#include <optional>
#include <string>
#include <vector>

#include <screen_pick/screen_pick.h>

#include "app/app.h"

namespace app {

// The pick button's action and Control+Shift+C: opens and starts the picker, or shows why not for 2 seconds.
void start_pick(State& state, Context& context);
// Handles what the picker has to say and waits for more while the pick goes on; at the start of every frame.
void poll_pick(State& state, Context& context);
// Ends a pick that runs and restores the colour from before it.
void cancel_pick(State& state, Context& context);
bool picking(const State& state);

// What the picker's events do to the state; the pick has ended when this returns false.
bool apply_pick_events(State& state, Context& context, std::vector<platform::screen_pick::Event> events);

// The pixels around the pointer while a pick runs (for the magnifier), or nothing.
const platform::screen_pick::Magnifier* pick_magnifier(const State& state);

}  // namespace app
