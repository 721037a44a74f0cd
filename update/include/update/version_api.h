#pragma once
// Records of the version server's HTTP API, their JSON form, and the error type of its client.
#include <http/client.h>
#include <result/result.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace update {

// One published version. Read from a JSON object (extra members ignored) or from a JSON array of
// the five values in this order.
struct VersionResponse {
    std::string app_name;
    std::string version;
    std::string timestamp;
    std::vector<std::string> platforms;
    std::map<std::string, std::string> sha256s;  // platform → hexadecimal SHA-256 of its archive
};

struct ErrorResponse {
    std::string error;
};

// Records of the server's publishing side; the program reads and writes them but sends none.
struct LatestVersionResponse {
    std::string app_name;
    std::string version;
    std::string timestamp;
    std::vector<std::string> platforms;
};

struct AppVersion {
    std::string version;
    std::string timestamp;
    std::vector<std::string> platforms;
};

struct UploadResponse {
    std::string message;
    std::string version;
    std::string platform;
    std::string sha256;
};

struct DeleteResponse {
    std::string message;
};

struct MultipartCreateResponse {
    std::string upload_id;
    std::string key;
};

struct MultipartPartResponse {
    std::uint32_t part_number = 0;
    std::string etag;
};

struct MultipartCompleteResponse {
    std::string message;
    std::string version;
    std::string platform;
};

struct CompleteVersionRequest {
    std::string app_name;
    std::string version;
    std::vector<std::string> platforms;
    std::map<std::string, std::string> sha256s;
};

struct CompleteVersionResponse {
    std::string message;
    std::string version;
};

// JSON reading: nullopt on success, otherwise the JSON reader's error text. Duplicate member names
// are rejected. Writing keeps the members in the order declared above.
#define TINTWELL_UPDATE_JSON_RECORD(Type)                                                                              \
    std::optional<std::string> from_json_text(std::string_view text, Type& out);                                       \
    std::string to_json_text(const Type& record);
TINTWELL_UPDATE_JSON_RECORD(VersionResponse)
TINTWELL_UPDATE_JSON_RECORD(ErrorResponse)
TINTWELL_UPDATE_JSON_RECORD(LatestVersionResponse)
TINTWELL_UPDATE_JSON_RECORD(AppVersion)
TINTWELL_UPDATE_JSON_RECORD(UploadResponse)
TINTWELL_UPDATE_JSON_RECORD(DeleteResponse)
TINTWELL_UPDATE_JSON_RECORD(MultipartCreateResponse)
TINTWELL_UPDATE_JSON_RECORD(MultipartPartResponse)
TINTWELL_UPDATE_JSON_RECORD(MultipartCompleteResponse)
TINTWELL_UPDATE_JSON_RECORD(CompleteVersionRequest)
TINTWELL_UPDATE_JSON_RECORD(CompleteVersionResponse)
#undef TINTWELL_UPDATE_JSON_RECORD

namespace error {
struct HttpError {
    std::string message;  // the HTTP client's error text
};
struct ApiError {
    std::uint16_t status = 0;
    std::string message;
};
struct AuthenticationFailed {};
struct VersionNotFound {};
struct PlatformNotSupported {
    std::string platform;
};
struct IoError {
    std::string message;
};
struct SerializationError {
    std::string message;  // the JSON reader's error text
};
}  // namespace error

struct VersionServerError {
    // Alternatives in the order of their codes 0 to 6.
    std::variant<error::HttpError, error::ApiError, error::AuthenticationFailed, error::VersionNotFound,
                 error::PlatformNotSupported, error::IoError, error::SerializationError>
        value;

    // The text shown to the user, e.g. "API error (429): slow down".
    std::string to_string() const;
};

template <class T>
using Result = platform::Result<T, VersionServerError>;

// The error for a response that is not the expected one: 401 → AuthenticationFailed,
// 404 → VersionNotFound, others → ApiError with the body's "error" member or the whole body.
// A success status here means an unexpected body where none was expected: "null" → ApiError
// "unexpected empty response", anything else → HttpError (decoding).
VersionServerError error_for_response(const platform::http::Response& response);

// Decodes the answer to a listing request: 200 → the "versions" member (an empty list when the
// body is not an object or lacks it), 404 → an empty list, others → error_for_response. The records
// are built as the body is read, with no document in between; a stop request ends the decoding with
// the HttpError "request cancelled".
Result<std::vector<VersionResponse>> decode_version_listing(const platform::http::Response& response,
                                                            std::stop_token stop = {});

// The most of a listing or of an error answer that is read: a version listing is a few kilobytes,
// and a larger body fails the request instead of filling memory.
inline constexpr std::size_t max_listing_bytes = std::size_t(8) << 20;

}  // namespace update
