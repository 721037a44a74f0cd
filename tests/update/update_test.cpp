/*
 * Checks the parts of the updater that can be tested without a server: version records as JSON,
 * the mapping from an HTTP status and body to a listing or an error text, base URLs and platform
 * names, archive entry names, and the SHA-256 hasher. Most tests run a table of inputs through one
 * function and compare the value or text that comes back. The listing tests build their bodies
 * around kRecord and pass results through text_of, so success and failure compare as plain
 * strings. The tests share no changing state and can run in any order.
 */
#include <update/auto_update.h>
#include <update/version_server_client.h>

#include <sha256/sha256.h>

#include <gtest/gtest.h>

using namespace update;
using platform::http::Response;

namespace {

// The two literals join into one JSON object with the five members a record needs. The digest "ab"
// is far shorter than a real one, yet the record is accepted: reading does not check digest
// length.
const char* kRecord = R"({"app_name":"tintwell","version":"0.5.3","timestamp":"2024-05-01T10:00:00Z",)"
                      R"("platforms":["linux-x86_64-gnu"],"sha256s":{"linux-x86_64-gnu":"ab"}})";

// Flattens either outcome to one string, so a single table column can hold both. A success shows
// just the number of records, not what is in them.
std::string text_of(const Result<std::vector<VersionResponse>>& result)
{
    if (!result) return result.error().to_string();
    return std::to_string(result->size()) + " versions";
}

}  // namespace

TEST(VersionRecords, ReadsObjectAndArrayFormsAndIgnoresExtraMembers)
{
    VersionResponse object, array, extra;
    ASSERT_EQ(from_json_text(kRecord, object), std::nullopt);
    // The array form has no member names, so position decides: application, version, timestamp,
    // platforms, digests.
    ASSERT_EQ(from_json_text(R"(["tintwell","0.5.3","2024-05-01T10:00:00Z",["linux-x86_64-gnu"],)"
                             R"({"linux-x86_64-gnu":"ab"}])",
                             array),
              std::nullopt);
    // The unknown members stand before and after the known ones and hold a number and a null, so
    // neither their place nor their type may matter.
    ASSERT_EQ(from_json_text(R"({"size":12,"app_name":"tintwell","version":"0.5.3","timestamp":"2024-05-01T10:00:00Z",)"
                             R"("platforms":["linux-x86_64-gnu"],"sha256s":{"linux-x86_64-gnu":"ab"},"notes":null})",
                             extra),
              std::nullopt);
    // All three spellings must yield the same record.
    for (const VersionResponse* r : {&object, &array, &extra}) {
        EXPECT_EQ(r->app_name, "tintwell");
        EXPECT_EQ(r->version, "0.5.3");
        EXPECT_EQ(r->timestamp, "2024-05-01T10:00:00Z");
        EXPECT_EQ(r->platforms, std::vector<std::string>{"linux-x86_64-gnu"});
        EXPECT_EQ(r->sha256s.at("linux-x86_64-gnu"), "ab");
    }
}

TEST(VersionRecords, RejectsMissingMembersWrongTypesAndDuplicates)
{
    // from_json_text returns nullopt on success and an error otherwise, so each text here must
    // yield a value. With a repeated member neither copy wins: the whole record is refused.
    for (const char* text : {
             R"({"app_name":"t","version":"1.0.0","platforms":[],"sha256s":{}})",                       // no timestamp
             R"({"app_name":"t","version":"1.0.0","timestamp":"x","sha256s":{}})",                      // no platforms
             R"({"app_name":"t","version":"1.0.0","timestamp":"x","platforms":[]})",                    // no sha256s
             R"({"app_name":"t","version":1,"timestamp":"x","platforms":[],"sha256s":{}})",             // number
             R"({"app_name":"t","version":"1","timestamp":"x","platforms":"a","sha256s":{}})",          // not array
             R"({"app_name":"t","version":"1","timestamp":"x","platforms":[],"sha256s":[["a","b"]]})",  // pairs
             R"(["t","1.0.0","x",[]])",                                                                 // 4 values
             R"({"app_name":"t","app_name":"u","version":"1","timestamp":"x","platforms":[],"sha256s":{}})",
             R"(null)",
         }) {
        VersionResponse record;
        EXPECT_NE(from_json_text(text, record), std::nullopt) << text;
    }
}

