#include "app/saved_state.h"

#include "app/state.h"

#include <fs/config_dir.h>
#include <fs/read_file.h>
#include <fs/replace_file.h>
#include <json/strict.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace app {
namespace {

std::atomic<std::uint64_t> last_sequence{0};

// One per destination file: the newest request not yet written, and the newest one written.
struct Writer {
    std::mutex pending_mutex;
    std::optional<SaveRequest> pending;
    std::mutex write_mutex;
    std::uint64_t written = 0;
};

Writer& writer_for(const std::filesystem::path& path)
{
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::unique_ptr<Writer>> writers;
    std::lock_guard lock(mutex);
    auto& writer = writers[path.lexically_normal()];
    if (!writer) writer = std::make_unique<Writer>();
    return *writer;
}

}  // namespace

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
    try {
        return record.dump(2);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

SaveRequest make_save_request(const State& state)
{
    return SaveRequest{state.text(), state.dark_mode, ++last_sequence};
}

SaveOutcome write_saved_state(const SaveRequest& request)
{
    const auto path = get_config_path();
    if (!path) return SaveOutcome::NoConfigPath;
    return write_saved_state(request, *path);
}

SaveOutcome write_saved_state(const SaveRequest& request, const std::filesystem::path& path)
{
    Writer& writer = writer_for(path);
    {
        std::lock_guard lock(writer.pending_mutex);
        if (!writer.pending || writer.pending->sequence < request.sequence) writer.pending = request;
    }
    // Whoever holds the write lock writes the newest pending request, so a burst of saves costs a few
    // writes rather than one each, and every caller returns with its request or a newer one on disk.
    std::lock_guard write_lock(writer.write_mutex);
    std::optional<SaveRequest> newest;
    {
        std::lock_guard lock(writer.pending_mutex);
        newest.swap(writer.pending);
    }
    if (!newest || newest->sequence <= writer.written) return SaveOutcome::Superseded;

    const auto bytes = serialize_saved_state(newest->text, newest->dark_mode);
    if (!bytes) return SaveOutcome::Failed;
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    if (auto replaced = platform::fs::replace_file(path, *bytes); !replaced.ok()) {
        std::fprintf(stderr, "Failed to save the colour and theme: %s\n", replaced.error().message.c_str());
        return SaveOutcome::Failed;
    }
    writer.written = newest->sequence;
    return SaveOutcome::Written;
}

void apply_saved_state(State& state, const SavedState& saved)
{
    if (saved.dark_mode && !state.theme_changed_by_user) state.dark_mode = *saved.dark_mode;
    if (state.color_changed_by_user) return;
    auto parsed = parse_color(saved.text);
    state.change(parsed ? *parsed : state.color(), ColorChange::Load);
}

}  // namespace app
