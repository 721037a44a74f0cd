// What the window derives from the state: field texts, typed values, swatch text colour, accent and
// notch colours, and pasted text.
#include <app/clipboard_text.h>
#include <app/colors.h>
#include <app/state.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using app::ColorValue;
using app::State;
using platform::color::Rgba;

// Colour channels may differ by 2e-3, about half a byte step (1/255 is 0.0039), which absorbs
// float error in the conversions; alpha is passed through unconverted, so it gets 1e-6.
// EXPECT_NEAR fails for NaN, so a NaN channel must be checked by the caller.
void expect_rgba(Rgba got, Rgba want, const std::string& what)
{
    EXPECT_NEAR(got.r, want.r, 2e-3) << what;
    EXPECT_NEAR(got.g, want.g, 2e-3) << what;
    EXPECT_NEAR(got.b, want.b, 2e-3) << what;
    EXPECT_NEAR(got.a, want.a, 1e-6) << what;
}

// Byte fields cut the fraction off: 0.5 * 255 = 127.5 shows as 127 and 0.999 gives 254, yet exact
// bytes such as 128 / 255 must come back as 128. OKLCH fields round and drop the zero before the
// point. A hue of 359.6 shows as 360 here, whereas the copy forms wrap it to 0.
TEST(ComponentFields, TextsOfBothModes)
{
    const std::vector<std::pair<ColorValue, std::array<std::string, 3>>> cases = {
        {ColorValue::oklch(1, 0, 0), {"1.00", ".00", "0"}},
        {ColorValue::oklch(0.5f, 0.04f, 359.6f), {".50", ".04", "360"}},
        {ColorValue::oklch(0, 0.5f, 120.4f), {".00", ".50", "120"}},
        {ColorValue::rgb(1, 0.5f, 0), {"255", "127", "0"}},
        {ColorValue::rgb(0.999f, 128 / 255.0f, 1 / 255.0f), {"254", "128", "1"}},
    };
    for (const auto& [color, texts] : cases) EXPECT_EQ(app::component_texts(color), texts);
}

TEST(ComponentFields, TypedTextRules)
{
    // No value means the text is refused. Otherwise the result must equal the expected float
    // exactly: a typed 12 is stored as 12 / 255.
    struct Case {
        const char* text;
        bool decimal;  // an OKLCH field, else a byte field
        std::optional<float> value;
    };
    // The whole text has to be a number, so a space at either end or a dangling exponent refuses
    // it. Byte fields take whole numbers from 0 to 255 and refuse 300 instead of clamping it.
    // OKLCH fields check no range here: 2 and 100 both pass.
    const Case cases[] = {
        {"300", false, std::nullopt},
        {"+12", false, 12 / 255.0f},
        {"-1", false, std::nullopt},
        {"", false, std::nullopt},
        {"255", false, 1.0f},
        {"0", false, 0.0f},
        {" 12", false, std::nullopt},
        {"12 ", false, std::nullopt},
        {"1.5", false, std::nullopt},
        {"++1", false, std::nullopt},
        {"99999999999", false, std::nullopt},
        {"2", true, 2.0f},
        {".5", true, 0.5f},
        {"1.", true, 1.0f},
        {"-0.25", true, -0.25f},
        {"+1e-1", true, 0.1f},
        {"1E2", true, 100.0f},
        {"", true, std::nullopt},
        {".", true, std::nullopt},
        {"inf", true, std::nullopt},
        {"nan", true, std::nullopt},
        {"0x1p3", true, std::nullopt},
        {" 1", true, std::nullopt},
        {"1 ", true, std::nullopt},
        {"+-1", true, std::nullopt},
        {"1e", true, std::nullopt},
    };
    // Indices 0 and 1 follow the same rules in both modes; the third component is not part of this
    // loop.
    for (const auto& c : cases)
        for (std::size_t index = 0; index < 2; ++index)
            EXPECT_EQ(app::parse_component_input(c.text, c.decimal ? app::modes::oklch : app::modes::rgb, index),
                      c.value)
                << c.text;
}

