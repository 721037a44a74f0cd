/*
 * Tests the CSS colour parser: which texts it accepts, what numbers it gives for them and which
 * texts it turns down. A result holds the colour space, four components with alpha last, and a bit
 * mask of the components written as `none`. Values stay in the space they were written in, so
 * hsl() gives hue and percentages, while hex, names and rgb() give sRGB from 0 to 1. Accepted
 * texts mostly go through one helper that compares the whole result; hues have a test of their
 * own, and rejected texts need only give no value.
 */
#include <color/parse.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

using platform::color::parse;
using platform::color::ParsedColor;
using platform::color::Space;

// One accepted text with its full result. Bit i of `missing` stands for component i, so 0b1001
// means that hue and alpha were `none`. The default of 0 makes the other rows check that no bit is
// set by mistake.
struct Valid {
    std::string text;
    Space space;
    std::array<float, 4> components;
    std::uint8_t missing = 0;
};

// The ASSERT leaves only this helper when a text does not parse, so the caller's loop still
// reaches the remaining rows.
void expect_parses(const Valid& c)
{
    SCOPED_TRACE(c.text);
    const auto parsed = parse(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->space, c.space);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(parsed->components[i], c.components[i], 1e-5) << "component " << i;
    // A `none` component reads as 0, so the mask alone tells it from a written 0.
    EXPECT_EQ(parsed->missing, c.missing);
}

