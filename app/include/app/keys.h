#pragma once
// The window's keys. Outside a field being edited: Control+C copies and Control+V pastes as the buttons do,
// Control+Z undoes, Control+Shift+Z and Control+Y redo, Control+Shift+C picks a colour from the screen, Tab
// and Shift+Tab start editing the first or last component field. Anywhere, an edit going on included: Control+P
// opens or closes the panel, Control+1 … Control+9 copy the first nine forms the panel lists. In a field being edited:
// ArrowUp and ArrowDown step its value (Shift: tenfold), Tab and Shift+Tab end the edit and move to the next or
// previous field, and undo and redo end the edit first; every other key is the field's.

#include <ui/window_event.h>

#include "app/app.h"

namespace app {

// The key handler of the window's background, which is drawn first, so it sees each key before the fields
// do; the keys it acts on are taken (ui::AppState::key_taken) and the fields leave them alone.
void key_pressed(State& state, Context& context, const ui::Key& key);

}  // namespace app
