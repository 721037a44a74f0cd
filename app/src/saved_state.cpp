#include "app/saved_state.h"

#include <fs/config_dir.h>
#include <fs/read_file.h>
#include <fs/replace_file.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace app {
namespace {

// Reads the record without building a document: only the top level matters, and a repeated top-level key
// has to be seen as it goes by.
class SavedStateReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<SavedState> result() const
    {
        if (!text_) return std::nullopt;
        if (root_ == Root::Array && elements_ != 2) return std::nullopt;
        return SavedState{*text_, dark_mode_};
    }

    bool null() override { return scalar(Value::Null); }
    bool boolean(bool value) override { return scalar(value ? Value::True : Value::False); }
    bool number_integer(number_integer_t) override { return scalar(Value::Other); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Value::Other); }
    bool number_float(number_float_t, const string_t&) override { return scalar(Value::Other); }
    bool binary(binary_t&) override { return scalar(Value::Other); }
    bool string(string_t& value) override
    {
        string_ = &value;
        return scalar(Value::String);
    }

    bool start_object(std::size_t) override { return open(Root::Object); }
    bool start_array(std::size_t) override { return open(Root::Array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override
    {
        if (depth_ != 1) return true;
        for (const auto& seen : keys_)
            if (seen == name) return false;
        keys_.push_back(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Root : std::uint8_t { None, Object, Array };
    enum class Value : std::uint8_t { String, True, False, Null, Other, Container };
    enum class Slot : std::uint8_t { Text, DarkMode, Ignored };

    bool open(Root kind)
    {
        if (depth_ == 0) root_ = kind;
        else if (depth_ == 1 && !member(Value::Container)) return false;
        ++depth_;
        return true;
    }

    bool close()
    {
        --depth_;
        return true;
    }

    bool scalar(Value value)
    {
        if (depth_ == 0) return false;  // a bare string or number is no record
        if (depth_ == 1) return member(value);
        return true;
    }

    // A value directly inside the root: which field it fills depends on the key or the position.
    bool member(Value value)
    {
        Slot slot = Slot::Ignored;
        if (root_ == Root::Object) {
            const auto& name = keys_.back();
            if (name == "text") slot = Slot::Text;
            else if (name == "dark_mode") slot = Slot::DarkMode;
        } else {
            const std::size_t index = elements_++;
            if (index == 0) slot = Slot::Text;
            else if (index == 1) slot = Slot::DarkMode;
            else return false;
        }
        switch (slot) {
        case Slot::Text:
            if (value != Value::String) return false;
            text_ = std::move(*string_);
            return true;
        case Slot::DarkMode:
            if (value == Value::Null) dark_mode_.reset();
            else if (value == Value::True || value == Value::False) dark_mode_ = value == Value::True;
            else return false;
            return true;
        case Slot::Ignored: return true;
        }
        return true;
    }

    Root root_ = Root::None;
    int depth_ = 0;
    std::size_t elements_ = 0;
    std::vector<std::string> keys_;
    string_t* string_ = nullptr;
    std::optional<std::string> text_;
    std::optional<bool> dark_mode_;
};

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
    // The reader takes a NUL byte for the end of the input; a NUL is never valid JSON text.
    if (json.find('\0') != std::string_view::npos) return std::nullopt;
    SavedStateReader reader;
    if (!nlohmann::json::sax_parse(json, &reader, nlohmann::json::input_format_t::json, true)) return std::nullopt;
    return reader.result();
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
    return SaveRequest{state.text, state.dark_mode, ++last_sequence};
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
    if (platform::fs::replace_file(path, *bytes)) return SaveOutcome::Failed;
    writer.written = newest->sequence;
    return SaveOutcome::Written;
}

void apply_saved_state(State& state, const SavedState& saved)
{
    (void)state.parse_color(saved.text);
    if (saved.dark_mode) state.dark_mode = *saved.dark_mode;
    state.update_text();
    state.sync_component_fields();
}

}  // namespace app