TEST(CssColorParse, HexAndNamedColours)
{
    // A short hex digit is doubled, not padded with 0: the 8 in #f808 is 0x88 = 136, about 0.533,
    // and the final 8 is an alpha of the same size.
    const float x88 = 0x88 / 255.0f;
    const std::vector<Valid> cases = {
        {"#fff", Space::Srgb, {1, 1, 1, 1}},
        {"#FfF", Space::Srgb, {1, 1, 1, 1}},
        {"#f808", Space::Srgb, {1, x88, 0, x88}},
        {"#ff8800", Space::Srgb, {1, x88, 0, 1}},
        {"#FF880080", Space::Srgb, {1, x88, 0, 128 / 255.0f}},
        {"#00000000", Space::Srgb, {0, 0, 0, 0}},
        {"  \t#ff8800\n ", Space::Srgb, {1, x88, 0, 1}},
        {"red", Space::Srgb, {1, 0, 0, 1}},
        {"RebeccaPurple", Space::Srgb, {0x66 / 255.0f, 0x33 / 255.0f, 0x99 / 255.0f, 1}},
        {"PEACHPUFF", Space::Srgb, {1, 0xda / 255.0f, 0xb9 / 255.0f, 1}},
        {"lightgoldenrodyellow", Space::Srgb, {0xfa / 255.0f, 0xfa / 255.0f, 0xd2 / 255.0f, 1}},
        {"darkslategrey", Space::Srgb, {0x2f / 255.0f, 0x4f / 255.0f, 0x4f / 255.0f, 1}},
        {"aliceblue", Space::Srgb, {0xf0 / 255.0f, 0xf8 / 255.0f, 1, 1}},
        {"yellowgreen", Space::Srgb, {0x9a / 255.0f, 0xcd / 255.0f, 0x32 / 255.0f, 1}},
        {"transparent", Space::Srgb, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) expect_parses(c);
}

// Hues are reduced into [0, 360) when parsed, in every unit and every polar function.
TEST(CssColorParse, HueReducedIntoOneTurn)
{
    // Units are turned into degrees before whole turns are taken off: 1.5turn is 540, which leaves
    // 180; -0.25turn is -90, which becomes 270; -400grad is exactly -360, which becomes 0.
    const std::vector<std::pair<std::string, float>> cases = {
        {"oklch(0.7 0.15 -90deg)", 270},   {"oklch(0.5 0.1 450)", 90},   {"oklch(0.5 0.1 380deg)", 20},
        {"oklch(0.5 0.1 360)", 0},         {"oklch(0.5 0.1 720)", 0},    {"oklch(0.5 0.1 -360)", 0},
        {"oklch(0.5 0.1 -0)", 0},          {"oklch(0.5 0.1 -1e-30)", 0}, {"oklch(0.5 0.1 1.5turn)", 180},
        {"oklch(0.5 0.1 -0.25turn)", 270}, {"hsl(-120 50% 50%)", 240},   {"lch(50 10 -400grad)", 0},
    };
    for (const auto& [text, hue] : cases) {
        const auto parsed = parse(text);
        ASSERT_TRUE(parsed) << text;
        // The hue comes first in hsl and third in lch and oklch. An hwb row added to this table
        // would need the first index too.
        const float h = parsed->space == Space::Hsl ? parsed->components[0] : parsed->components[2];
        EXPECT_NEAR(h, hue, 1e-3) << text;
        // Reducing -360 with a remainder function can leave -0, which the comparison above takes
        // for 0; the sign bit shows the difference.
        EXPECT_FALSE(std::signbit(h)) << text;
        // The end of the range is open. Adding 360 to -1e-30 rounds to exactly 360, which must be
        // given as 0.
        EXPECT_TRUE(h >= 0 && h < 360) << text;
    }
    // At this size neighbouring floating-point numbers are far more than a turn apart, so no
    // particular angle is expected, only one in range. 1e300 does not fit a float at all, and a
    // NaN from infinity would fail both comparisons.
    for (const char* huge : {"oklch(0.5 0.1 1e30)", "oklch(0.5 0.1 -1e30)", "oklch(0.5 0.1 1e300deg)"}) {
        const auto parsed = parse(huge);
        ASSERT_TRUE(parsed) << huge;
        EXPECT_TRUE(parsed->components[2] >= 0 && parsed->components[2] < 360) << huge;
    }
}

TEST(CssColorParse, RgbLegacyAndModernWithParseTimeClamping)
{
    // Numbers are divided by 255 without rounding to a byte first, so 127.5 gives 0.5. Channels
    // and alpha are clamped here in the parser: 300 becomes 1, -10 becomes 0, an alpha of 2
    // becomes 1, and 1e999, too large even for a double, ends at 1. An empty comment separates two
    // numbers as a space would.
    const std::vector<Valid> cases = {
        {"rgb(255, 136, 0)", Space::Srgb, {1, 136 / 255.0f, 0, 1}},
        {"rgb(255 136 0)", Space::Srgb, {1, 136 / 255.0f, 0, 1}},
        {"RGBA(255,136,0,.5)", Space::Srgb, {1, 136 / 255.0f, 0, 0.5f}},
        {"rgba(255 136 0)", Space::Srgb, {1, 136 / 255.0f, 0, 1}},
        {"rgb(255 136 0 / 50%)", Space::Srgb, {1, 136 / 255.0f, 0, 0.5f}},
        {"rgb(100%, 0%, 50%)", Space::Srgb, {1, 0, 0.5f, 1}},
        {"rgb(10% 255 0)", Space::Srgb, {0.1f, 1, 0, 1}},  // mixing is allowed in the modern syntax
        {"rgb(127.5 0 0)", Space::Srgb, {0.5f, 0, 0, 1}},
        {"rgb(1e2 +0 -0)", Space::Srgb, {100 / 255.0f, 0, 0, 1}},
        {"rgb(300, -10, 0)", Space::Srgb, {1, 0, 0, 1}},
        {"rgb(150% -5% 0%)", Space::Srgb, {1, 0, 0, 1}},
        {"rgb(0 0 0 / 2)", Space::Srgb, {0, 0, 0, 1}},
        {"rgb(0, 0, 0, -1)", Space::Srgb, {0, 0, 0, 0}},
        {"rgb(1e999 0 0)", Space::Srgb, {1, 0, 0, 1}},
        {"rgb(none 0 0)", Space::Srgb, {0, 0, 0, 1}, 0b0001},
        {"rgb(0 0 0 / NONE)", Space::Srgb, {0, 0, 0, 0}, 0b1000},
        {"rgb(\t255\n0\r0\f)", Space::Srgb, {1, 0, 0, 1}},
        {"rgb( 255 , 0 , 0 )", Space::Srgb, {1, 0, 0, 1}},
        {"rgb(255/**/0 0)", Space::Srgb, {1, 0, 0, 1}},
    };
    for (const auto& c : cases) expect_parses(c);
}

TEST(CssColorParse, PolarAndLabFunctions)
{
    // A percentage is taken of a range that depends on the function: 100% is 125 for a and b of
    // lab, 150 for the chroma of lch, and 0.4 for a, b and chroma in the OK spaces, so 50% chroma
    // in oklch is 0.2. Clamping differs too: lightness is held to its range in the lab and lch
    // families but not in hsl, and negative chroma becomes 0.
    const std::vector<Valid> cases = {
        {"hsl(120, 100%, 50%)", Space::Hsl, {120, 100, 50, 1}},
        {"hsla(120deg, 100%, 50%, 0.5)", Space::Hsl, {120, 100, 50, 0.5f}},
        {"hsl(0.5turn 100 50)", Space::Hsl, {180, 100, 50, 1}},
        {"hsl(120 -10% 150%)", Space::Hsl, {120, 0, 150, 1}},  // only saturation is clamped
        {"hsl(none 0% 0% / none)", Space::Hsl, {0, 0, 0, 0}, 0b1001},
        {"hwb(120 10% 20%)", Space::Hwb, {120, 10, 20, 1}},
        {"hwb(3.14159265rad 0 0)", Space::Hwb, {180, 0, 0, 1}},
        {"lab(50 20 -30)", Space::Lab, {50, 20, -30, 1}},
        {"lab(150% 100% -100%)", Space::Lab, {100, 125, -125, 1}},
        {"lab(-10 0 0)", Space::Lab, {0, 0, 0, 1}},
        {"lch(50 -10 30)", Space::Lch, {50, 0, 30, 1}},
        {"lch(50% 100% 400grad)", Space::Lch, {50, 150, 0, 1}},
        {"oklab(0.5 0.1 -0.1)", Space::Oklab, {0.5f, 0.1f, -0.1f, 1}},
        {"oklab(50% 100% -50%)", Space::Oklab, {0.5f, 0.4f, -0.2f, 1}},
        {"oklch(0.7 0.15 120)", Space::Oklch, {0.7f, 0.15f, 120, 1}},
        {"oklch(1.5 0.8 30)", Space::Oklch, {1, 0.8f, 30, 1}},  // no upper bound on chroma
        {"oklch(-1 -0.1 -30)", Space::Oklch, {0, 0, 330, 1}},
        {"OKLCH(70% 50% 1RAD / 25%)", Space::Oklch, {0.7f, 0.2f, 57.2957795f, 0.25f}},
        {"oklch(0.5 0.1 200grad)", Space::Oklch, {0.5f, 0.1f, 180, 1}},
        {"oklch(none none none)", Space::Oklch, {0, 0, 0, 1}, 0b0111},
    };
    for (const auto& c : cases) expect_parses(c);
}

TEST(CssColorParse, ColorFunctionWithEveryPredefinedSpace)
{
    // Percentages are taken of 1, and plain `xyz` means the D65 variant. Out-of-range components
    // are kept because they name colours beyond the space's gamut. A number too large for a float,
    // such as 1e39, becomes the largest finite one, not infinity.
    const std::vector<Valid> cases = {
        {"color(srgb 1 0.5 0)", Space::Srgb, {1, 0.5f, 0, 1}},
        {"color(srgb 2 -1 50% / 50%)", Space::Srgb, {2, -1, 0.5f, 0.5f}},  // components are not clamped
        {"color(srgb-linear 0.2 0.3 0.4)", Space::SrgbLinear, {0.2f, 0.3f, 0.4f, 1}},
        {"color(display-p3 1 0 0)", Space::DisplayP3, {1, 0, 0, 1}},
        {"color(a98-rgb 0 1 0)", Space::A98Rgb, {0, 1, 0, 1}},
        {"color(prophoto-rgb 0 0 1)", Space::ProphotoRgb, {0, 0, 1, 1}},
        {"color(rec2020 0.1 0.2 0.3)", Space::Rec2020, {0.1f, 0.2f, 0.3f, 1}},
        {"color(xyz 0.1 0.2 0.3)", Space::XyzD65, {0.1f, 0.2f, 0.3f, 1}},
        {"color(xyz-d65 0.1 0.2 0.3)", Space::XyzD65, {0.1f, 0.2f, 0.3f, 1}},
        {"color(XYZ-D50 0.1 none 0.3)", Space::XyzD50, {0.1f, 0, 0.3f, 1}, 0b0010},
        {"color(srgb 1e39 0 0)", Space::Srgb, {FLT_MAX, 0, 0, 1}},
    };
    for (const auto& c : cases) expect_parses(c);
}

TEST(CssColorParse, RejectsWhatIsNoLevel4Colour)
{
    // Many rows are one step from an accepted text. Commas must be used throughout or not at all,
    // and with commas rgb cannot mix numbers and percentages or take `none`. A space before the
    // bracket stops the name being a function, a number may not end in its point, and text left
    // over after a complete colour spoils it. System colours and `currentcolor` are refused too,
    // as they stand for no fixed value.
    const char* cases[] = {
        // hex and keywords
        "",
        "   ",
        "ff8800",
        "#",
        "#ff",
        "#fffff",
        "#fffffff",
        "#fffffffff",
        "#ggg",
        "# fff",
        "#fff f",
        "#fff;",
        "notacolor",
        "red blue",
        "-red",
        "currentcolor",
        "CanvasText",
        "ButtonFace",
        "inherit",
        "none",
        // rgb
        "rgb(1, 2 3)",
        "rgb(1 2, 3)",
        "rgb(1, 2, 3 / 1)",
        "rgb(1 2 3, 1)",
        "rgb(10%, 20, 30)",
        "rgb(none, 0, 0)",
        "rgb(0, 0, 0, none)",
        "rgb(1 2)",
        "rgb(1 2 3 4)",
        "rgb(1 2 3 /)",
        "rgb(1 2 3 / 1 / 1)",
        "rgb(1, 2, 3,)",
        "rgb(,1, 2, 3)",
        "rgb(1 2 3",
        "rgb (1 2 3)",
        "rgb(1px 2 3)",
        "rgb(1deg 2 3)",
        "rgb(1 2 3) x",
        "rgb()",
        "rgb(1. 2 3)",
        "rgb(#fff)",
        "rgb(calc(1) 2 3)",
        "rgb(from red r g b)",
        // other functions
        "hsl(120, 100, 50)",
        "hsl(none, 100%, 50%)",
        "hsl(120px 100% 50%)",
        "hsl(120 100% 50% / 1deg)",
        "hwb(120, 10%, 20%)",
        "lab(50, 20, 30)",
        "lch(50 20 30px)",
        "oklab(0.5 0.1 1deg)",
        "oklch(0.5, 0.1, 30)",
        "oklch(0.5 0.1 30deg 1)",
        "oklch(0.5 0.1 30 / 1 2)",
        "okl(0.5 0.1 30)",
        "oklch(0.5 0.1 50%)",
        "hsl(50% 10% 10%)",
        "color(srgb 1 0)",
        "color(srgb 1 0 0 0)",
        "color(unknown 1 0 0)",
        "color(1 0 0)",
        "color(srgb, 1, 0, 0)",
        "color(srgb 1 0 0deg)",
        "color()",
        // level 5
        "color-mix(in srgb, red, blue)",
        "light-dark(red, blue)",
        "oklch(from red l c h)",
    };
    // The quotes in the message keep the empty and the blank text visible when one of them fails.
    for (const char* text : cases) EXPECT_FALSE(parse(text).has_value()) << '"' << text << '"';
}

}  // namespace
