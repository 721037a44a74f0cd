/*
 * Tests the colour conversions in single precision: against published or independently computed
 * reference values, by round trips, and by asking which gamut a colour fits. The step functions
 * between sRGB, linear light, OKLab and OKLCh are called directly, while the other spaces are
 * reached through `convert` or through CSS text that is parsed and handed to `to_srgb`, so a
 * parser fault can fail those tests as well. Inputs are tables or loops inside each test and
 * nothing is shared between tests. Tolerances follow the precision of the expected numbers, so a
 * new row needs one that suits its source.
 */
#include <color/convert.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace platform::color;

TEST(ColorConvert, KnownOklchValues)
{
    struct Case {
        Vec3 srgb;
        Vec3 oklch;
    };
    // Reference values of the OKLab definition; hue is meaningless for grey and not compared there.
    const Case cases[] = {
        {{1, 0, 0}, {0.627955f, 0.257683f, 29.2339f}},
        {{0, 1, 0}, {0.866440f, 0.294827f, 142.4953f}},
        {{0, 0, 1}, {0.452014f, 0.313214f, 264.0520f}},
        {{1, 1, 1}, {1.0f, 0.0f, -1}},
        {{0, 0, 0}, {0.0f, 0.0f, -1}},
    };
    // A hue of -1 in the table marks a grey. Its returned hue is still held to 0 to 360, so NaN or
    // a negative angle fails even where the value is not compared.
    for (const auto& c : cases) {
        const Vec3 lch = srgb_to_oklch(c.srgb);
        EXPECT_NEAR(lch[0], c.oklch[0], 1e-4);
        EXPECT_NEAR(lch[1], c.oklch[1], 1e-4);
        EXPECT_GE(lch[2], 0.0f);
        EXPECT_LE(lch[2], 360.0f);
        if (c.oklch[2] >= 0) {
            EXPECT_NEAR(lch[2], c.oklch[2], 1e-2);
        }
    }
}

// Makes 3 channels x 3 backgrounds x 256 bytes = 2304 colours. Among them are black, white and a
// mid grey, where chroma is practically 0 and the hue must still do no harm on the way back.
TEST(ColorConvert, EveryByteOfEveryChannelSurvivesOklchRoundTrip)
{
    // Each channel through all 256 values, against a few backgrounds of the other two.
    const float others[] = {0, 128 / 255.0f, 1};
    for (int channel = 0; channel < 3; ++channel)
        for (float other : others)
            for (int byte = 0; byte < 256; ++byte) {
                Vec3 rgb{other, other, other};
                // Only the channel under test is replaced. With channel 0, background 128/255 and
                // byte 255 the colour is (1, 0.502, 0.502).
                rgb[std::size_t(channel)] = float(byte) / 255.0f;
                const Vec3 back = oklch_to_srgb(srgb_to_oklch(rgb));
                for (std::size_t i = 0; i < 3; ++i) {
                    ASSERT_NEAR(back[i], rgb[i], 1e-5) << "channel " << channel << " byte " << byte;
                    // One byte step is 1/255, about 0.0039, so the 1e-5 allowed above is some
                    // 0.0026 of a step and rounding must land on the starting byte. The assertions
                    // stop at the first failure instead of printing thousands.
                    ASSERT_EQ(std::lround(back[i] * 255), std::lround(rgb[i] * 255));
                }
            }
}