TEST(VersionRecords, WritesMembersInDeclaredOrder)
{
    CompleteVersionRequest request{"tintwell", "0.5.3", {"macos-arm"}, {{"macos-arm", "00ff"}}};
    // The whole text is compared, which fixes the member order and the absence of spaces as well
    // as the values.
    EXPECT_EQ(to_json_text(request),
              R"({"app_name":"tintwell","version":"0.5.3","platforms":["macos-arm"],"sha256s":{"macos-arm":"00ff"}})");
    MultipartPartResponse part;
    ASSERT_EQ(from_json_text(R"({"part_number":3,"etag":"e"})", part), std::nullopt);
    EXPECT_EQ(part.part_number, 3u);
    EXPECT_EQ(to_json_text(part), R"({"part_number":3,"etag":"e"})");
}

TEST(VersionServerErrorText, EveryKind)
{
    using namespace update::error;
    struct Case {
        VersionServerError error;
        const char* text;
    };
    // The inner braces build the error from one of its kinds, and to_string must then choose the
    // text for that kind, adding the status, platform or message it carries.
    for (const Case& c : std::vector<Case>{
             {{HttpError{"Couldn't connect to server"}}, "HTTP request failed: Couldn't connect to server"},
             {{ApiError{429, "slow down"}}, "API error (429): slow down"},
             {{AuthenticationFailed{}}, "Authentication failed"},
             {{VersionNotFound{}}, "Version not found"},
             {{PlatformNotSupported{"linux-arm"}}, "Platform not supported: linux-arm"},
             {{IoError{"disk full"}}, "IO error: disk full"},
             {{SerializationError{"bad"}}, "Serialization error: bad"},
         }) {
        EXPECT_EQ(c.error.to_string(), c.text);
    }
}

