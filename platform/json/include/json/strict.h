#pragma once
// Strict JSON reading. The text must be exactly one JSON value with only whitespace around it: a
// repeated member name in any object, a NUL byte or anything after the value rejects it, and so
// does nesting deeper than max_depth (copying or comparing a document recurses once per level, so
// a deeper one could exhaust the stack). Linear in the length of the text.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <result/result.h>

namespace platform::json {

inline constexpr std::size_t max_depth = 512;

// Reads `text` into `out`; `out` is left unchanged on failure.
std::optional<Error> parse(std::string_view text, nlohmann::json& out);

}  // namespace platform::json
