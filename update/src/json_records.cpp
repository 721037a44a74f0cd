/*
 * Converts the API's records to and from JSON text. Reading parses the text into an nlohmann
 * value, then detail::read chooses the accepted shape for the record's type and read_field fills
 * one member at a time; whatever nlohmann exception that raises is caught in from_json_text and
 * returned as a message. Writing goes through write_object and dump(). Both directions are
 * generated from one member list per record, so that list decides the JSON names, their output
 * order and which members must be present. The text form of VersionServerError is built here too.
 */
#include "json_records.h"

#include <json/strict.h>

#include <vector>

namespace update {
namespace detail {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The general case. Overload resolution prefers a non-template function on an equal match, so
// digest tables and 32-bit numbers go to the stricter overloads below and not through here.
template <class T>
void read_field(const json& json, const char* name, T& out)
{
    // at() throws when the member is missing, which makes each listed member required. Members
    // that are not listed are never asked for and so are ignored.
    json.at(name).get_to(out);
}

// The reader would also turn an array of pairs into a map; only an object is a digest table.
void read_field(const json& json, const char* name, std::map<std::string, std::string>& out)
{
    const auto& value = json.at(name);
    // The parameter hides the alias of the same name, but a name before :: is looked up among
    // types and namespaces only, so json::type_error still means the class.
    if (!value.is_object())
        throw json::type_error::create(302, std::string("type must be object, but is ") + value.type_name(), &value);
    // The conversion throws by itself when a digest is not a string, so the values need no check
    // of their own.
    value.get_to(out);
}

void read_field(const json& json, const char* name, std::uint32_t& out)
{
    const auto& value = json.at(name);
    // The type is tested first, so the 64-bit read happens only for a value stored as unsigned and
    // the comparison sees the full number.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > UINT32_MAX)
        throw json::type_error::create(302, std::string("type must be an unsigned 32-bit number"), &value);
    out = value.get<std::uint32_t>();
}

}  // namespace

// The member's own name becomes the JSON key, so renaming a struct member also changes the format.
// The names json and out refer to the parameters of the generated read_object.
#define TW_READ_FIELD(field) read_field(json, #field, out.field);
#define TW_WRITE_FIELD(field) object[#field] = record.field;
// Defines read_object and write_object for one record. NLOHMANN_JSON_PASTE applies the field macro
// to each listed member, so TW_RECORD(ErrorResponse, error) reads and writes the single key
// "error". ordered_json keeps insertion order, hence the output follows the list and is not
// sorted.
#define TW_RECORD(Type, ...)                                                                                           \
    void read_object(const json& json, Type& out)                                                                      \
    {                                                                                                                  \
        if (!json.is_object())                                                                                         \
            throw json::type_error::create(302, std::string("type must be object, but is ") + json.type_name(),        \
                                           &json);                                                                     \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(TW_READ_FIELD, __VA_ARGS__))                                          \
    }                                                                                                                  \
    ordered_json write_object(const Type& record)                                                                      \
    {                                                                                                                  \
        ordered_json object = ordered_json::object();                                                                  \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(TW_WRITE_FIELD, __VA_ARGS__))                                         \
        return object;                                                                                                 \
    }

// The names and order of VersionResponse's members are repeated in the array form below and in
// ListingReader's table in listing.cpp; the three must change together.
TW_RECORD(VersionResponse, app_name, version, timestamp, platforms, sha256s)
TW_RECORD(ErrorResponse, error)
TW_RECORD(LatestVersionResponse, app_name, version, timestamp, platforms)
TW_RECORD(AppVersion, version, timestamp, platforms)
TW_RECORD(UploadResponse, message, version, platform, sha256)
TW_RECORD(DeleteResponse, message)
TW_RECORD(MultipartCreateResponse, upload_id, key)
TW_RECORD(MultipartPartResponse, part_number, etag)
TW_RECORD(MultipartCompleteResponse, message, version, platform)
TW_RECORD(CompleteVersionRequest, app_name, version, platforms, sha256s)
TW_RECORD(CompleteVersionResponse, message, version)

