/*
 * Keeps the colour's text and the dark mode flag in a small JSON file between runs. Reading goes
 * from the path through a size-limited read to a strict check of the members, and a failure at any
 * step yields no state. Saving takes a numbered snapshot first and hands it to write_in_order, so
 * a request can be made at one time and written at another. apply_saved_state lets changes already
 * made by the user win over the loaded values.
 */
#include "app/saved_state.h"

#include "app/state.h"

#include <fs/config_dir.h>
#include <fs/read_file.h>
#include <json/strict.h>

#include <nlohmann/json.hpp>

namespace app {

std::optional<std::filesystem::path> get_config_path()
{
    auto directory = platform::fs::config_dir("com", "zel", "tintwell");
    if (!directory) return std::nullopt;
    return *directory / "state.json";
}

std::optional<SavedState> parse_saved_state(std::string_view json)
{
    // The reader would skip a byte order mark; it is not whitespace, so it rejects the file.
    if (json.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
    nlohmann::json document;
    if (!platform::json::parse(json, document).ok()) return std::nullopt;

    // An object with "text" and an optional "dark_mode", or the array [text, dark_mode].
    const nlohmann::json* text = nullptr;
    const nlohmann::json* dark_mode = nullptr;
    if (document.is_object()) {
        if (auto found = document.find("text"); found != document.end()) text = &*found;
        if (auto found = document.find("dark_mode"); found != document.end()) dark_mode = &*found;
    } else if (document.is_array() && document.size() == 2) {
        text = &document[0];
        dark_mode = &document[1];
    }
    if (!text || !text->is_string()) return std::nullopt;
    SavedState saved{text->get<std::string>(), std::nullopt};
    if (dark_mode && dark_mode->is_boolean())
        saved.dark_mode = dark_mode->get<bool>();
    else if (dark_mode && !dark_mode->is_null())
        return std::nullopt;
    return saved;
}

std::optional<SavedState> read_saved_state(const std::filesystem::path& path)
{
    // The record is a few dozen bytes; anything much larger is not ours.
    constexpr std::size_t max_bytes = 64 * 1024;
    const auto contents = platform::fs::read_small_file(path, max_bytes);
    if (!contents) return std::nullopt;
    return parse_saved_state(*contents);
}

std::optional<std::string> serialize_saved_state(std::string_view text, bool dark_mode)
{
    nlohmann::ordered_json record;
    record["text"] = std::string(text);
    record["dark_mode"] = dark_mode;
    // dump throws when the text is not valid UTF-8; the caller then gets an empty optional instead
    // of the exception.
    try {
        return record.dump(2);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

SaveRequest make_save_request(const State& state)
{
    return SaveRequest{state.text(), state.dark_mode, next_write_sequence()};
}

SaveOutcome write_saved_state(const SaveRequest& request)
{
    const auto path = get_config_path();
    if (!path) return SaveOutcome::NoConfigPath;
    return write_saved_state(request, *path);
}

SaveOutcome write_saved_state(const SaveRequest& request, const std::filesystem::path& path)
{
    // Serializing is handed over as a function that holds its own copy of the request.
    const auto bytes = [request] { return serialize_saved_state(request.text, request.dark_mode); };
    return write_in_order(path, {request.sequence, bytes}, "the colour and theme");
}

void apply_saved_state(State& state, const SavedState& saved)
{
    // Theme and colour are guarded separately: a user who has switched the theme before the load
    // arrives still gets the saved colour.
    if (saved.dark_mode && !state.theme_changed_by_user) state.dark_mode = *saved.dark_mode;
    if (state.color_changed_by_user) return;
    auto parsed = parse_color(saved.text);
    // A text that cannot be parsed applies the current colour again, so the change is still
    // reported as a load.
    state.change(parsed ? *parsed : state.color(), ColorChange::Load);
}

}  // namespace app
