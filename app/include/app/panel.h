#pragma once
// The panel beside the window: a strip of tabs over the chosen tab's content, in a part of the window that
// exists only while the panel is shown. The window's own part keeps its size and pixels; opening widens the
// window by the panel's width and the panel glides out from behind it, closing glides it back and narrows
// the window again.

#include <cstddef>
#include <string_view>
#include <vector>

#include <ui/gesture.h>

#include "app/app.h"

namespace app {

inline constexpr float panel_width = 300;
// The window's own part as it opens, and the smallest it may be made.
inline constexpr float window_width = 350, window_height = 250;
inline constexpr float panel_slide_ms = 200;

// One tab: its name in settings.json, its title and its content.
struct PanelTab {
    std::string_view name;
    std::string_view title;
    Node (*content)();
};

// The Formats tab's rows: one per shown copy form, its name, its text (also a field that takes any CSS colour
// text) and a copy button, under a line on the colour's gamut.
Node formats_tab();

inline constexpr PanelTab panel_tabs[] = {{"formats", "Formats", formats_tab}};

namespace panel_id {
inline constexpr ui::ViewId tabs = ui::const_hash("app::panel_tabs", 0, 0);            // ^ the tab's index
inline constexpr ui::ViewId fields = ui::const_hash("app::panel_fields", 0, 0);        // ^ the form's index
inline constexpr ui::ViewId copies = ui::const_hash("app::panel_copy_buttons", 0, 0);  // ^ the form's index
}  // namespace panel_id

bool panel_shown(const State& state);

// The window's tree with the panel beside the window's own part `main`, while the panel is shown.
Node with_panel(State& state, Context& context, Node main);

// The panel button and Control+P: opens the panel, or closes it.
void toggle_panel(State& state, Context& context);

// The frame hook's part: the slide's next step, the panel tab read from settings.json.
void panel_frame(State& state, Context& context);

// The indexes into forms::all of the rows the Formats tab shows, in order: settings.json's shown_forms
// (unknown names skipped), else every form.
std::vector<std::size_t> shown_forms(const State& state);

// Copies the text of the `row`th shown form (0-based) and confirms it in its row for a second; nothing when
// there is no such row. Leaves an edit going on alone.
void copy_shown_form(State& state, Context& context, std::size_t row);

// The colour CSS text `text` names, in any space the parser knows, in `mode`; or the parser's message.
platform::Result<ColorValue> typed_color(std::string_view text, const ColorMode& mode);

}  // namespace app
