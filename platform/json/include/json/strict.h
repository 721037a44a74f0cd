#pragma once
// Strict JSON reading. The text must be exactly one JSON value with only whitespace around it: a
// repeated member name in any object, a NUL byte or anything after the value rejects it, and so
// does nesting deeper than max_depth (copying or comparing a document recurses once per level, so
// a deeper one could exhaust the stack). Linear in the length of the text.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <result/result.h>

namespace platform::json {

inline constexpr std::size_t max_depth = 512;

// Reads `text` into `out`; `out` is left unchanged on failure.
Result<void> parse(std::string_view text, nlohmann::json& out);

enum class Type { Null, Boolean, Number, String, Array, Object };

// "null", "boolean", "number", "string", "array" or "object".
const char* type_name(Type type);

// Receives a document part by part as it is read, for callers that build their own records and need
// no document in between (a document costs several times its text).
class Events {
public:
    // A value that is not a container; `text` holds a string's contents (it may be moved from) and is
    // empty for the other types.
    virtual void scalar(Type type, std::string& text) = 0;
    virtual void begin(Type container) = 0;  // Array or Object
    virtual void key(std::string& name) = 0;
    virtual void end() = 0;  // of the innermost open container

protected:
    ~Events() = default;
};

// Reads `text` under the same rules as parse, handing each part to `events` as it is read. A failure
// can come after parts were handed over. A stop request ends the reading with an error.
Result<void> read_events(std::string_view text, Events& events, std::stop_token stop = {});

}  // namespace platform::json