TEST(VersionListing, MapsStatusesAndBodies)
{
    struct Case {
        long status;
        std::string body;
        std::string expected;  // "<n> versions" or the error text (a prefix for the JSON reader's texts)
    };
    // The listing ends in "]}". Cases below cut those two characters off and append a third
    // element, which is why their errors name versions[2].
    std::string listing = std::string(R"({"versions":[)") + kRecord + "," + kRecord + "]}";
    // A 404 counts as an empty listing, and so does valid JSON without a top-level "versions"
    // member. Once that member exists, a wrong type is a serialization error that names the path
    // to the bad value. Broken JSON takes precedence over a misfitting record. For an API error
    // the text is the body's "error" string if there is one, otherwise the body as it stands:
    // {"error":5} is kept whole because 5 is not a string.
    for (const Case& c : std::vector<Case>{
             {200, listing, "2 versions"},
             {200, R"({"versions":[]})", "0 versions"},
             {404, "no such app", "0 versions"},
             {200, R"({"other":1})", "0 versions"},
             {200, R"([1,2])", "0 versions"},
             {200, R"("text")", "0 versions"},
             {200, R"({"versions":null})", "Serialization error: "},
             {200, R"({"versions":{}})", "Serialization error: "},
             {200, R"({"versions":[{"app_name":"t"}]})",
              "Serialization error: versions[0]: missing member \"version\""},
             {200, listing.substr(0, listing.size() - 2) + R"(,["t","1.0.0","x",[]]]})",
              "Serialization error: versions[2]: a version record given as an array must have 5 elements"},
             {200, listing.substr(0, listing.size() - 2) + ",7]}",
              "Serialization error: versions[2]: type must be object or array, but is number"},
             {200, R"({"versions":[["t","1.0.0","x",["a",{}],{}]]})",
              "Serialization error: versions[0].platforms[1]: type must be string, but is object"},
             {200, R"({"versions":[["t","1.0.0","x",[],{"a":1}]]})",
              "Serialization error: versions[0].sha256s.a: type must be string, but is number"},
             // A record that does not fit still leaves a body that is not JSON failing as such.
             {200, R"({"versions":null,"x":[}})", "HTTP request failed: error decoding response body: "},
             {200, R"({"notes":{"versions":[1]},"versions":[]})", "0 versions"},
             {200, "not json", "HTTP request failed: error decoding response body: "},
             // Anything after the one value rejects the body, also behind a NUL byte.
             {200, listing + std::string("\0garbage", 8), "HTTP request failed: error decoding response body: "},
             {200, listing + " []", "HTTP request failed: error decoding response body: "},
             {200, R"({"versions":[{"app_name":"t","sha256s":{"a":"1","a":"2"}}]})",
              "HTTP request failed: error decoding response body: "},
             // A record in array form copies its values: deep nesting must not reach that.
             {200, R"({"versions":[[)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"","",[],{}]]})",
              "HTTP request failed: error decoding response body: "},
             {429, R"({"error":"slow down"})", "API error (429): slow down"},
             {429, "slow down please", "API error (429): slow down please"},
             {500, R"({"error":5})", R"(API error (500): {"error":5})"},
             {401, R"({"error":"bad key"})", "Authentication failed"},
             {204, "null", "API error (204): unexpected empty response"},
             {204, "", "HTTP request failed: error decoding response body: "},
             {201, "{}", "HTTP request failed: error decoding response body: "},
         }) {
        std::string text = text_of(decode_version_listing(Response{c.status, c.body}));
        // Compares only as many characters as the expected text has, so a longer message also
        // passes.
        EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << c.status << " " << c.body;
        // A trailing space marks an expected text that the JSON reader continues in its own words.
        // Those words are not fixed here, but there must be some.
        if (c.expected.back() == ' ') {
            EXPECT_GT(text.size(), c.expected.size()) << "the reader's text is missing";
        }
    }
}

TEST(VersionListing, StopRequestEndsTheDecoding)
{
    std::string listing = R"({"versions":[)";
    // The comma goes before each record except the first, where i is 0.
    for (int i = 0; i < 2000; ++i) listing += std::string(i ? "," : "") + kRecord;
    listing += "]}";
    std::stop_source stop;
    // Decoding the same body before the stop proves it valid, so the later error can come from the
    // token alone.
    ASSERT_EQ(text_of(decode_version_listing(Response{200, listing}, stop.get_token())), "2000 versions");
    stop.request_stop();
    EXPECT_EQ(text_of(decode_version_listing(Response{200, listing}, stop.get_token())),
              "HTTP request failed: request cancelled");
}

TEST(VersionServerClient, NormalisesBaseUrlAndAddsAuthOnlyWithKey)
{
    // Every trailing slash goes, not just one; otherwise appending a path such as "/x" would
    // double it.
    EXPECT_EQ(VersionServerClient("https://v.example///").base_url(), "https://v.example");
    EXPECT_EQ(VersionServerClient("https://v.example").base_url(), "https://v.example");
    // The request goes in with no headers, so the size of 1 below shows that exactly one was
    // added.
    auto with_key = VersionServerClient("https://v.example", "k3y").add_auth_header({"https://v.example/x", {}});
    ASSERT_EQ(with_key.headers.size(), 1u);
    EXPECT_EQ(with_key.headers[0].name, "Authorization");
    EXPECT_EQ(with_key.headers[0].value, "Bearer k3y");
    EXPECT_TRUE(VersionServerClient("https://v.example").add_auth_header({"https://v.example/x", {}}).headers.empty());
}

