/*
 * Reads, checks and writes the settings file. Parsing takes the file as a whole or not at all: the
 * first bad member refuses it, and read_settings then returns defaults with a message, after
 * moving the file aside if asked to. Members it does not know are carried along as JSON text and
 * written back by serialize_settings. Each save request pairs a copy of the settings with a
 * sequence number for write_in_order.
 */
#include "app/settings.h"

#include "app/saved_state.h"

#include <fs/read_file.h>
#include <json/strict.h>

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::Error;

// u8string gives char8_t, which does not convert to std::string by itself, so the bytes are copied
// one by one.
std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The strict reader passes on the JSON library's text, which opens with its internal error code and quotes
// what it last read, raw bytes that need not be UTF-8 or printable.
std::string reading_error(std::string message)
{
    // Cuts the bracketed code up to and including "] ", so "[json.exception.x] bad input" becomes
    // "bad input".
    if (message.starts_with("[json.exception.")) {
        if (auto end = message.find("] "); end != std::string::npos) message.erase(0, end + 2);
    }
    if (auto quote = message.find("; last read: '"); quote != std::string::npos) {
        const auto rest = message.find("'; expected", quote);
        // Removes the quoted bytes with their closing quote: "a; last read: 'xyz'; expected b"
        // becomes "a; expected b". Without the "expected" part the rest of the message goes.
        message.erase(quote, rest == std::string::npos ? std::string::npos : rest + 1 - quote);
    }
    // Line breaks and other control characters become spaces, which keeps the message on one line.
    std::replace_if(
        message.begin(), message.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }, ' ');
    return message;
}

std::string top_level_error(const nlohmann::json& document)
{
    const std::string type = document.type_name();
    // Null takes no article: "its top level is null", but "an array" or "a number".
    const std::string named = document.is_null() ? type : (document.is_array() ? "an " : "a ") + type;
    return "its top level is " + named + ", not an object";
}

// Returns the first fault found, or nothing if the list is sound. Templates are counted from 1 in
// the message, so a fault at index 0 is in "template 1".
std::optional<std::string> template_error(const nlohmann::json& templates)
{
    if (!templates.is_array()) return "\"templates\" is not a list";
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const auto& entry = templates[i];
        const std::string which = "template " + std::to_string(i + 1);
        if (!entry.is_object()) return which + " is not an object";
        for (const char* member : {"name", "template"}) {
            const auto found = entry.find(member);
            if (found == entry.end() || !found->is_string())
                return which + " has no string \"" + std::string(member) + "\"";
        }
    }
    return std::nullopt;
}

// Why read_small_file gave nothing, or nothing when there is no file: a link to nothing counts as none, since
// a save writes through it.
std::optional<std::string> unread_reason(const fs::path& path)
{
    std::error_code error;
    const auto type = fs::status(path, error).type();
    if (type == fs::file_type::not_found) return std::nullopt;
    if (type == fs::file_type::directory) return "it is a directory";
    // A type of none means that the status itself could not be read; it falls through to the
    // general answer at the end.
    if (type != fs::file_type::regular && type != fs::file_type::none) return "it is not a regular file";
    const auto size = fs::file_size(path, error);
    if (!error && size > settings_max_bytes) return "it is larger than 1 MiB";
    return "it cannot be read";
}

// Moves the bad file (or link, or directory) out of the way of the next save, replacing an older one.
std::string set_aside(const fs::path& path, const std::string& why)
{
    fs::path bad = path;
    // += appends to the file name itself, giving "settings.json.bad" in the same directory, where
    // / would add a path component.
    bad += ".bad";
    std::error_code error;
    fs::rename(path, bad, error);
    // A file cannot take a directory's place, nor a directory a file's or a full directory's.
    std::error_code ignored;
    // symlink_status looks at a link itself, so a link whose target is gone still counts as
    // present.
    const auto present = [&](const fs::path& p) { return fs::exists(fs::symlink_status(p, ignored)); };
    // The older kept file is removed just when the first rename failed and both names exist, so
    // nothing is deleted if the plain rename works.
    if (error && present(path) && present(bad)) {
        fs::remove_all(bad, ignored);  // links inside are removed, not followed
        error.clear();
        fs::rename(path, bad, error);
    }
    std::string message = utf8(path.filename()) + " is not valid: " + why + "; using the defaults, ";
    if (error) return message + "and it could not be kept as " + utf8(bad.filename()) + " (" + error.message() + ")";
    return message + "the file is kept as " + utf8(bad.filename());
}

}  // namespace

std::optional<fs::path> settings_path()
{
    const auto state = get_config_path();
    if (!state) return std::nullopt;
    // The file sits beside state.json, so the two share one directory and are both without a path
    // when none is found.
    return state->parent_path() / "settings.json";
}