TEST(WindowColors, TextOnTheSwatchFollowsLinearLuminanceTimesAlpha)
{
    // The grey 0x77 is 0.47 as an encoded channel but only 0.18 in linear light, so it gets white
    // text. White at alpha 0.6 weighs 1 * 0.6 = 0.6 and gets black, and at alpha 0 it weighs
    // nothing and gets white. The switch therefore lies between 0.18 and 0.6.
    const Rgba black{0, 0, 0, 1}, white{1, 1, 1, 1};
    const std::vector<std::pair<ColorValue, Rgba>> cases = {
        {ColorValue::rgb(1, 1, 1), black},
        {ColorValue::rgb(0, 0, 128 / 255.0f), white},
        {ColorValue::rgb(0x77 / 255.0f, 0x77 / 255.0f, 0x77 / 255.0f), white},  // Y 0.18: looks light
        {ColorValue::rgb(1, 1, 1, 0), white},
        {ColorValue::rgb(1, 1, 1, 0.6f), black},
        {ColorValue::oklch(1, 0, 0), black},
        {ColorValue::oklch(0.3f, 0.1f, 250), white},
    };
    for (const auto& [color, text] : cases) EXPECT_EQ(app::swatch_text_color(color), text);
    // Out of gamut: the swatch gets unclamped channels (the renderer clamps when drawing).
    const Rgba shown = app::display_color(ColorValue::oklch(0.7f, 0.4f, 150, 0.5f));
    // A negative red channel shows that nothing clamped the colour on its way to the renderer.
    EXPECT_LT(shown.r, 0.0f);
    EXPECT_EQ(shown.a, 0.5f);
}

