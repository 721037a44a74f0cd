#pragma once
// Strict JSON reading. The text must be exactly one JSON value with only whitespace around it: a
// repeated member name in any object, a NUL byte or anything after the value rejects it. Linear in
// the length of the text.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace platform::json {

struct Error {
  std::string message;
};

// Reads `text` into `out`; `out` is left unchanged on failure.
std::optional<Error> parse(std::string_view text, nlohmann::json& out);

}  // namespace platform::json