TEST(VersionServerClient, SupportsThePublishedPlatformsAndItsOwnBuild)
{
    const std::string own = AutoUpdater::get_platform_string();
    for (const char* name : {"macos-arm", "macos-intel", "windows-x86_64-gnu", own.c_str()})
        EXPECT_TRUE(is_supported_platform(name)) << name;
    // Names must match exactly: an upper-case W or a trailing space is enough to be refused.
    for (const char* name : {"", "linux-arm", "Windows-x86_64-gnu", "macos-arm "})
        EXPECT_FALSE(is_supported_platform(name)) << name;
#ifdef _WIN32
    EXPECT_EQ(AutoUpdater::get_platform_string(), "windows-x86_64-gnu");
#else
    EXPECT_EQ(AutoUpdater::get_platform_string(), "linux-x86_64-gnu");
#endif
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the URL
    // starts with https.
    EXPECT_EQ(default_version_server_url().rfind("https://", 0), 0u);
}

TEST(ArchiveEntryNames, OnlyRelativeNamesInsideTheRootAreSafe)
{
    // Dots matter only when a whole part is "..", so "..name" and "a/..b/c" pass. COM10 and LPT
    // pass because a device name takes exactly one digit.
    for (const char* safe :
         {"tintwell", "bin/tintwell", "dir/", "a/./b", "..name", "name..", "a/..b/c",
          // Only whole parts (before any extension) name Windows devices.
          "console.txt", "conx", "nul_check", "COM10", "LPT", "com.dll", "bin/auxiliary/x", "xcon", "my.con"})
        EXPECT_TRUE(is_safe_entry_name(safe)) << safe;
    // These are refused on Linux builds too. A backslash separates parts just as a slash does, and
    // "a/.." fails although it would resolve to the root itself. The bytes C2 B9 and C2 B3 are
    // superscript one and three in UTF-8, which count as device digits. "NUL .txt" fails because
    // the space before the extension does not hide the device name.
    for (const char* unsafe :
         {"", "/etc/passwd", "../tintwell", "a/../../b", "a/..", "..", "..\\x", "a\\..\\..\\b", "\\abs", "C:/x", "C:x",
          // Alternate data streams.
          "tintwell.exe:payload", "bin/a:b", "x::$DATA",
          // Windows devices in any case, any directory, with or without extension.
          "CON", "prn", "Aux.txt", "nul.tar.gz", "COM1", "com9.dll", "LPT1", "lpt9.txt", "COM0", "bin/NUL", "con/x",
          "a\\Con.exe", "NUL .txt", "COM\xC2\xB9", "lpt\xC2\xB3.log"})
        EXPECT_FALSE(is_safe_entry_name(unsafe)) << unsafe;
}

TEST(Sha256, DigestOfPiecesIsTheDigestOfTheWhole)
{
    std::string text(100000, 'a');
    // Letters that cycle every 26 bytes make the pieces differ, so a piece lost, repeated or out
    // of order changes the digest.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    auto bytes = std::as_bytes(std::span(text));
    platform::sha256::Hasher hasher;
    // 7919 is not a multiple of SHA-256's 64-byte block, so pieces end in the middle of blocks and
    // the hasher must carry the rest over. 100000 bytes make twelve full pieces and a last one of
    // 4972, which is what the min is for.
    for (std::size_t at = 0; at < bytes.size(); at += 7919)
        hasher.update(bytes.subspan(at, std::min<std::size_t>(7919, bytes.size() - at)));
    EXPECT_EQ(hasher.finish().value(), platform::sha256::digest(bytes).value());
    platform::sha256::Hasher abc;
    abc.update(std::as_bytes(std::span(std::string_view("abc"))));
    // The well-known test vector for "abc" ties the hasher to the standard; the comparison above
    // shows only that the two ways of hashing agree.
    EXPECT_EQ(platform::sha256::to_hex(abc.finish().value()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Used up: a second digest is an error value, not an exception.
    auto again = abc.finish();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "SHA-256 computation failed");
}
