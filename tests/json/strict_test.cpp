/*
 * Checks that platform::json::parse takes exactly one JSON value, refuses repeated member names,
 * NUL bytes and excessive nesting, and writes its output only on success. Most cases go through
 * failure_of, which reduces a parse to its error message or nothing; the tests of the built
 * document and of the untouched output call parse directly.
 */
#include <json/strict.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

std::optional<std::string> failure_of(std::string_view text)
{
    nlohmann::json value;
    auto parsed = platform::json::parse(text, value);
    // error() is read only on the failing branch; an empty optional therefore means the text was
    // accepted.
    return parsed.ok() ? std::nullopt : std::optional(parsed.error().message);
}

}  // namespace

TEST(StrictJson, AcceptsOneValueWithWhitespaceAround)
{
    for (std::string_view text :
         {R"({"text":"#ff8800","dark_mode":false})", " \t\r\n{\"a\":1}\n\n", "null", "\"x\"", "[1,2.5,-3,true]",
          // The same name in different objects, at any depth, is no repeat.
          R"({"a":{"a":1,"b":{"a":2}},"b":[{"a":1},{"a":1}]})"}) {
        EXPECT_EQ(failure_of(text), std::nullopt) << text;
    }
}

TEST(StrictJson, BuildsTheDocument)
{
    nlohmann::json value;
    ASSERT_TRUE(platform::json::parse(R"({"text":"#ff8800","dark_mode":true,"n":[1,{"k":null}]})", value).ok());
    EXPECT_EQ(value.at("text"), "#ff8800");
    EXPECT_EQ(value.at("dark_mode"), true);
    // Comparing with the library's own parse checks the nested array and object as a whole.
    EXPECT_EQ(value.at("n"), nlohmann::json::parse(R"([1,{"k":null}])"));
    EXPECT_EQ(value.size(), 3u);
}

TEST(StrictJson, RejectsRepeatsTrailingTextAndNul)
{
    struct Case {
        std::string text;
        const char* message_part;
    };
    // The s suffix keeps the bytes after an embedded NUL. As a plain C string, "{}\0" would shrink
    // to a valid "{}" and the case would test nothing.
    for (const Case& c : std::vector<Case>{
             {R"({"a":1,"a":2})", "duplicate member name \"a\""},
             {R"([{"x":{"a":1,"b":[],"a":{}}}])", "duplicate member name \"a\""},
             {R"({"v":[{"p":1},{"q":2,"q":3}]})", "duplicate member name \"q\""},
             {"{\"text\":\"#ff8800\",\"dark_mode\":false}\0garbage"s, "NUL byte"},
             {"{}\0"s, "NUL byte"},
             {"\"a\0b\""s, "NUL byte"},
             {"{} x", "parse error"},
             {"{}{}", "parse error"},
             {"", "parse error"},
             {"  \n", "parse error"},
             {R"({"a":1,})", "parse error"},
         }) {
        auto failure = failure_of(c.text);
        ASSERT_TRUE(failure.has_value()) << c.text;
        EXPECT_NE(failure->find(c.message_part), std::string::npos) << *failure;
    }
}

TEST(StrictJson, LimitsNesting)
{
    // A depth of 3 gives "[[[]]]".
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_EQ(failure_of(nested(platform::json::max_depth)), std::nullopt);
    EXPECT_EQ(failure_of(nested(platform::json::max_depth + 1)), "JSON nested deeper than 512 levels");
    // At a million levels the limit has to act during reading, since recursion that deep could
    // exhaust the stack.
    EXPECT_EQ(failure_of("{\"a\":" + nested(1000000) + "}"), "JSON nested deeper than 512 levels");
}

TEST(StrictJson, LeavesTheOutputUnchangedOnFailure)
{
    // The first member of the failing text is valid, so a parser that filled value as it read
    // would leave an object here instead of the string.
    nlohmann::json value = "kept";
    EXPECT_FALSE(platform::json::parse(R"({"a":1,"a":2})", value).ok());
    EXPECT_EQ(value, "kept");
}
