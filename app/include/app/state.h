#pragma once
// The application's one state record and the operations that keep its colour and text consistent.
// Everything here runs on the UI thread.

#include <color/convert.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <runtime/async_mutex.h>
#include <ui/binding.h>
#include <ui/control_states.h>
#include <update/status.h>

#include "app/color_modes.h"
#include "app/formats.h"
#include "app/saved_state.h"
#include "app/settings.h"
#include "app/theme.h"

namespace update {
struct UpdaterSettings;
}

namespace app {

struct PickSession;  // a screen pick that runs (app/eyedropper.h)

// What a colour change is; the door (State::change) decides from it what else happens.
enum class ColorChange : std::uint8_t {
    // Steps of a gesture still going on: shown at once, nothing saved, no undo step.
    Dragging,    // a strip pressed or moved
    Typing,      // a valid value typed into a field: the swatch follows, the texts wait for the edit's end
    Stepping,    // ArrowUp or ArrowDown in a field being edited: clamped, the texts follow
    Previewing,  // the screen under the pipette, or the colour from before a pick put back
    // Finished changes: due for saving, and one undo step when the colour differs from where the last
    // finished change left it.
    Drag,   // a strip released
    Edit,   // a field's edit ended: clamped
    Paste,  // a colour taken from the clipboard
    Kept,   // a paste that took nothing: the texts rewritten and saved all the same
    Pick,   // a colour taken from the screen
    Mode,   // the mode switch
    Undo,   // an undo or a redo
    // The saved state read at start-up: shown, not saved again, not the user's; the history starts from it.
    Load,
};

// The panel beside the window (app/panel.h): where its slide stands.
enum class PanelPhase : std::uint8_t {
    Closed,   // the window as it opens, nothing beside it
    Opening,  // the window has widened; this frame lays the panel out behind the window's own part
    Open,     // laid out in place, gliding there from behind
    Closing,  // gliding back behind; the window narrows once the glide has ended
};

struct PanelState {
    PanelPhase phase = PanelPhase::Closed;
    std::optional<std::chrono::steady_clock::time_point> closing_since;  // the first frame of the glide back
    std::string tab = "formats";                                         // settings.json's panel_tab
    std::size_t first_row = 0;                                           // the scrolled-to row of the Formats tab
    // Per copy form (forms::all's order): its text field, and what is typed into it while edited.
    std::array<ui::TextState, forms::all.size()> fields;
    std::array<std::optional<std::string>, forms::all.size()> typed;
    // A row's text was clicked: copied, and its field's editor given the whole text, on the next layout.
    std::optional<std::size_t> clicked_row;
};

// The colours that finished changes left behind, for undo and redo.
struct ColorHistory {
    static constexpr std::size_t capacity = 100;  // steps kept each way; the oldest go first

    ColorValue settled = ColorValue::oklch(1, 0, 0, 1);  // where the last finished change left the colour
    std::deque<ColorValue> undo, redo;
};

struct State {
    State() { derive_texts(); }

    const ColorValue& color() const { return color_; }
    const ColorMode& mode() const { return *color_.mode; }
    // The colour as text, drawn on the swatch, copied and saved.
    const std::string& text() const { return text_; }

    // The one way the colour changes: takes `color` (its mode is the window's mode), clamps it for the kinds
    // that clamp, rewrites the field texts and the colour text, marks the colour as the user's, records the
    // undo step and marks the state due for saving, each as `change` asks.
    void change(ColorValue color, ColorChange change);
    // Back to the colour before the last finished change, or forward again after an undo. False, with
    // nothing changed, when there is no such step.
    bool undo();
    bool redo();

    bool dark_mode = true;
    // The theme button: flips the theme, the user's choice, due for saving.
    void flip_theme();

    // Whether a finished change waits to be saved; taking it clears it. The frame hook saves once a frame.
    bool take_save_due() { return std::exchange(save_due_, false); }

    // Shared with background tasks, which lock them asynchronously; the UI thread locks them with a
    // blocking wait. Copies of a State share them.
    platform::runtime::Slot<std::optional<std::string>> error;               // a transient message for the user
    platform::runtime::Slot<std::optional<SavedState>> loaded_state;         // read at start-up, waiting to be applied
    platform::runtime::Slot<update::UpdateStatus> update_status;             // where the update flow stands
    platform::runtime::Slot<std::optional<LoadedSettings>> loaded_settings;  // settings.json, read at start-up
    // The form row (forms::all's index) whose copy is being confirmed, and a row's message for the user.
    platform::runtime::Slot<std::optional<std::size_t>> copied_row;
    platform::runtime::Slot<std::optional<std::pair<std::size_t, std::string>>> row_message;

    // settings.json as read (members this version does not know included), written back when it changes.
    Settings settings;
    PanelState panel;

    // Hover, press and drag of every button, toggle and strip, by the control's id.
    ui::ControlStates controls;

    // The component fields' texts (rewritten by every change but typing) and whether one is edited.
    std::array<ui::TextState, 3> component_fields;

    // Whether the user has changed the colour and the theme since start: a saved state read after that
    // leaves what the user changed alone.
    bool color_changed_by_user = false;
    bool theme_changed_by_user = false;

    // The update flow's surroundings: the executable found at start-up (restarted after an install) and,
    // for tests, other updater settings than the build's (null: the build's).
    std::optional<std::filesystem::path> executable;
    std::shared_ptr<const update::UpdaterSettings> updater_settings;

    ColorHistory history;

    // The eyedropper's pick that runs, if any (shared by copies of the State).
    std::shared_ptr<PickSession> pick;

    platform::color::Rgba theme(ThemeColor color) const { return palette_color(color, dark_mode); }
    platform::color::Rgba theme_inverted(ThemeColor color) const { return palette_color(color, !dark_mode); }

private:
    void derive_texts();

    ColorValue color_ = ColorValue::oklch(1, 0, 0, 1);
    std::string text_;
    bool save_due_ = false;
};

}  // namespace app
