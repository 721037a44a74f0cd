#pragma once
// Private: JSON reading shared by the records and the client.
#include <update/version_api.h>

#include <nlohmann/json.hpp>

#include <string_view>

namespace update::detail {

// Parses JSON text, rejecting duplicate member names (the reader would otherwise keep the last).
// Throws nlohmann::json::exception on failure.
nlohmann::json parse_strict(std::string_view text);

void read(const nlohmann::json& json, VersionResponse& out);
void read(const nlohmann::json& json, ErrorResponse& out);

}  // namespace update::detail
