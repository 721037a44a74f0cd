#pragma once
// The window's pictures: single-colour line drawings in black, recoloured by the views that show them.

#include <string_view>

namespace app::icons {

extern const std::string_view moon;
extern const std::string_view sun;
extern const std::string_view clipboard;
// Two overlapping rounded squares: the one in front, and what shows of the one behind it.
extern const std::string_view copy;
// An eyedropper leaning left: its bulb at the top right, the collar across it, the tube down to the tip.
extern const std::string_view pipette;
// A window with a pane at its right: the panel beside the window.
extern const std::string_view panel;

}  // namespace app::icons
