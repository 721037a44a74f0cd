#include <json/strict.h>

#include <nlohmann/json.hpp>

#include <unordered_set>
#include <vector>

namespace platform::json {
namespace {

using nlohmann::json;

// Builds the document as the reader goes. Each object's own map is its key set: a key is checked
// and claimed when it is read, so a repeat is caught in O(log n) without rescanning anything.
class Builder {
public:
    explicit Builder(json& root) : root_(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t value, const std::string&) { return put(value); }
    bool string(std::string& value) { return put(std::move(value)); }
    bool binary(json::binary_t& value) { return put(std::move(value)); }

    bool start_object(std::size_t) { return open(json::object()); }
    bool key(std::string& name)
    {
        json& object = *open_.back();
        if (object.contains(name)) {
            duplicate_ = std::move(name);
            return false;
        }
        member_ = &object[std::move(name)];
        return true;
    }
    bool end_object()
    {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array()
    {
        open_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        error_ = Error{error.what()};
        return false;
    }

    Error failure() const
    {
        if (too_deep_) return Error{"JSON nested deeper than " + std::to_string(max_depth) + " levels"};
        if (duplicate_) return Error{"duplicate member name \"" + *duplicate_ + "\" in JSON object"};
        return error_.value_or(Error{"invalid JSON text"});
    }

private:
    bool open(json container)
    {
        if (open_.size() == max_depth) {
            too_deep_ = true;
            return false;
        }
        open_.push_back(place(std::move(container)));
        return true;
    }
    json* place(json value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *member_ = std::move(value);
        return member_;
    }
    template <class T>
    bool put(T&& value)
    {
        place(json(std::forward<T>(value)));
        return true;
    }

    json& root_;
    std::vector<json*> open_;  // containers being filled, innermost last
    json* member_ = nullptr;   // the claimed slot of the last key read
    std::optional<Error> error_;
    std::optional<std::string> duplicate_;
    bool too_deep_ = false;
};

// Forwards the reader's parts to Events, enforcing what parse's Builder enforces: depth, no repeated
// member name. Only the open objects' names are kept.
class Forwarder {
public:
    Forwarder(Events& events, std::stop_token stop) : events_(events), stop_(std::move(stop)) {}

    bool null() { return scalar(Type::Null); }
    bool boolean(bool) { return scalar(Type::Boolean); }
    bool number_integer(json::number_integer_t) { return scalar(Type::Number); }
    bool number_unsigned(json::number_unsigned_t) { return scalar(Type::Number); }
    bool number_float(json::number_float_t, const std::string&) { return scalar(Type::Number); }
    bool string(std::string& value)
    {
        if (!running()) return false;
        events_.scalar(Type::String, value);
        return true;
    }
    bool binary(json::binary_t&) { return scalar(Type::String); }  // never produced by the text reader

    bool start_object(std::size_t) { return open(Type::Object); }
    bool key(std::string& name)
    {
        if (!running()) return false;
        if (!names_.back().insert(name).second) {
            duplicate_ = std::move(name);
            return false;
        }
        events_.key(name);
        return true;
    }
    bool end_object()
    {
        names_.pop_back();
        return close();
    }
    bool start_array(std::size_t) { return open(Type::Array); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        error_ = Error{error.what()};
        return false;
    }

    Error failure() const
    {
        if (stopped_) return Error{"reading stopped"};
        if (too_deep_) return Error{"JSON nested deeper than " + std::to_string(max_depth) + " levels"};
        if (duplicate_) return Error{"duplicate member name \"" + *duplicate_ + "\" in JSON object"};
        return error_.value_or(Error{"invalid JSON text"});
    }

private:
    // Checks for a stop request every few thousand parts: often enough to stop within milliseconds.
    bool running()
    {
        if (++parts_ % 4096 == 0 && stop_.stop_requested()) stopped_ = true;
        return !stopped_;
    }
    bool scalar(Type type)
    {
        if (!running()) return false;
        std::string none;
        events_.scalar(type, none);
        return true;
    }
    bool open(Type type)
    {
        if (!running()) return false;
        if (depth_ == max_depth) {
            too_deep_ = true;
            return false;
        }
        ++depth_;
        if (type == Type::Object) names_.emplace_back();
        events_.begin(type);
        return true;
    }
    bool close()
    {
        --depth_;
        events_.end();
        return true;
    }

    Events& events_;
    std::stop_token stop_;
    std::vector<std::unordered_set<std::string>> names_;  // member names of each open object
    std::size_t depth_ = 0;
    std::size_t parts_ = 0;
    std::optional<Error> error_;
    std::optional<std::string> duplicate_;
    bool too_deep_ = false;
    bool stopped_ = false;
};

Result<void> no_nul_in(std::string_view text)
{
    // The reader takes a NUL byte for the end of the input even within an iterator range, which would
    // let anything after it through. JSON text has no raw NUL anywhere (strings must escape it).
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        return Error{"NUL byte in JSON text at offset " + std::to_string(nul)};
    return {};
}

}  // namespace

const char* type_name(Type type)
{
    switch (type) {
    case Type::Null:
        return "null";
    case Type::Boolean:
        return "boolean";
    case Type::Number:
        return "number";
    case Type::String:
        return "string";
    case Type::Array:
        return "array";
    case Type::Object:
        return "object";
    }
    return "value";
}

Result<void> read_events(std::string_view text, Events& events, std::stop_token stop)
{
    if (Result<void> checked = no_nul_in(text); !checked.ok()) return checked;
    Forwarder forwarder(events, std::move(stop));
    bool ok = json::sax_parse(text.begin(), text.end(), &forwarder, json::input_format_t::json, true);
    if (!ok) return forwarder.failure();
    return {};
}

Result<void> parse(std::string_view text, nlohmann::json& out)
{
    if (Result<void> checked = no_nul_in(text); !checked.ok()) return checked;
    json document;
    Builder builder(document);
    // strict: the value must be followed by nothing but whitespace.
    bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
    if (!ok) return builder.failure();
    out = std::move(document);
    return {};
}

}  // namespace platform::json