// Walks the chain sRGB, linear, OKLab, OKLCh and then back the same way. Each return step takes
// the previous step's result, so `srgb_back` carries the rounding of all six conversions and still
// has to stay within 1e-6.
TEST(ColorConvert, StepsAreInverses)
{
    const Vec3 srgb{0.2f, 0.6f, 0.9f};
    const Vec3 linear = srgb_to_linear(srgb);
    const Vec3 lab = linear_srgb_to_oklab(linear);
    const Vec3 lch = oklab_to_oklch(lab);
    const Vec3 lab_back = oklch_to_oklab(lch);
    const Vec3 linear_back = oklab_to_linear_srgb(lab_back);
    const Vec3 srgb_back = linear_to_srgb(linear_back);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(lab_back[i], lab[i], 1e-6);
        EXPECT_NEAR(linear_back[i], linear[i], 1e-6);
        EXPECT_NEAR(srgb_back[i], srgb[i], 1e-6);
    }
    // The transfer function's linear toe and its odd extension below 0.
    EXPECT_FLOAT_EQ(srgb_to_linear(0.04f), 0.04f / 12.92f);
    // The curve takes 0.5 to about 0.214, so -0.5 must give about -0.214. Merely continuing the
    // linear toe below 0 would give -0.5 / 12.92, about -0.039.
    EXPECT_FLOAT_EQ(srgb_to_linear(-0.5f), -srgb_to_linear(0.5f));
    // The inverse needs the same mirroring: 0.2 encodes to about 0.485, whereas the toe's factor
    // of 12.92 would give 2.584.
    EXPECT_FLOAT_EQ(linear_to_srgb(-0.2f), -linear_to_srgb(0.2f));
}

// Measures the result in OKLab rather than in sRGB, because there the change is a plain addition
// to the first component while the other two, which hold hue and chroma, stay put.
TEST(ColorConvert, AdjustLightnessMovesOnlyOklabLightness)
{
    const Rgba purple{0x71 / 255.0f, 0x46 / 255.0f, 0xE8 / 255.0f, 0.5f};
    const Vec3 before = srgb_to_oklab({purple.r, purple.g, purple.b});
    // The zero delta checks that the trip to OKLab and back does not itself shift the colour.
    for (float delta : {0.1f, -0.1f, 0.0f}) {
        const Rgba adjusted = adjust_lightness(purple, delta);
        const Vec3 after = srgb_to_oklab({adjusted.r, adjusted.g, adjusted.b});
        EXPECT_NEAR(after[0], before[0] + delta, 1e-5);
        EXPECT_NEAR(after[1], before[1], 1e-5);
        EXPECT_NEAR(after[2], before[2], 1e-5);
        // Compared exactly, since alpha takes no part in the conversion and must come through
        // unchanged, not merely close.
        EXPECT_EQ(adjusted.a, 0.5f);
    }
    // Not clamped: lightening white leaves the gamut.
    EXPECT_GT(adjust_lightness({1, 1, 1, 1}, 0.1f).r, 1.0f);
}

// Parses CSS text and converts it, failing the test when either step does.
Rgba css_to_srgb(const std::string& text)
{
    const auto parsed = parse(text);
    // The function returns a value, so GoogleTest's ASSERT macros, which return nothing, cannot be
    // used here. The failure is recorded and a default colour returned, and the caller goes on to
    // its own comparisons.
    EXPECT_TRUE(parsed.has_value()) << text;
    if (!parsed) return {};
    const auto rgba = to_srgb(*parsed);
    EXPECT_TRUE(rgba.has_value()) << text;
    // `value_or` keeps a failed conversion from reading an empty optional; the expectation above
    // has already failed the test.
    return rgba.value_or(Rgba{});
}

