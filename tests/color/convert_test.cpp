#include <color/convert.h>
#include <gtest/gtest.h>

#include <cmath>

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

TEST(ColorConvert, EveryByteOfEveryChannelSurvivesOklchRoundTrip)
{
    // Each channel through all 256 values, against a few backgrounds of the other two.
    const float others[] = {0, 128 / 255.0f, 1};
    for (int channel = 0; channel < 3; ++channel)
        for (float other : others)
            for (int byte = 0; byte < 256; ++byte) {
                Vec3 rgb{other, other, other};
                rgb[std::size_t(channel)] = float(byte) / 255.0f;
                const Vec3 back = oklch_to_srgb(srgb_to_oklch(rgb));
                for (std::size_t i = 0; i < 3; ++i) {
                    ASSERT_NEAR(back[i], rgb[i], 1e-5) << "channel " << channel << " byte " << byte;
                    ASSERT_EQ(std::lround(back[i] * 255), std::lround(rgb[i] * 255));
                }
            }
}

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
    EXPECT_FLOAT_EQ(srgb_to_linear(-0.5f), -srgb_to_linear(0.5f));
    EXPECT_FLOAT_EQ(linear_to_srgb(-0.2f), -linear_to_srgb(0.2f));
}

TEST(ColorConvert, AdjustLightnessMovesOnlyOklabLightness)
{
    const Rgba purple{0x71 / 255.0f, 0x46 / 255.0f, 0xE8 / 255.0f, 0.5f};
    const Vec3 before = srgb_to_oklab({purple.r, purple.g, purple.b});
    for (float delta : {0.1f, -0.1f, 0.0f}) {
        const Rgba adjusted = adjust_lightness(purple, delta);
        const Vec3 after = srgb_to_oklab({adjusted.r, adjusted.g, adjusted.b});
        EXPECT_NEAR(after[0], before[0] + delta, 1e-5);
        EXPECT_NEAR(after[1], before[1], 1e-5);
        EXPECT_NEAR(after[2], before[2], 1e-5);
        EXPECT_EQ(adjusted.a, 0.5f);
    }
    // Not clamped: lightening white leaves the gamut.
    EXPECT_GT(adjust_lightness({1, 1, 1, 1}, 0.1f).r, 1.0f);
}

}  // namespace
