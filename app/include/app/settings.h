#pragma once
// settings.json: preferences beyond the window's saved state (the panel's tab, the forms it shows, the user's
// templates), beside state.json.
//
// Reading is strict about what this version knows and lenient about the rest: a file that is not one JSON
// object, repeats a name, or holds a known member of the wrong type is bad (set aside as settings.json.bad, and
// the defaults used); a member this version does not know is kept and written back, so an older program's save
// keeps what a newer one wrote. A newer version therefore keeps the types of the members named here.

#include "app/ordered_write.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <result/result.h>

namespace app {

inline constexpr int settings_version = 1;

// A larger file is bad without being read: nothing the program writes comes near it.
inline constexpr std::size_t settings_max_bytes = 1024 * 1024;

struct UserTemplate {
    std::string name;
    std::string text;  // "template" in the file
    friend bool operator==(const UserTemplate&, const UserTemplate&) = default;
};

struct Settings {
    int version = settings_version;  // a newer version's file keeps its number when rewritten
    std::string panel_tab = "formats";
    std::vector<std::string> shown_forms;  // form ids in order; empty: the built-in order
    std::vector<UserTemplate> templates;
    // Top-level members this version does not know, as compact JSON text, written back after the known ones.
    std::vector<std::pair<std::string, std::string>> other_members;
    friend bool operator==(const Settings&, const Settings&) = default;
};

struct LoadedSettings {
    Settings settings;
    std::string message;  // one line for the user when the file was bad; empty otherwise
};

// settings.json in the directory of state.json, or nothing when the platform names no such directory.
std::optional<std::filesystem::path> settings_path();

// The record, or why the text is not one. Members missing from the object take their defaults; members a
// template object does not know are ignored.
platform::Result<Settings> parse_settings(std::string_view json);

enum class BadSettingsFile : std::uint8_t {
    SetAside,  // the window's: its next save would replace the file
    Leave,     // a reader that never writes (the command line)
};

// A missing file (or a link to nothing) gives the defaults and no message. A bad one gives the defaults and
// "settings.json is not valid: <why>; using the defaults, the file is kept as settings.json.bad", having moved
// it aside: a link is moved, not its target; an older .bad is replaced. Symlinks are followed for reading.
// Left where it is, the message ends at "using the defaults".
LoadedSettings read_settings(const std::filesystem::path& path, BadSettingsFile bad = BadSettingsFile::SetAside);

// The file's exact bytes: pretty-printed, keys in a fixed order, a newline at the end. Nothing if a string is
// not valid UTF-8, an other member is not JSON, or the file would be larger than settings_max_bytes.
std::optional<std::string> serialize_settings(const Settings& settings);

struct SettingsSaveRequest {
    Settings settings;
    std::uint64_t sequence = 0;  // later requests have larger numbers
};

// Numbers the request. Call it where the settings change, in the order they change.
SettingsSaveRequest make_settings_save_request(Settings settings);

// Blocking and thread-safe, as write_saved_state: creates the directory if missing and atomically replaces the
// file, never with a request older than the one it holds.
SaveOutcome write_settings(const std::filesystem::path& path, const SettingsSaveRequest& request);
// The same, numbered now: for callers that change and save on one thread.
SaveOutcome write_settings(const std::filesystem::path& path, const Settings& settings);

}  // namespace app
