#pragma once
// The application's one state record and the operations that keep its colour and text consistent.
// Everything here runs on the UI thread.

#include <color/convert.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <runtime/async_mutex.h>
#include <ui/binding.h>
#include <update/status.h>

#include "app/color_value.h"
#include "app/saved_state_record.h"
#include "app/theme.h"

namespace update {
struct UpdaterSettings;
}

namespace app {

struct PickSession;  // a screen pick that runs (app/eyedropper.h)

// What kind of colour change State::set_color makes.
enum class ColorChange : std::uint8_t {
    // A step of a gesture still going on (a drag move, an arrow key in a field, a live screen pick, a pick
    // cancelled): shown at once, nothing saved, no undo step.
    Step,
    // A finished change (a drag released, an edit ended, a paste, a pick, a mode switch, an undo): due for
    // saving, and one undo step when the colour differs from the one the last finished change left.
    Done,
    // The saved state read at start-up: shown, not saved again, and the history starts from it.
    Loaded,
};

enum class Clamp : bool { No, Yes };

// The colours that finished changes left behind, for undo and redo.
struct ColorHistory {
    static constexpr std::size_t capacity = 100;  // steps kept each way; the oldest go first

    ColorValue settled = ColorValue::oklch(1, 0, 0, 1);  // where the last finished change left the colour
    std::deque<ColorValue> undo, redo;
};

struct State {
    State() { derive_texts(); }

    // The colour as text, drawn on the swatch, copied and saved.
    std::string text;
    ColorValue color = ColorValue::oklch(1, 0, 0, 1);
    bool oklch_mode = true;  // true exactly when `color` is Oklch
    bool dark_mode = true;

    // Shared with background tasks, which lock them asynchronously; the UI thread locks them with a
    // blocking wait. Copies of a State share them.
    platform::runtime::Slot<std::optional<std::string>> error;        // a transient message for the user
    platform::runtime::Slot<std::optional<SavedState>> loaded_state;  // read at start-up, waiting to be applied
    platform::runtime::Slot<update::UpdateStatus> update_status;      // where the update flow stands

    // The controls' interaction states; the toggle's on-flag follows `oklch_mode` after every parse and switch.
    ui::ButtonState copy_button, paste_button, theme_button, update_button_state;
    ui::ToggleState mode_toggle{.on = true};

    // The component sliders: the fields' texts (sync_component_fields), the strip being dragged, the
    // strips under the pointer.
    std::array<ui::TextState, 3> component_fields;
    std::optional<std::size_t> dragging_component;
    std::array<bool, 3> slider_hovered{};

    // Whether the user has changed the colour (or its mode) and the theme since start: a saved state read
    // after that leaves what the user changed alone.
    bool color_changed_by_user = false;
    bool theme_changed_by_user = false;

    // The update flow's surroundings: the executable found at start-up (restarted after an install) and,
    // for tests, other updater settings than the build's (null: the build's).
    std::optional<std::filesystem::path> executable;
    std::shared_ptr<const update::UpdaterSettings> updater_settings;

    ColorHistory history;

    // The eyedropper: its button, and the pick that runs, if any (shared by copies of the State).
    ui::ButtonState pick_button;
    std::shared_ptr<PickSession> pick;

    platform::color::Rgba theme(ThemeColor color) const { return palette_color(color, dark_mode); }
    platform::color::Rgba theme_inverted(ThemeColor color) const { return palette_color(color, !dark_mode); }

    // Steps component `index` by a horizontal pointer movement of `d` logical pixels (step_component).
    void update_component(std::size_t index, float d);

    // Components 0..2 to the ranges of the current mode; alpha is left alone.
    void clamp_color_components();

    // "#rrggbb" (bytes truncated, not rounded) or "oklch(L C H)" with L and C to two decimals, H to none.
    void update_text();

    // Replaces `color` and `oklch_mode` from CSS colour text, retrying with "#" in front so a bare hex value
    // parses. Returns "Color parsing failed" or "Unsupported color space" and leaves the state alone on
    // failure; `text` is never touched.
    std::optional<std::string> parse_color(std::string new_text);

    // The component fields' texts from `color`: in OKLCH mode L and C with two decimals and their leading
    // zeros removed (.50, 1.00), H whole; in RGB mode the bytes as update_text makes them (0..255).
    std::array<std::string, 3> component_texts() const;
    // Writes component_texts() into the fields, leaving whether they are edited alone.
    void sync_component_fields();

    // The one way the colour changes: takes `new_color` (its kind sets the mode and the toggle), clamps
    // components 0..2 to the mode's ranges when asked, rewrites the field texts and `text`, and records a
    // finished change in the history. Returns whether the state is due for saving (a finished change).
    [[nodiscard]] bool set_color(ColorValue new_color, Clamp clamp, ColorChange change);

    // `color` in the given mode (app::in_mode).
    ColorValue in_mode(bool oklch) const;
    // The mode switch, a finished change; returns whether a save is due, which it always is.
    bool set_oklch_mode(bool on);

    // Back to the colour before the last finished change, or forward again after an undo. False, with
    // nothing changed, when there is no such step; otherwise a finished change, due for saving.
    bool undo();
    bool redo();

private:
    void derive_texts();
};

// `color` with component `index` stepped by a horizontal pointer movement of `d` logical pixels: 1000 pixels
// sweep L or an RGB channel, 720 pixels turn the hue once; the stepped component is clamped (the hue wraps).
// An RGB index above 3 is a programming error.
ColorValue step_component(ColorValue color, std::size_t index, float d);

// `color` in the given mode: converted through OKLab, clipped to sRGB when leaving OKLCH.
ColorValue in_mode(ColorValue color, bool oklch);

// `color` with component `index` (0..2) moved by `units` units of its field from the value the field shows:
// 1 of 255 for an RGB channel, 0.01 for L and C, one degree of hue. Not clamped.
ColorValue step_field(ColorValue color, std::size_t index, int units);

// The value a component field's typed text stands for, or nothing: in OKLCH mode a decimal number (an
// optional sign, .5 and 1. allowed, an optional exponent), unclamped; in RGB mode an integer 0..255 with an
// optional plus sign, divided by 255. No spaces in either.
std::optional<float> parse_component_input(std::string_view text, bool oklch);

}  // namespace app