TEST(WindowColors, AccentIsTheContrastColourOnlyForMiddleLuminance)
{
    // The contrast colour differs from every colour in the cases, so a result equal to it can only
    // mean that it was chosen.
    const Rgba contrast{0.2f, 0.4f, 0.6f, 1};
    struct Case {
        ColorValue color;
        Rgba accent;
    };
    const float grey = 0x77 / 255.0f;
    // The middle grey takes the contrast colour whole, its alpha of 1 included, even when the grey
    // itself is transparent. Black and white keep their own channels and alpha. A NaN luminance
    // does not count as middle, so that colour also comes back as it is.
    const std::vector<Case> cases = {
        {ColorValue::rgb(1, 1, 1), {1, 1, 1, 1}},
        {ColorValue::rgb(0, 0, 0), {0, 0, 0, 1}},
        {ColorValue::rgb(grey, grey, grey), contrast},
        {ColorValue::rgb(grey, grey, grey, 0), contrast},  // alpha plays no part
        {ColorValue::rgb(0, 0, 0, 0.5f), {0, 0, 0, 0.5f}},
        {ColorValue::rgb(NAN, 0, 0), {NAN, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        const Rgba got = app::accent_color(c.color, contrast);
        // NaN equals nothing, itself included, so this case asks only whether red stayed NaN.
        if (std::isnan(c.accent.r))
            EXPECT_TRUE(std::isnan(got.r));
        else
            expect_rgba(got, c.accent, "accent");
    }
}

TEST(WindowColors, TheEditedOutlineShowsAgainstTheFieldInBothThemes)
{
    const Rgba white{1, 1, 1, 1}, black{0, 0, 0, 1}, orange{1, 0.5f, 0, 1};
    // The third argument of edited_outline_color is the replacement for a colour too close to the
    // field behind it: white on the light control turns black. Orange stands out from the dark
    // control, so it is kept although white is offered.
    const Rgba light_control{234 / 255.0f, 228 / 255.0f, 230 / 255.0f, 1},
        dark_control{30 / 255.0f, 30 / 255.0f, 30 / 255.0f, 1};
    expect_rgba(app::edited_outline_color(white, light_control, black), black, "white in the light theme");
    expect_rgba(app::edited_outline_color(black, dark_control, white), white, "black in the dark theme");
    expect_rgba(app::edited_outline_color(white, dark_control, white), white, "white in the dark theme");
    expect_rgba(app::edited_outline_color(black, light_control, black), black, "black in the light theme");
    expect_rgba(app::edited_outline_color(orange, dark_control, white), orange, "a colour of its own");
}

TEST(WindowColors, NotchColoursClampOrWrapInTheColoursOwnMode)
{
    // The expected colours go through the same unclamped OKLCH conversion, so the comparison
    // happens in sRGB even for notches outside the gamut.
    const auto oklch = [](float l, float c, float h) {
        const auto rgb = platform::color::oklch_to_srgb({l, c, h});
        return Rgba{rgb[0], rgb[1], rgb[2], 1};
    };
    struct Case {
        ColorValue color;
        std::size_t index;
        Rgba lower, upper;
    };
    // The notches lie 0.15 either side for lightness and RGB, 0.075 for chroma and 75 degrees for
    // hue. Hue wraps: 10 - 75 = -65 becomes 295, and 300 + 75 = 375 becomes 15. The others stop at
    // their ends: chroma 0.45 + 0.075 = 0.525 is held at 0.5, and red 0.1 - 0.15 at 0. The two
    // components not named by the index stay as they are.
    const std::vector<Case> cases = {
        {ColorValue::oklch(0.6f, 0.1f, 10), 2, oklch(0.6f, 0.1f, 295), oklch(0.6f, 0.1f, 85)},
        {ColorValue::oklch(0.6f, 0.1f, 300), 2, oklch(0.6f, 0.1f, 225), oklch(0.6f, 0.1f, 15)},
        {ColorValue::oklch(0.6f, 0.45f, 30), 1, oklch(0.6f, 0.375f, 30), oklch(0.6f, 0.5f, 30)},
        {ColorValue::oklch(1, 0.1f, 30), 0, oklch(0.85f, 0.1f, 30), oklch(1, 0.1f, 30)},
        {ColorValue::rgb(0.1f, 0.5f, 0.5f), 0, {0, 0.5f, 0.5f, 1}, {0.25f, 0.5f, 0.5f, 1}},
        {ColorValue::rgb(0.1f, 0.5f, 0.95f), 2, {0.1f, 0.5f, 0.8f, 1}, {0.1f, 0.5f, 1, 1}},
    };
    for (const auto& c : cases) {
        const auto notches = app::notch_colors(c.color, c.index);
        expect_rgba(notches.lower, c.lower, "lower");
        expect_rgba(notches.upper, c.upper, "upper");
    }
    // Notches inherit the colour's alpha, so a fully transparent colour has fully transparent
    // notches.
    const auto transparent = app::notch_colors(ColorValue::rgb(0.5f, 0.5f, 0.5f, 0), 1);
    EXPECT_EQ(transparent.lower.a, 0.0f);
    EXPECT_EQ(transparent.upper.a, 0.0f);
}

TEST(PastedText, TrimmedOfUnicodeWhiteSpaceThenParsed)
{
    // Trimming works on whole UTF-8 characters at both ends and leaves inner spaces alone. The
    // last case holds the first two of the three bytes of U+2003, which must not pass for that
    // space.
    const std::vector<std::pair<std::string, std::string>> trims = {
        {"  #FF8800\n", "#FF8800"},
        {"\t\r\n\v\f x \u00a0", "x"},
        {"\u3000\u2003ff8800\u2028\u0085", "ff8800"},
        {"a b", "a b"},
        {"\u200b#fff", "\u200b#fff"},  // zero width space is no White_Space
        {"  ", ""},
        {"é ", "é"},
        {"\xe2\x80", "\xe2\x80"},  // a broken sequence is kept, not misread
    };
    for (const auto& [text, trimmed] : trims) EXPECT_EQ(app::trim_white_space(text), trimmed) << text;

    // pasted_color has two layers: an empty optional means there was nothing to paste, while a
    // result inside it is either a colour or a parse error with its message.
    const auto text_of = [](const std::optional<std::string>& clipboard) -> std::string {
        const auto pasted = app::pasted_color(clipboard);
        if (!pasted) return "nothing";
        return pasted->ok() ? app::color_text(pasted->value()) : pasted->error().message;
    };
    EXPECT_EQ(text_of("  #FF8800\n"), "#ff8800");
    EXPECT_EQ(text_of("ff8800"), "#ff8800");
    EXPECT_EQ(text_of("hsl(0 100% 50%)"), "Unsupported color space");
    EXPECT_EQ(text_of("nope"), "Color parsing failed");
    EXPECT_EQ(text_of(std::nullopt), "nothing");        // unreadable clipboard
    EXPECT_EQ(text_of(""), "nothing");                  // empty, or no text on it
    // Emptiness is judged before trimming. This text is empty only afterwards, so it reaches the
    // parser and is reported as an error, unlike the empty string above.
    EXPECT_EQ(text_of(" \n"), "Color parsing failed");  // white space is text
    EXPECT_EQ(text_of(" oklch(0.7 0.15 120) "), "oklch(0.70 0.15 120)");
}

}  // namespace
