#include <update/version_api.h>

#include "json_records.h"

#include <json/strict.h>

namespace update {
namespace {

using platform::http::Response;

VersionServerError http_error(std::string message) { return {error::HttpError{std::move(message)}}; }

std::string_view body_of(const Response& response) { return response.body; }

}  // namespace

VersionServerError error_for_response(const Response& response)
{
    auto status = static_cast<std::uint16_t>(response.status);
    if (response.status >= 200 && response.status <= 299) {
        // Nothing is expected in the body of such an answer; "null" is the only empty value.
        nlohmann::json body;
        if (auto failure = platform::json::parse(body_of(response), body))
            return http_error("error decoding response body: " + failure->message);
        if (body.is_null()) return {error::ApiError{status, "unexpected empty response"}};
        return http_error("error decoding response body: expected an empty (null) body");
    }
    if (response.status == 401) return {error::AuthenticationFailed{}};
    if (response.status == 404) return {error::VersionNotFound{}};
    ErrorResponse parsed;
    if (!from_json_text(body_of(response), parsed)) return {error::ApiError{status, parsed.error}};
    return {error::ApiError{status, response.body}};
}

Result<std::vector<VersionResponse>> decode_version_listing(const Response& response)
{
    if (response.status == 404) return std::vector<VersionResponse>{};
    if (response.status != 200) return error_for_response(response);
    nlohmann::json body;
    if (auto failure = platform::json::parse(body_of(response), body))
        return http_error("error decoding response body: " + failure->message);
    if (!body.is_object() || !body.contains("versions")) return std::vector<VersionResponse>{};
    try {
        const auto& versions = body["versions"];
        if (!versions.is_array())
            throw nlohmann::json::type_error::create(
                302, std::string("type must be array, but is ") + versions.type_name(), &versions);
        std::vector<VersionResponse> list(versions.size());
        for (std::size_t i = 0; i < versions.size(); ++i) detail::read(versions[i], list[i]);
        return list;
    } catch (const nlohmann::json::exception& e) {
        return VersionServerError{error::SerializationError{e.what()}};
    }
}

}  // namespace update