TEST(ColorConvert, ParsedColoursToSrgb)
{
    struct Case {
        std::string text;
        Rgba srgb;
        // The default suits rows whose answer is exact or given to six digits. Rows with inputs
        // rounded to about four digits override it with up to 2e-3, as their own rounding is
        // larger than the conversion's.
        float tolerance = 1e-5f;
    };
    // The wide-gamut and CIE rows are sRGB red as published in those spaces to four digits.
    const Case cases[] = {
        {"#ff8800", {1, 0x88 / 255.0f, 0, 1}},
        {"color(srgb 1.5 -0.5 0)", {1.5f, -0.5f, 0, 1}},  // not clamped
        {"color(srgb-linear 0.5 1 0)", {0.735357f, 1, 0, 1}},
        {"hsl(120 100% 50%)", {0, 1, 0, 1}},
        {"hsl(30 100% 50%)", {1, 0.5f, 0, 1}},
        {"hsl(240, 100%, 25%)", {0, 0, 0.5f, 1}},
        {"hsl(-120 100% 50%)", {0, 0, 1, 1}},  // hue wraps below 0
        {"hsl(480 100% 50%)", {0, 1, 0, 1}},   // and above 360
        {"hsl(0.5turn 50% 50%)", {0.25f, 0.75f, 0.75f, 1}},
        {"hsl(0 0% 40% / 0.5)", {0.4f, 0.4f, 0.4f, 0.5f}},
        {"hwb(0 0% 0%)", {1, 0, 0, 1}},
        {"hwb(120 20% 30%)", {0.2f, 0.7f, 0.2f, 1}},
        {"hwb(0 60% 60%)", {0.5f, 0.5f, 0.5f, 1}},  // white + black > 100% is grey
        {"oklab(0.627955 0.224863 0.125846)", {1, 0, 0, 1}, 1e-4f},
        {"oklch(0.627955 0.257683 29.2339 / 25%)", {1, 0, 0, 0.25f}, 1e-4f},
        {"oklch(1 0 0)", {1, 1, 1, 1}, 1e-4f},
        {"lab(54.29 80.80 69.89)", {1, 0, 0, 1}, 2e-3f},
        {"lch(54.29 106.84 40.85)", {1, 0, 0, 1}, 2e-3f},
        {"lab(100 0 0)", {1, 1, 1, 1}, 1e-4f},
        {"lab(0 0 0)", {0, 0, 0, 1}, 1e-6f},
        {"color(xyz-d65 0.4124 0.2126 0.0193)", {1, 0, 0, 1}, 2e-3f},
        {"color(xyz-d50 0.4360 0.2225 0.0139)", {1, 0, 0, 1}, 2e-3f},
        {"color(display-p3 0.9175 0.2003 0.1386)", {1, 0, 0, 1}, 2e-3f},
        {"color(a98-rgb 0.8590 0 0)", {1, 0, 0, 1}, 2e-3f},
        {"color(prophoto-rgb 0.7022 0.2757 0.1036)", {1, 0, 0, 1}, 2e-3f},
        {"color(rec2020 0.8235 0.3284 0.1803)", {1, 0, 0, 1}, 2e-3f},
        // sRGB #141414 through rec2020's 2.4 gamma, as a web-platform test has it.
        {"color(rec2020 0.1264752 0.1264752 0.1264752)", {20 / 255.0f, 20 / 255.0f, 20 / 255.0f, 1}, 1e-5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Rgba rgba = css_to_srgb(c.text);
        EXPECT_NEAR(rgba.r, c.srgb.r, c.tolerance);
        EXPECT_NEAR(rgba.g, c.srgb.g, c.tolerance);
        EXPECT_NEAR(rgba.b, c.srgb.b, c.tolerance);
        // Alpha ignores the row's tolerance: no colour conversion touches it, so even the loosest
        // rows must return it as written.
        EXPECT_FLOAT_EQ(rgba.a, c.srgb.a);
    }
}

TEST(ColorConvert, EveryRgbSpaceSharesWhiteAndWideGamutsLeaveSrgb)
{
    // Equal components must come out neutral in each of these spaces. For prophoto-rgb that needs
    // an adaptation of the white point, as its white is D50 and sRGB's is D65; without it, white
    // would come out tinted.
    for (const char* space : {"srgb-linear", "display-p3", "a98-rgb", "prophoto-rgb", "rec2020"}) {
        SCOPED_TRACE(space);
        const Rgba white = css_to_srgb(std::string("color(") + space + " 1 1 1)");
        const Rgba grey = css_to_srgb(std::string("color(") + space + " 0.5 0.5 0.5)");
        EXPECT_NEAR(white.r, 1, 1e-4);
        EXPECT_NEAR(white.g, 1, 1e-4);
        EXPECT_NEAR(white.b, 1, 1e-4);
        EXPECT_NEAR(grey.r, grey.g, 1e-4);
        EXPECT_NEAR(grey.g, grey.b, 1e-4);
        // srgb-linear has sRGB's own primaries, so its red is sRGB's red, with nothing above 1 or
        // below 0 to find.
        if (std::string(space) != "srgb-linear") {
            const Rgba red = css_to_srgb(std::string("color(") + space + " 1 0 0)");
            EXPECT_GT(red.r, 1.0f);
            EXPECT_LT(red.g, 0.0f);
        }
    }
}

TEST(ColorConvert, OklabAndOklchParsedColoursRoundTrip)
{
    const Vec3 srgb{0.2f, 0.6f, 0.9f};
    const Vec3 lab = srgb_to_oklab(srgb);
    const Vec3 lch = srgb_to_oklch(srgb);
    // Builds the parsed colours by hand, without text, so only `to_srgb` is tested. The fourth
    // component is alpha, and 0.7 must be returned exactly.
    for (const ParsedColor& parsed : {ParsedColor{Space::Oklab, {lab[0], lab[1], lab[2], 0.7f}},
                                      ParsedColor{Space::Oklch, {lch[0], lch[1], lch[2], 0.7f}}}) {
        const auto back = to_srgb(parsed);
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR(back->r, srgb[0], 1e-5);
        EXPECT_NEAR(back->g, srgb[1], 1e-5);
        EXPECT_NEAR(back->b, srgb[2], 1e-5);
        EXPECT_EQ(back->a, 0.7f);
    }
}

TEST(ColorConvert, SrgbInEverySpace)
{
    // #336699 in each space, as colorjs.io computes it.
    const std::pair<Space, Vec3> cases[] = {
        {Space::SrgbLinear, {0.0331048f, 0.1328683f, 0.3185468f}},
        {Space::DisplayP3, {0.2498513f, 0.3952401f, 0.5840338f}},
        {Space::A98Rgb, {0.2814316f, 0.3994052f, 0.5878867f}},
        {Space::ProphotoRgb, {0.2876614f, 0.3195515f, 0.5045379f}},
        {Space::Rec2020, {0.3460273f, 0.4247406f, 0.6034416f}},
        {Space::XyzD65, {0.1186553f, 0.1250593f, 0.3192661f}},
        {Space::XyzD50, {0.1111875f, 0.1219274f, 0.2408340f}},
        {Space::Hsl, {210, 50, 40}},
        {Space::Hwb, {210, 20, 40}},
        {Space::Lab, {41.520824f, -4.573090f, -33.494195f}},
        {Space::Lch, {41.520824f, 33.804944f, 262.225262f}},
        {Space::Oklab, {0.4993145f, -0.0330435f, -0.0929666f}},
        {Space::Oklch, {0.4993145f, 0.0986644f, 250.433057f}},
    };
    // These are the bytes 0x33, 0x66 and 0x99 over 255. The HSL row can be checked by hand:
    // lightness (0.6 + 0.2) / 2 = 40%, saturation 0.4 / 0.8 = 50%, and hue 240 + 60 * (0.2 - 0.4)
    // / 0.4 = 210.
    const Vec3 srgb{0.2f, 0.4f, 0.6f};
    for (const auto& [space, want] : cases) {
        SCOPED_TRACE(int(space));
        const Vec3 got = convert(srgb, Space::Srgb, space);
        // Starts from the computed value, not from the table's, so it tests that the two
        // directions undo each other whatever the reference digits are.
        const Vec3 back = convert(got, space, Space::Srgb);
        for (std::size_t i = 0; i < 3; ++i) {
            // The tolerance grows with the value because float precision does: a hue of 262 gets
            // about 5e-4, while a component of 0.03 gets little more than 1e-6.
            EXPECT_NEAR(got[i], want[i], std::fabs(want[i]) * 2e-6 + 1e-6);
            EXPECT_NEAR(back[i], srgb[i], 1e-6);
        }
    }
}

TEST(ColorConvert, HuesOfGreysAndFarColours)
{
    // A grey has no hue to give (0, never atan2 of rounding errors); a hue just under a turn stays under it;
    // HSL far outside sRGB turns a negative saturation into the opposite hue.
    EXPECT_EQ(convert({0.5f, 0.5f, 0.5f}, Space::Srgb, Space::Oklch)[2], 0.0f);
    EXPECT_EQ(convert({0.5f, 0.5f, 0.5f}, Space::Srgb, Space::Lch)[2], 0.0f);
    EXPECT_EQ(convert({0.5f, 0.5f, 0.5f}, Space::Srgb, Space::Hsl), (Vec3{0, 0, 50}));
    // Going through OKLab forces the hue to be worked out again from a slightly negative b. That
    // angle is about -0.01 degrees, and bringing it into the turn must not end at 360 itself.
    EXPECT_LT(convert(convert({0.6f, 0.1f, 359.99f}, Space::Oklch, Space::Oklab), Space::Oklab, Space::Oklch)[2],
              360.0f);
    const Vec3 far = convert({2, -1, -1}, Space::Srgb, Space::Hsl);
    EXPECT_GE(far[1], 0.0f);
    // Compared with 0 directly, so the same red reported as a hue near 360 would fail.
    EXPECT_NEAR(far[0], 0, 1e-4);
    // Exact equality: converting a space to itself must hand the components back, as a detour
    // through another space could change their last digits.
    EXPECT_EQ(convert({0.7f, 0.1f, 30}, Space::Oklch, Space::Oklch), (Vec3{0.7f, 0.1f, 30}));
}

TEST(ColorConvert, GamutsWithinFloatNoise)
{
    struct Case {
        Space space;
        Vec3 components;
        // Expected answers for three target gamuts, each asked about the same components.
        bool srgb, display_p3, rec2020;
    };
    // The second and third rows bracket the allowed noise: an overshoot of 0.00005 still counts as
    // inside, one of 0.001 does not. The latter is outside sRGB only, since the wider spaces have
    // room for it.
    const Case cases[] = {
        {Space::Srgb, {1, 0, 0}, true, true, true},
        {Space::Srgb, {1.00005f, -0.00005f, 0.5f}, true, true, true},  // float noise of a converted colour
        {Space::Srgb, {1.001f, 0.5f, 0.5f}, false, true, true},
        {Space::DisplayP3, {0, 1, 0}, false, true, true},
        {Space::Rec2020, {0, 1, 0}, false, false, true},
        {Space::Oklch, {0.7f, 0.4f, 30}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.components));
        EXPECT_EQ(in_gamut(c.components, c.space, Space::Srgb), c.srgb);
        EXPECT_EQ(in_gamut(c.components, c.space, Space::DisplayP3), c.display_p3);
        EXPECT_EQ(in_gamut(c.components, c.space, Space::Rec2020), c.rec2020);
    }
}

