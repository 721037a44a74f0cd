/*
 * Decodes the version server's answers: a listing into records, other answers into a
 * VersionServerError. No JSON document is built; the platform's reader reports scalars, keys and
 * the opening and closing of containers to small receivers that keep just enough state to know
 * where they are. decode_version_listing chooses by status between an empty list, ListingReader
 * and error_for_response, which in turn uses NullCheck or ErrorReader on the body. What a receiver
 * collected is used only after the reader has reported success, because text that breaks off
 * halfway has delivered events too.
 */
#include <update/version_api.h>

#include <json/strict.h>

#include <array>
#include <utility>

namespace update {
namespace {

using platform::http::Response;
using platform::json::Type;

VersionServerError http_error(std::string message) { return {error::HttpError{std::move(message)}}; }

// A view into the response and not a copy, so the response has to outlive the reading.
std::string_view body_of(const Response& response) { return response.body; }

// Builds the records of a listing straight from the reader's parts, so the listing costs about its
// records and not a document several times its text. A body that is not JSON must still fail as such
// after a record did not fit, so a mismatch only stops the building and the reading goes on.
class ListingReader final : public platform::json::Events {
public:
    // Handles a value according to the container it stands in. The text is taken by non-const
    // reference so that strings can be moved into the record.
    void scalar(Type type, std::string& text) override
    {
        // Needed for correctness as well as speed: after a mismatch the list is empty, and
        // current() and path() below would have no last element to work with.
        if (skipping()) return;
        switch (top()) {
        case Place::Root:
            break;  // not an object: an empty list
        case Place::RootObject:
            take_versions(type);
            break;
        case Place::Versions:
            mismatch("versions[" + std::to_string(list.size()) + "]",
                     "type must be object or array, but is " + name(type));
            break;
        case Place::Record:
            field(type, text, member_);
            break;
        case Place::RecordArray: {
            // Counts the value before judging it, so end() can tell a short record from a complete
            // one.
            std::size_t index = positions_++;
            if (index >= fields.size()) {
                wrong_length();
                break;
            }
            field(type, text, index);
            break;
        }
        case Place::Platforms:
            if (type != Type::String) {
                // The number of platforms stored so far is the index of the one that does not fit:
                // after two good names in the first record the place is versions[0].platforms[2].
                mismatch(path() + "." + fields[3] + "[" + std::to_string(current().platforms.size()) + "]",
                         "type must be string, but is " + name(type));
                break;
            }
            current().platforms.push_back(std::move(text));
            break;
        case Place::Digests:
            if (type != Type::String) {
                mismatch(path() + "." + fields[4] + "." + digest_key_, "type must be string, but is " + name(type));
                break;
            }
            // emplace keeps the first digest if a key occurs twice. Moving the key away is fine
            // because key() sets it again before the next value.
            current().sha256s.emplace(std::move(digest_key_), std::move(text));
            break;
        }
        // The flag covers one value only; without the reset it would also apply to later ones.
        if (top() == Place::RootObject) versions_next_ = false;
    }

    // Each opened container must be balanced by end(): either a place is pushed, or skip_depth_
    // counts it. Cases that return have dealt with the container, and those that break fall
    // through to the skipping at the bottom.
    void begin(Type container) override
    {
        if (skipping()) {
            ++skip_depth_;
            return;
        }
        switch (top()) {
        // A root that is an array is skipped whole, which leaves an empty list and no failure, as
        // with a scalar root.
        case Place::Root:
            if (container == Type::Object) return enter(Place::RootObject);
            break;
        case Place::RootObject:
            if (versions_next_) {
                versions_next_ = false;
                if (container == Type::Array) return enter(Place::Versions);
                mismatch("versions", "type must be array, but is " + name(container));
            }
            break;
        case Place::Versions:
            // From here current() is this record. The marks and the position counter belong to a
            // single record, so they start afresh with it.
            list.emplace_back();
            seen_ = {};
            positions_ = 0;
            return enter(container == Type::Object ? Place::Record : Place::RecordArray);
        case Place::Record:
            return open_field(container, member_);
        case Place::RecordArray: {
            std::size_t index = positions_++;
            if (index >= fields.size()) {
                wrong_length();
                break;
            }
            return open_field(container, index);
        }
        case Place::Platforms:
            mismatch(path() + "." + fields[3] + "[" + std::to_string(current().platforms.size()) + "]",
                     "type must be string, but is " + name(container));
            break;
        case Place::Digests:
            mismatch(path() + "." + fields[4] + "." + digest_key_, "type must be string, but is " + name(container));
            break;
        }
        // The container just opened counts as one level. For an unread value [[1]] the depth goes
        // 1, 2, 1, 0, and reading resumes after the last closing bracket.
        skip_depth_ = 1;
    }

