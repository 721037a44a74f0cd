#pragma once
// The window's buttons and its toggle, on the toolkit's controls, and the ids they take input under (tests
// find the controls by them).

#include <string_view>

#include <ui/gesture.h>

#include "app/app.h"

namespace app {

using Action = void (*)(State&, Context&);

namespace control_id {
inline constexpr ui::ViewId theme = ui::const_hash("app::theme_button", 0, 0);
inline constexpr ui::ViewId mode = ui::const_hash("app::mode_toggle", 0, 0);
inline constexpr ui::ViewId paste = ui::const_hash("app::paste_button", 0, 0);
inline constexpr ui::ViewId copy = ui::const_hash("app::copy_button", 0, 0);
inline constexpr ui::ViewId pick = ui::const_hash("app::pick_button", 0, 0);
inline constexpr ui::ViewId update = ui::const_hash("app::update_button", 0, 0);
inline constexpr ui::ViewId panel = ui::const_hash("app::panel_toggle_button", 0, 0);
}  // namespace control_id

// A 30 × 30 icon button: the theme's control fill, the icon in the theme's contrast colour, lighter while
// hovered and darker while pressed, and a 1-pixel ring in the theme's outline colour around it.
Node app_button(std::string_view icon, Action action, ui::ViewId id, float icon_padding);

// A filled rounded rectangle with a 1-pixel ring just outside its area, so that it shows on any background.
Node ring_around(ui::ViewId id, platform::color::Rgba fill, platform::color::Rgba ring, float corner_rounding);

// The 40 × 20 RGB/OKLCH switch; on is OKLCH.
Node mode_toggle_button();

// The small text button at the top right that shows and drives the update flow.
Node update_button();

// The eyedropper's button at the top left: the pipette in the update button's colours.
Node pick_button();

// Right of the pipette, in its colours: opens and closes the panel beside the window (app/panel.h).
Node panel_button();

}  // namespace app
