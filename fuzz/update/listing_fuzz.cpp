// The version listing and error answers, decoded as the client does (records built as the text is read)
// beside a plain decoding through a whole document: both must agree on every body.
#include <update/version_api.h>

#include <json/strict.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace {

// What the reference decoding concludes: a list, text the strict reader refuses, or valid JSON
// whose versions have the wrong shape.
enum class Kind { Listed, Undecodable, Mismatch };

struct Reference {
    Kind kind = Kind::Listed;
    std::vector<update::VersionResponse> list;
};

// A document that is no object, or has no "versions", counts as an empty list: {} and [1] both
// give Listed with no records, while {"versions":3} is a Mismatch.
Reference through_document(const std::string& body)
{
    nlohmann::json document;
    if (!platform::json::parse(body, document).ok()) return {Kind::Undecodable, {}};
    if (!document.is_object() || !document.contains("versions")) return {};
    const auto& versions = document["versions"];
    if (!versions.is_array()) return {Kind::Mismatch, {}};
    Reference out;
    for (const auto& item : versions) {
        update::VersionResponse record;
        // A true result means failure here, and a single bad item discards the records gathered so
        // far.
        if (update::from_json_text(item.dump(), record)) return {Kind::Mismatch, {}};
        out.list.push_back(std::move(record));
    }
    return out;
}

bool same(const update::VersionResponse& a, const update::VersionResponse& b)
{
    return a.app_name == b.app_name && a.version == b.version && a.timestamp == b.timestamp &&
           a.platforms == b.platforms && a.sha256s == b.sha256s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string body(reinterpret_cast<const char*>(data), size);
    auto result = update::decode_version_listing({200, body});
    Reference expected = through_document(body);
    if (result) {
        // Sizes are compared first so that the loop can index both lists; order matters too.
        if (expected.kind != Kind::Listed || result->size() != expected.list.size()) std::abort();
        for (std::size_t i = 0; i < result->size(); ++i)
            if (!same((*result)[i], expected.list[i])) std::abort();
    } else {
        // Each failure must be of the kind the reference found. Any other error type aborts, and
        // so does failing on a body the reference could list.
        const auto& error = result.error().value;
        bool undecodable = std::holds_alternative<update::error::HttpError>(error);
        bool mismatch = std::holds_alternative<update::error::SerializationError>(error);
        if (!(undecodable && expected.kind == Kind::Undecodable) && !(mismatch && expected.kind == Kind::Mismatch))
            std::abort();
        (void)result.error().to_string();
    }

    // An error answer's message: the "error" member of an ErrorResponse, else the whole body.
    auto error = update::error_for_response({429, body});
    // Null when the error holds another type, hence the test of the pointer before its fields.
    const auto* api = std::get_if<update::error::ApiError>(&error.value);
    update::ErrorResponse parsed;
    // A true result means the body is no ErrorResponse, so the whole body is expected as the
    // message.
    std::string message = update::from_json_text(body, parsed) ? body : parsed.error;
    if (!api || api->status != 429 || api->message != message) std::abort();

    update::VersionResponse record;
    // Only a record that was read successfully is written back, and its text is not compared.
    if (!update::from_json_text(body, record)) (void)update::to_json_text(record);
    return 0;
}