platform::Result<Settings> parse_settings(std::string_view json)
{
    if (json.empty()) return Error{"it is empty"};
    // The reader would skip a byte order mark; state.json rejects one, and so does this file.
    if (json.substr(0, 3) == "\xEF\xBB\xBF") return Error{"it starts with a byte order mark"};
    nlohmann::json document;
    if (auto parsed = platform::json::parse(json, document); !parsed.ok())
        return Error{reading_error(parsed.error().message)};
    if (!document.is_object()) return Error{top_level_error(document)};

    // Starts from the defaults, so a member missing from the file keeps its default value.
    Settings settings;
    for (auto& [name, value] : document.items()) {
        if (name == "version") {
            // Whole numbers from 1 arrive unsigned.
            if (!value.is_number_unsigned() || value.get<std::uint64_t>() < 1 || value.get<std::uint64_t>() > INT_MAX)
                return Error{"\"version\" is not a whole number from 1"};
            // The check above makes this conversion fit an int: 0, -1, 1.0 and 2147483648 are all
            // refused.
            settings.version = value.get<int>();
        } else if (name == "panel_tab") {
            if (!value.is_string()) return Error{"\"panel_tab\" is not a string"};
            settings.panel_tab = value.get<std::string>();
        } else if (name == "shown_forms") {
            if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](auto& id) { return id.is_string(); }))
                return Error{"\"shown_forms\" is not a list of strings"};
            // Names of forms are not checked here; an unknown one is kept and skipped later, when
            // the panel builds its list.
            settings.shown_forms = value.get<std::vector<std::string>>();
        } else if (name == "templates") {
            // Must pass before the loop below, which indexes const entries: that needs both
            // members to exist and to be strings.
            if (auto error = template_error(value)) return Error{*error};
            for (const auto& entry : value)
                settings.templates.push_back({entry["name"].get<std::string>(), entry["template"].get<std::string>()});
        } else {
            // Kept as text so that a save by this program does not lose members it cannot
            // interpret.
            settings.other_members.emplace_back(name, value.dump());
        }
    }
    return settings;
}

// Returns usable settings in every case. The message is empty when the file was read or does not
// exist, and otherwise says why the defaults are in use.
LoadedSettings read_settings(const fs::path& path, BadSettingsFile bad)
{
    const auto refused = [&](const std::string& why) {
        if (bad == BadSettingsFile::SetAside) return LoadedSettings{Settings{}, set_aside(path, why)};
        return LoadedSettings{Settings{}, utf8(path.filename()) + " is not valid: " + why + "; using the defaults"};
    };
    const auto contents = platform::fs::read_small_file(path, settings_max_bytes);
    if (!contents) {
        const auto why = unread_reason(path);
        if (!why) return {};
        return refused(*why);
    }
    auto parsed = parse_settings(*contents);
    if (!parsed) return refused(parsed.error().message);
    return {std::move(*parsed), {}};
}

// Gives the file's bytes, or nothing if they could not be read back: the known members in a fixed
// order, then the unknown ones in the order they were stored.
std::optional<std::string> serialize_settings(const Settings& settings)
{
    nlohmann::ordered_json record;
    record["version"] = settings.version;
    record["panel_tab"] = settings.panel_tab;
    record["shown_forms"] = settings.shown_forms;
    auto templates = nlohmann::ordered_json::array();
    for (const auto& entry : settings.templates) {
        nlohmann::ordered_json object;
        object["name"] = entry.name;
        object["template"] = entry.text;
        templates.push_back(std::move(object));
    }
    record["templates"] = std::move(templates);
    for (const auto& [name, text] : settings.other_members) {
        // A member twice would make the file one the reader rejects.
        if (record.contains(name)) return std::nullopt;
        // With exceptions turned off, a text that is not JSON comes back as a discarded value,
        // which the next line tests.
        auto value = nlohmann::ordered_json::parse(text, nullptr, false);
        if (value.is_discarded()) return std::nullopt;
        record[name] = std::move(value);
    }
    try {
        std::string bytes = record.dump(2) + "\n";
        // The same limit as in read_settings, so no file is written that would be refused for its
        // size.
        if (bytes.size() > settings_max_bytes) return std::nullopt;
        return bytes;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// The number is drawn as the settings are captured, so a request made later carries its own, newer
// number however long the writing takes.
SettingsSaveRequest make_settings_save_request(Settings settings)
{
    return {std::move(settings), next_write_sequence()};
}

SaveOutcome write_settings(const fs::path& path, const SettingsSaveRequest& request)
{
    const auto bytes = [settings = request.settings] { return serialize_settings(settings); };
    return write_in_order(path, {request.sequence, bytes}, "the settings");
}

// For a caller without a request: it draws the sequence number at the time of the call.
SaveOutcome write_settings(const fs::path& path, const Settings& settings)
{
    return write_settings(path, make_settings_save_request(settings));
}

}  // namespace app
