// The copy forms' texts, digit for digit, for colours whose every digit is known (colorjs.io's numbers rounded
// to each form's decimals), and the rules every form shares: no -0, hues within a turn, alpha only below 1.
#include <app/formats.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::ColorValue;

std::string text_of(std::string_view form, const ColorValue& color)
{
    const app::CopyForm* row = app::find_form(form);
    EXPECT_NE(row, nullptr) << form;
    return row ? app::form_text(*row, color) : "";
}

TEST(CopyForms, EveryFormOfOneColour)
{
    const std::vector<std::string> expected = {
        "#336699",
        "rgb(51 102 153)",
        "hsl(210 50% 40%)",
        "hwb(210 20% 40%)",
        "lab(41.52 -4.57 -33.49)",
        "lch(41.52 33.8 262.23)",
        "oklab(0.4993 -0.033 -0.093)",
        "oklch(0.4993 0.0987 250.43)",
        "color(display-p3 0.2499 0.3952 0.584)",
        "color(srgb-linear 0.0331 0.13287 0.31855)",
        "UIColor(red: 0.2, green: 0.4, blue: 0.6, alpha: 1.0)",
        "Color(red: 0.2, green: 0.4, blue: 0.6)",
        "Color(0xFF336699)",
        "QColor(51, 102, 153)",
        "#FF336699",
        "vec3(0.2, 0.4, 0.6)",
        "vec4(0.2, 0.4, 0.6, 1.0)",
        "--color: #336699;",
    };
    const auto texts = app::form_texts(ColorValue::rgb(0.2f, 0.4f, 0.6f));
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end()), expected);
}

TEST(CopyForms, EdgesOfColours)
{
    struct Case {
        const char* form;
        ColorValue color;
        const char* text;
    };
    const ColorValue half_grey = ColorValue::rgb(0.5f, 0.5f, 0.5f, 0.5f);
    const ColorValue far_red = ColorValue::oklch(0.7f, 0.4f, 30);  // outside every gamut: #ff5843 mapped
    const Case cases[] = {
        {"hex", ColorValue::rgb(0, 0, 0), "#000000"},
        {"hsl", ColorValue::rgb(1, 1, 1), "hsl(0 0% 100%)"},
        {"hwb", ColorValue::rgb(1, 1, 1), "hwb(0 100% 0%)"},
        {"lab", ColorValue::rgb(1, 1, 1), "lab(100 0 0)"},
        {"oklch", ColorValue::rgb(0, 0, 0), "oklch(0 0 0)"},
        {"glsl-vec3", ColorValue::rgb(0, 0, 0), "vec3(0.0, 0.0, 0.0)"},
        // Alpha: a byte where the form has bytes, else three decimals; left out only when it is written as 1.
        {"hex", half_grey, "#80808080"},
        {"rgb", half_grey, "rgb(128 128 128 / 0.5)"},
        {"oklab", half_grey, "oklab(0.5982 0 0 / 0.5)"},
        {"swiftui", half_grey, "Color(red: 0.5, green: 0.5, blue: 0.5, opacity: 0.5)"},
        {"android", half_grey, "Color(0x80808080)"},
        {"qt", half_grey, "QColor(128, 128, 128, 128)"},
        {"css-variable", half_grey, "--color: #80808080;"},
        {"hex", ColorValue::rgb(1, 0, 0, 0.999f), "#ff0000"},
        {"rgb", ColorValue::rgb(1, 0, 0, 0.999f), "rgb(255 0 0 / 0.999)"},
        {"rgb", ColorValue::rgb(1, 0, 0, 0.9996f), "rgb(255 0 0)"},
        {"xaml", ColorValue::rgb(1, 0, 0, 0), "#00FF0000"},
        {"glsl-vec4", ColorValue::rgb(1, 0, 0, 0), "vec4(1.0, 0.0, 0.0, 0.0)"},
        // A hue that rounds up to a whole turn is 0; a colour with no chroma has hue 0, whatever it was given.
        {"oklch", ColorValue::oklch(0.7f, 0.1f, 359.999f), "oklch(0.7 0.1 0)"},
        {"lch", ColorValue::oklch(0.7f, 0.1f, 359.999f), "lch(63.94 33.1 0.67)"},
        {"oklch", ColorValue::oklch(0.5f, 0, 120), "oklch(0.5 0 0)"},
        {"oklch", ColorValue::oklch(0.5f, 0.00004f, 120), "oklch(0.5 0 0)"},
        // Outside sRGB: the sRGB forms are gamut-mapped, the wide forms keep the colour as it is.
        {"hex", far_red, "#ff5843"},
        {"hsl", far_red, "hsl(6.57 100% 63.23%)"},
        {"qt", far_red, "QColor(255, 88, 67)"},
        {"oklch", far_red, "oklch(0.7 0.4 30)"},
        {"display-p3", far_red, "color(display-p3 1.2018 -0.3529 -0.2514)"},
        {"srgb-linear", far_red, "color(srgb-linear 1.88735 -0.1705 -0.07833)"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.form, c.color), c.text) << c.form;
}

TEST(CopyForms, NumbersAsBrowsersWriteThem)
{
    struct Case {
        const char* form;
        platform::color::Vec3 components;  // in the form's own space
        const char* text;
    };
    const Case cases[] = {
        {"lab", {50, -0.001f, 0.004f}, "lab(50 0 0)"},  // no -0
        {"srgb-linear", {-0.000001f, 0.5f, 1}, "color(srgb-linear 0 0.5 1)"},
        {"lch", {50, 20, -30}, "lch(50 20 330)"},
        {"lch", {50, 20, 720.5f}, "lch(50 20 0.5)"},
        {"lch", {50, 0.004f, 120}, "lch(50 0 0)"},  // chroma written 0: the hue says nothing
        {"hsl", {120, 0.004f, 50}, "hsl(0 0% 50%)"},
        {"hwb", {120, 60, 40}, "hwb(0 60% 40%)"},  // whiteness and blackness make a grey
        {"lab", {100.3f, 1, 2}, "lab(100 1 2)"},   // lightness as CSS clamps it when reading
        {"oklch", {-0.01f, 0.1f, 10}, "oklch(0 0.1 10)"},
        {"swift-uicolor", {0.20392f, 1, 0}, "UIColor(red: 0.204, green: 1.0, blue: 0.0, alpha: 1.0)"},
    };
    for (const Case& c : cases) {
        std::string out;
        app::find_form(c.form)->write(out, c.components, 1);
        EXPECT_EQ(out, c.text) << c.form;
    }
}

TEST(CopyForms, GamutsTheColourFits)
{
    struct Case {
        ColorValue color;
        bool srgb, display_p3, rec2020;
    };
    const Case cases[] = {
        {ColorValue::rgb(1, 0, 0), true, true, true},
        {ColorValue::oklch(0.7f, 0.2f, 145), true, true, true},
        {ColorValue::oklch(0.85f, 0.3f, 145), false, true, true},
        {ColorValue::oklch(0.5f, 0.3f, 264), false, false, true},
        {ColorValue::oklch(0.7f, 0.4f, 30), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(app::form_text(app::forms::all[7], c.color));
        EXPECT_EQ(app::in_srgb(c.color), c.srgb);
        EXPECT_EQ(app::in_display_p3(c.color), c.display_p3);
        EXPECT_EQ(app::in_rec2020(c.color), c.rec2020);
    }
}

TEST(CopyForms, EveryRowIsFoundByItsName)
{
    for (const app::CopyForm& form : app::forms::all) EXPECT_EQ(app::find_form(form.name), &form);
    EXPECT_EQ(app::find_form("HEX"), nullptr);
}

}  // namespace