    void key(std::string& name) override
    {
        if (skipping()) return;
        if (top() == Place::RootObject) versions_next_ = name == "versions";
        if (top() == Place::Record) {
            // fields.size() stands for a member nobody reads. Setting it first keeps an unknown
            // key from inheriting the index of the key before it.
            member_ = fields.size();
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (name == fields[i]) member_ = i;
        }
        // Held until the digest itself arrives as the next event.
        if (top() == Place::Digests) digest_key_ = std::move(name);
    }

    void end() override
    {
        // Must come first: a skipped container never pushed a place, so popping one for it would
        // lose the place of an enclosing container.
        if (skip_depth_ > 0) {
            --skip_depth_;
            return;
        }
        // Containers entered before a mismatch still close afterwards. The stack no longer matters
        // then, and the checks below would need a record that has been dropped.
        if (failed()) return;
        Place closed = top();
        places_.pop_back();
        if (closed == Place::Record || closed == Place::RecordArray) {
            // Catches arrays that are too short; a sixth element was already refused when it
            // arrived.
            if (closed == Place::RecordArray && positions_ != fields.size()) return wrong_length();
            // A record is complete only if all five members occurred, in whatever order. An empty
            // platforms array counts as present, since seen_ marks the member and not its
            // contents.
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (!seen_[i]) return mismatch(path(), "missing member \"" + std::string(fields[i]) + "\"");
        }
    }

    // The finished records, in the order of the text; empty again once a record did not fit.
    std::vector<VersionResponse> list;
    std::optional<std::string> failure;  // the first record that did not fit, and why

private:
    // Where the reader stands. Record and RecordArray are the two shapes of one record: named
    // members, or five values by position.
    enum class Place { Root, RootObject, Versions, Record, RecordArray, Platforms, Digests };
    // The index has three uses: the slot in seen_, the position in the array form, and the kind of
    // value, with 0 to 2 strings, 3 the platforms array and 4 the digests object.
    static constexpr std::array<const char*, 5> fields = {"app_name", "version", "timestamp", "platforms", "sha256s"};

    static std::string name(Type type) { return platform::json::type_name(type); }
    Place top() const { return places_.back(); }
    void enter(Place place) { places_.push_back(place); }
    bool failed() const { return failure.has_value(); }
    // Inside a value nobody reads, or anywhere after a mismatch.
    bool skipping() const { return skip_depth_ > 0 || failed(); }
    // Valid only inside a record and before a mismatch, as it needs a non-empty list.
    VersionResponse& current() { return list.back(); }
    std::string path() const { return "versions[" + std::to_string(list.size() - 1) + "]"; }

    void mismatch(const std::string& where, const std::string& why)
    {
        // Stays the first mismatch because skipping() turns away later values and end() returns
        // early.
        failure = where + ": " + why;
        list.clear();
        // Gives the memory back now, as the rest of the body may still take a while to read.
        list.shrink_to_fit();
    }
    void wrong_length() { mismatch(path(), "a version record given as an array must have 5 elements"); }

    void take_versions(Type type)
    {
        if (versions_next_) mismatch("versions", "type must be array, but is " + name(type));
    }

    // A scalar for field `index` of the current record (fields.size(): a member nobody reads).
    void field(Type type, std::string& text, std::size_t index)
    {
        if (index >= fields.size()) return;
        // Marked even if the type turns out wrong; the mismatch then ends the building anyway.
        seen_[index] = true;
        // Fields 3 and 4 need a container, so no scalar fits them, not even null.
        if (index > 2 || type != Type::String) {
            const char* expected = index == 3 ? "array" : index == 4 ? "object" : "string";
            return mismatch(path() + "." + fields[index],
                            std::string("type must be ") + expected + ", but is " + name(type));
        }
        VersionResponse& record = current();
        // Must stay in the order of the first three entries of fields.
        std::string* targets[] = {&record.app_name, &record.version, &record.timestamp};
        *targets[index] = std::move(text);
    }
    // A container for field `index` of the current record.
    void open_field(Type container, std::size_t index)
    {
        if (index >= fields.size()) {
            skip_depth_ = 1;
            return;
        }
        seen_[index] = true;
        if (index == 3 && container == Type::Array) return enter(Place::Platforms);
        if (index == 4 && container == Type::Object) return enter(Place::Digests);
        const char* expected = index == 3 ? "array" : index == 4 ? "object" : "string";
        // Reached by a container for one of the strings, or by the wrong kind for fields 3 and 4.
        // No skip depth is set, since begin() counts by itself after a failure.
        mismatch(path() + "." + fields[index], std::string("type must be ") + expected + ", but is " + name(container));
    }

