#pragma once
// state.json: the colour text and the theme, kept across restarts.
//
// Saving is split so the save task stays off the UI thread: make_save_request() runs on the UI thread when a
// change completes and takes the next request number; write_saved_state() runs on a worker thread. Writes
// never interleave, and the file is never replaced by a request older than the one it already holds.

#include "app/ordered_write.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct State;

struct SavedState {
    std::string text;
    std::optional<bool> dark_mode;  // nothing: the theme stays as it is
    friend bool operator==(const SavedState&, const SavedState&) = default;
};

// state.json in the per-user configuration directory of ("com", "zel", "tintwell"), or nothing when the
// platform names no such directory.
std::optional<std::filesystem::path> get_config_path();

// One JSON value and only whitespace around it: an object with a string "text" and an optional boolean or
// null "dark_mode" (other keys ignored, any key twice rejects it), or the array [text, dark_mode or null].
std::optional<SavedState> parse_saved_state(std::string_view json);

// Nothing when the file is missing, unreadable or not a valid record.
std::optional<SavedState> read_saved_state(const std::filesystem::path& path);

// The file's exact bytes: pretty-printed, "text" first, no newline at the end. Nothing if `text` is not
// valid UTF-8.
std::optional<std::string> serialize_saved_state(std::string_view text, bool dark_mode);

struct SaveRequest {
    std::string text;
    bool dark_mode = true;
    std::uint64_t sequence = 0;  // later requests have larger numbers
};

// Copies what is saved and numbers the request. Call it on the UI thread, in the order the changes happen.
SaveRequest make_save_request(const State& state);

// Blocking and thread-safe: creates the directory if missing and atomically replaces the file.
SaveOutcome write_saved_state(const SaveRequest& request);
SaveOutcome write_saved_state(const SaveRequest& request, const std::filesystem::path& path);

// The frame hook's step: parse the saved text (a failure keeps the colour), take the theme if given, and
// rewrite `text` from the colour. A colour or theme the user has already changed is kept: the user's
// action is newer than the record.
void apply_saved_state(State& state, const SavedState& saved);

}  // namespace app
