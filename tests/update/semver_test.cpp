/*
 * Parses version texts and checks the printed form, the error messages and the two orderings.
 * Texts expected to be valid go through must_parse, which records a failure and hands back a
 * default Version; the error test calls parse directly because it needs the error itself. The
 * comparison operators form a total order in which build metadata breaks ties, while
 * compare_precedence ignores that metadata, so the two are tested apart.
 */
#include <semver/semver.h>

#include <gtest/gtest.h>

using platform::semver::parse;
using platform::semver::Version;

namespace {

Version must_parse(const char* text)
{
    auto result = parse(text);
    // ADD_FAILURE records without returning, which a function with a return value needs: the
    // ASSERT macros compile only in void functions.
    if (!result) ADD_FAILURE() << text << ": " << result.error().message;
    return result ? *result : Version{};
}

}  // namespace

TEST(Semver, ValidTextsRoundTripToCanonicalText)
{
    // The last text is 2^64 - 1, the largest number a 64-bit field holds; "001" shows that build
    // metadata keeps its leading zeros.
    for (const char* text : {"0.5.2", "0.0.0", "1.2.3-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0-x.7.z.92",
                             "1.0.0-x-y-z.--", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
                             "1.0.0+21AF26D3----117B344092BD", "1.0.0+001", "18446744073709551615.0.0"}) {
        EXPECT_EQ(platform::semver::to_string(must_parse(text)), text);
    }
    Version v = must_parse("10.20.30-rc.1+b.2");
    EXPECT_EQ(v.major, 10u);
    EXPECT_EQ(v.minor, 20u);
    EXPECT_EQ(v.patch, 30u);
    EXPECT_EQ(v.pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v.build, (std::vector<std::string>{"b", "2"}));
}

TEST(Semver, InvalidTextsGiveReadableErrors)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // The list type is spelled out because a range-for cannot deduce an element type from nested
    // braces.
    for (const Case& c : std::initializer_list<Case>{
             {"v1.2.3", "unexpected character 'v' while parsing major version number"},
             {"1.2", "unexpected end of input after minor version number, expected '.'"},
             {"", "empty string, expected a semantic version"},
             {"01.2.3", "invalid leading zero in major version number"},
             {"1.02.3", "invalid leading zero in minor version number"},
             {"1.2.3-01", "invalid leading zero in pre-release identifier"},
             {"1.2.3-", "empty identifier segment in pre-release identifier"},
             {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
             {"1.2.3+", "empty identifier segment in build metadata"},
             {"1.2.3+a+b", "unexpected character '+' in build metadata"},
             {"1.2.3 ", "unexpected character ' ' after patch version number"},
             {"1.2.3.4", "unexpected character '.' after patch version number"},
             {"1.2.-3", "unexpected character '-' while parsing patch version number"},
             {"18446744073709551616.0.0", "value of major version number exceeds the largest 64-bit number"},
             {"1.2.3-é", "unexpected byte 0xc3 in pre-release identifier"},
         }) {
        auto result = parse(c.text);
        // Reading error() needs a failed result, so an accepted text ends the test here instead of
        // going on to the message check.
        ASSERT_FALSE(result.ok()) << c.text;
        EXPECT_EQ(result.error().message, c.message) << c.text;
    }
}

TEST(Semver, PrecedenceFollowsTheStandardsExamples)
{
    // Each text is lower than the next one.
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                               "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                               "1.1.0",       "2.0.0",         "2.1.0",
                               "2.1.1",       "10.0.0",        "18446744073709551615.0.0"};
    // Compares all 105 pairs of the 15 texts, not just neighbours, so an ordering that is not
    // transitive shows up too.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        for (std::size_t j = i + 1; j < std::size(ascending); ++j) {
            EXPECT_LT(must_parse(ascending[i]), must_parse(ascending[j])) << ascending[i] << " < " << ascending[j];
            EXPECT_GT(must_parse(ascending[j]), must_parse(ascending[i]));
        }
    }
    EXPECT_EQ(must_parse("0.5.2"), must_parse("0.5.2"));
}

TEST(Semver, PrecedenceIgnoresBuildMetadata)
{
    using platform::semver::compare_precedence;
    EXPECT_EQ(compare_precedence(must_parse("0.5.2+build.7"), must_parse("0.5.2")), std::strong_ordering::equal);
    EXPECT_EQ(compare_precedence(must_parse("1.0.0-rc.1+a"), must_parse("1.0.0-rc.1+b")), std::strong_ordering::equal);
    // The pre-release decides first: rc.1 stays below the plain release whatever metadata follows
    // it.
    EXPECT_EQ(compare_precedence(must_parse("1.0.0-rc.1+zzz"), must_parse("1.0.0")), std::strong_ordering::less);
    EXPECT_EQ(compare_precedence(must_parse("0.5.3+a"), must_parse("0.5.2+z")), std::strong_ordering::greater);
}

TEST(Semver, BuildMetadataOnlyBreaksTies)
{
    EXPECT_LT(must_parse("1.0.0"), must_parse("1.0.0+build"));
    // Numeric identifiers compare by value, so 2 is below 10 although "10" sorts first as text.
    EXPECT_LT(must_parse("1.0.0+2"), must_parse("1.0.0+10"));
    // Equal values still need an order: 01 ranks above 1, which keeps different texts from
    // comparing equal.
    EXPECT_LT(must_parse("1.0.0+1"), must_parse("1.0.0+01"));
    EXPECT_LT(must_parse("1.0.0+9"), must_parse("1.0.0+a"));
    EXPECT_LT(must_parse("1.0.0-rc.1+zzz"), must_parse("1.0.0+aaa"));
    EXPECT_LT(must_parse("0.5.2+zzz"), must_parse("0.5.3"));
}
