#pragma once
// Private: JSON reading shared by the records and the client.
#include <update/version_api.h>

#include <nlohmann/json.hpp>

#include <string_view>

namespace update::detail {

void read(const nlohmann::json& json, VersionResponse& out);
void read(const nlohmann::json& json, ErrorResponse& out);

}  // namespace update::detail