    // Starts with Root, which has no closing event of its own, so top() always finds an element.
    std::vector<Place> places_{Place::Root};
    std::size_t skip_depth_ = 0;  // open containers inside a value nobody reads
    bool versions_next_ = false;  // the root object's next value is "versions"
    std::size_t member_ = 0;      // the field the current record's next value is for
    std::size_t positions_ = 0;   // values read of a record given as an array
    std::array<bool, 5> seen_{};
    std::string digest_key_;
};

// Reads an ErrorResponse's "error" member without building the document.
class ErrorReader final : public platform::json::Events {
public:
    void scalar(Type type, std::string& text) override
    {
        // Depth 1 means directly inside the root, so an "error" nested deeper is not taken for the
        // message.
        if (depth_ == 1 && member_is_error_) {
            if (type == Type::String)
                message_ = std::move(text);
            else
                wrong_type_ = true;
        }
        member_is_error_ = false;
    }
    void begin(Type container) override
    {
        // Only the outermost container decides this; a scalar root leaves it false.
        if (depth_ == 0) root_is_object_ = container == Type::Object;
        if (depth_ == 1 && member_is_error_) wrong_type_ = true;
        // The flag belongs to the value that just began, so it must not survive into that value's
        // contents or the next member.
        member_is_error_ = false;
        ++depth_;
    }
    void key(std::string& name) override { member_is_error_ = depth_ == 1 && name == "error"; }
    void end() override { --depth_; }

    // The message, if the document was an ErrorResponse.
    std::optional<std::string> result()
    {
        // One "error" of the wrong type spoils the document, even if another one was a string.
        if (!root_is_object_ || wrong_type_ || !message_) return std::nullopt;
        return std::move(message_);
    }

private:
    std::optional<std::string> message_;
    std::size_t depth_ = 0;
    bool root_is_object_ = false;
    bool member_is_error_ = false;
    bool wrong_type_ = false;
};

// Only whether the document is "null".
class NullCheck final : public platform::json::Events {
public:
    void scalar(Type type, std::string&) override
    {
        // Only the first event counts: null alone arrives as a scalar, while [null] starts with
        // begin() and so leaves is_null false.
        if (first_) is_null = type == Type::Null;
        first_ = false;
    }
    void begin(Type) override { first_ = false; }
    void key(std::string&) override {}
    void end() override {}

    bool is_null = false;

private:
    bool first_ = true;
};

}  // namespace

// Maps an answer that is not a usable result to an error. A success status gets here too, for
// example 204 in reply to a listing, and is reported as an unexpected answer.
VersionServerError error_for_response(const Response& response)
{
    auto status = static_cast<std::uint16_t>(response.status);
    if (response.status >= 200 && response.status <= 299) {
        // Nothing is expected in the body of such an answer; "null" is the only empty value.
        NullCheck body;
        if (auto read = platform::json::read_events(body_of(response), body); !read.ok())
            return http_error("error decoding response body: " + read.error().message);
        if (body.is_null) return {error::ApiError{status, "unexpected empty response"}};
        return http_error("error decoding response body: expected an empty (null) body");
    }
    // 401 and 404 are decided by status alone; their bodies are not read.
    if (response.status == 401) return {error::AuthenticationFailed{}};
    if (response.status == 404) return {error::VersionNotFound{}};
    ErrorReader reader;
    // The message is used only if the whole body was valid JSON. Otherwise, or if it has another
    // shape, the raw body below becomes the message, so a plain text answer is still shown.
    if (platform::json::read_events(body_of(response), reader).ok())
        if (auto message = reader.result()) return {error::ApiError{status, std::move(*message)}};
    return {error::ApiError{status, response.body}};
}

Result<std::vector<VersionResponse>> decode_version_listing(const Response& response, std::stop_token stop)
{
    // An application the server does not know simply has no versions, so this is a success with an
    // empty list.
    if (response.status == 404) return std::vector<VersionResponse>{};
    if (response.status != 200) return error_for_response(response);
    ListingReader reader;
    if (auto read = platform::json::read_events(body_of(response), reader, stop); !read.ok()) {
        // A stop can also end the reading with an error; asking the token first keeps a cancelled
        // request from being reported as a bad body.
        if (stop.stop_requested()) return http_error("request cancelled");
        return http_error("error decoding response body: " + read.error().message);
    }
    // Checked after the reading, so invalid JSON takes precedence over a record that did not fit.
    if (reader.failure) return VersionServerError{error::SerializationError{std::move(*reader.failure)}};
    return std::move(reader.list);
}

}  // namespace update