void read(const json& json, VersionResponse& out)
{
    // Only VersionResponse has this second shape; the other records must be objects.
    if (json.is_array()) {
        // Positional form: [app_name, version, timestamp, platforms, sha256s].
        if (json.size() != 5)
            throw json::type_error::create(302, "a version record given as an array must have 5 elements", &json);
        // nlohmann turns a list of pairs that each start with a string into an object. The
        // elements are copied under their names, so read_object applies the same checks to both
        // shapes: ["a", "1.0", "t", [], {}] gives app_name "a" and version "1.0".
        nlohmann::json object = {{"app_name", json[0]},
                                 {"version", json[1]},
                                 {"timestamp", json[2]},
                                 {"platforms", json[3]},
                                 {"sha256s", json[4]}};
        read_object(object, out);
        return;
    }
    read_object(json, out);
}

// Written out although the template below has the same body: the header declares this overload as
// an ordinary function, and a template instance would not define it.
void read(const json& json, ErrorResponse& out) { read_object(json, out); }

// Lets from_json_text call detail::read for each record type; the two ordinary overloads above
// still win for their own types.
template <class T>
void read(const json& json, T& out)
{
    read_object(json, out);
}

}  // namespace detail

// Defines the two text functions of a record. Reading returns nullopt on success and a message
// otherwise, whether the text was not JSON or a member did not fit; in the second case members
// read before the failure have already been assigned to out. Writing expects UTF-8 strings, since
// dump() throws on others.
#define TW_JSON_TEXT(Type)                                                                                             \
    std::optional<std::string> from_json_text(std::string_view text, Type& out)                                        \
    {                                                                                                                  \
        nlohmann::json value;                                                                                          \
        if (auto parsed = platform::json::parse(text, value); !parsed.ok()) return parsed.error().message;             \
        try {                                                                                                          \
            detail::read(value, out);                                                                                  \
            return std::nullopt;                                                                                       \
        } catch (const nlohmann::json::exception& e) {                                                                 \
            return std::string(e.what());                                                                              \
        }                                                                                                              \
    }                                                                                                                  \
    std::string to_json_text(const Type& record) { return detail::write_object(record).dump(); }

TW_JSON_TEXT(VersionResponse)
TW_JSON_TEXT(ErrorResponse)
TW_JSON_TEXT(LatestVersionResponse)
TW_JSON_TEXT(AppVersion)
TW_JSON_TEXT(UploadResponse)
TW_JSON_TEXT(DeleteResponse)
TW_JSON_TEXT(MultipartCreateResponse)
TW_JSON_TEXT(MultipartPartResponse)
TW_JSON_TEXT(MultipartCompleteResponse)
TW_JSON_TEXT(CompleteVersionRequest)
TW_JSON_TEXT(CompleteVersionResponse)

std::string VersionServerError::to_string() const
{
    // One overload per kind of error. std::visit compiles only if each alternative is covered, so
    // a new kind of error has to be given its text here.
    struct Text {
        std::string operator()(const error::HttpError& e) const { return "HTTP request failed: " + e.message; }
        std::string operator()(const error::ApiError& e) const
        {
            // Status 503 with the message "busy" reads "API error (503): busy".
            return "API error (" + std::to_string(e.status) + "): " + e.message;
        }
        std::string operator()(const error::AuthenticationFailed&) const { return "Authentication failed"; }
        std::string operator()(const error::VersionNotFound&) const { return "Version not found"; }
        std::string operator()(const error::PlatformNotSupported& e) const
        {
            return "Platform not supported: " + e.platform;
        }
        std::string operator()(const error::IoError& e) const { return "IO error: " + e.message; }
        std::string operator()(const error::SerializationError& e) const { return "Serialization error: " + e.message; }
    };
    return std::visit(Text{}, value);
}

}  // namespace update