TEST(ColorConvert, GamutMappingReducesChromaNotChannels)
{
    struct Case {
        Space space;
        Vec3 components;
        Vec3 srgb;  // colorjs.io's toGamut({method: "css"})
    };
    const Case cases[] = {
        {Space::Oklch, {0.7f, 0.4f, 30}, {1, 0.3451351f, 0.2645751f}},
        {Space::Oklch, {0.9f, 0.3f, 140}, {0.3853421f, 1, 0.1899133f}},
        {Space::Oklch, {0.4f, 0.35f, 264}, {0.0172632f, 0, 0.8948629f}},
        {Space::DisplayP3, {0, 1, 0}, {0, 0.9857637f, 0.1597424f}},
        {Space::Lab, {50, 150, 0}, {0.9716738f, 0, 0.5141924f}},
        {Space::Oklch, {1.2f, 0.2f, 100}, {1, 1, 1}},  // lighter than white is white
        {Space::Oklch, {0, 0.2f, 100}, {0, 0, 0}},
        {Space::Srgb, {0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.components));
        // Takes components in the row's space and returns them in sRGB. A colour already inside,
        // such as the last row, must come back as it was, and lightness at or beyond either end
        // gives plain white or black whatever the chroma.
        const Vec3 mapped = map_to_gamut(c.components, c.space, Space::Srgb);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(mapped[i], c.srgb[i], 1e-5);
    }
    // Clipping oklch(0.7 0.4 30) alone would give pure red, of lightness 0.63; the mapping keeps it within a
    // just noticeable difference.
    const Vec3 mapped = map_to_gamut({0.7f, 0.4f, 30}, Space::Oklch, Space::Srgb);
    // The clipped red's 0.63 would miss by 0.07. The 0.02 allowed is the just noticeable
    // difference that CSS gamut mapping uses.
    EXPECT_NEAR(convert(mapped, Space::Srgb, Space::Oklch)[0], 0.7f, 0.02f);
}

}  // namespace
