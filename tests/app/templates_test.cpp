// User templates: what they write for colours of every space, that they reproduce the built-in forms digit for
// digit, what they refuse and why, and how a form is found by its name.
#include <app/templates.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

using app::Template;

app::FormColor parsed(std::string_view css)
{
    auto color = app::parse_css_color(css);
    EXPECT_TRUE(color.ok()) << css;
    return color ? app::form_color(*color) : app::FormColor{};
}

std::string rendered(const Template& parsed_template, std::string_view css)
{
    std::string out;
    parsed_template.write(out, parsed(css));
    return out;
}

// In and out of sRGB, greys, a hue a hair below a turn, black and white.
constexpr std::string_view opaque[] = {
    "#336699",
    "white",
    "black",
    "oklch(0.7 0.4 30)",
    "oklch(0.7 0.1 359.999)",
    "oklch(0.5 0.00004 120)",
    "lab(50 40 -20)",
    "hsl(120 0% 50%)",
    "hwb(30 60% 60%)",
    "rgb(128 128 128.004)",  // a hair from grey: hue written 0 by the forms, not by the conversion
    "color(display-p3 1 0 0)",
    "lch(120 20 40)",
};
constexpr std::string_view translucent[] = {"rgb(128 128 128 / 0.5)", "oklch(0.7 0.4 30 / 0.25)", "#ff000000"};

enum class Colours { Opaque, AlsoTranslucent };

TEST(Templates, WriteWhatTheySay)
{
    struct Case {
        std::string_view text;
        std::string_view same_as;  // a built-in form it must match for every colour above, or else …
        Colours colours = Colours::Opaque;
        std::string_view expected = {};  // … its text for `color`
        std::string_view color = "#336699";
    };
    const Case cases[] = {
        // The built-in forms, built again: their alpha only where they always write it.
        {"#{hex}", "hex"},
        {"rgb({r} {g} {b})", "rgb"},
        {"hsl({h} {s}% {l}%)", "hsl"},
        {"hwb({hwb.h} {hwb.w}% {hwb.b}%)", "hwb"},
        {"lab({lab.l} {lab.a} {lab.b})", "lab"},
        {"lch({lch.l} {lch.c} {lch.h})", "lch"},
        {"oklab({oklab.l} {oklab.a} {oklab.b})", "oklab"},
        {"oklch({oklch.l} {oklch.c} {oklch.h})", "oklch"},
        {"color(display-p3 {display-p3.r} {display-p3.g} {display-p3.b})", "display-p3"},
        {"color(srgb-linear {srgb-linear.r} {srgb-linear.g} {srgb-linear.b})", "srgb-linear"},
        {"UIColor(red: {srgb.r}, green: {srgb.g}, blue: {srgb.b}, alpha: {alpha})", "swift-uicolor",
         Colours::AlsoTranslucent},
        {"Color(red: {srgb.r}, green: {srgb.g}, blue: {srgb.b})", "swiftui"},
        {"Color(0x{AHEX})", "android", Colours::AlsoTranslucent},
        {"QColor({r}, {g}, {b})", "qt"},
        {"#{AHEX}", "xaml", Colours::AlsoTranslucent},
        {"vec3({srgb.r}, {srgb.g}, {srgb.b})", "glsl-vec3", Colours::AlsoTranslucent},
        {"vec4({srgb.r}, {srgb.g}, {srgb.b}, {alpha})", "glsl-vec4", Colours::AlsoTranslucent},
        {"--color: #{hex};", "css-variable"},
        // Braces, and text with nothing to fill in.
        {"{{{hex}}}", {}, {}, "{336699}"},
        {"}}{{", {}, {}, "}{"},
        {"", {}, {}, ""},
        {"Farbe: schön", {}, {}, "Farbe: schön"},
        // Hex digits in both cases and every order, alpha included.
        {"{hex} {HEX} {hexa} {HEXA} {ahex} {AHEX}",
         {},
         {},
         "ff8000 FF8000 ff800080 FF800080 80ff8000 80FF8000",
         "rgb(255 128 0 / 0.5)"},
        // Precision: exactly N decimals; percentages of CSS's reference ranges.
        {"{r:.2} {srgb.r:.3} {alpha:.2} {lab.l:.0}", {}, {}, "51.00 0.200 1.00 42"},
        {"{r%} {g%:.1} {b%:.0} {srgb.b%}", {}, {}, "20% 40.0% 60% 60%"},
        {"{a} {alpha} {alpha%} {a%}", {}, {}, "128 0.5 50% 50%", "rgb(0 0 0 / 0.5)"},
        {"{lab.l%} {lab.a%} {lab.b%:.1}", {}, {}, "50% 50% -20.0%", "lab(50 62.5 -25)"},
        {"{lch.l%} {lch.c%}", {}, {}, "50% 25%", "lch(50 37.5 10)"},
        {"{oklab.a%} {oklch.l%} {oklch.c%}", {}, {}, "50% 60% 50%", "oklch(0.6 0.2 0)"},
        {"{s%} {l%} {hwb.w%}", {}, {}, "50% 40% 20%"},
        // A hue rounded up to a whole turn is 0, with any decimals.
        {"{oklch.h:.0} {oklch.h:.2}", {}, {}, "0 359.60", "oklch(0.7 0.1 359.6)"},
        // Out of sRGB: the wide numbers as they are, the sRGB ones mapped as the sRGB forms are (clipping
        // would give green 0.0).
        {"{display-p3.r} {display-p3.g} {srgb-linear.r:.2} {srgb-linear.g:.2} {srgb.g}",
         {},
         {},
         "1 0 1.22 -0.04 0.045",
         "color(display-p3 1 0 0)"},
    };
    for (const Case& c : cases) {
        auto parsed_template = Template::parse(c.text);
        ASSERT_TRUE(parsed_template.ok()) << c.text << ": " << parsed_template.error().message;
        if (c.same_as.empty()) {
            EXPECT_EQ(rendered(*parsed_template, c.color), c.expected) << c.text << " for " << c.color;
            continue;
        }
        const app::CopyForm* form = app::find_form(c.same_as);
        ASSERT_NE(form, nullptr) << c.same_as;
        std::vector<std::string_view> colours(std::begin(opaque), std::end(opaque));
        if (c.colours == Colours::AlsoTranslucent)
            colours.insert(colours.end(), std::begin(translucent), std::end(translucent));
        for (std::string_view css : colours) {
            std::string built_in;
            app::write_form(built_in, *form, parsed(css));
            EXPECT_EQ(rendered(*parsed_template, css), built_in) << c.text << " for " << css;
        }
    }
}

TEST(Templates, RefuseWhatIsNotOneAndSayWhy)
{
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    const Case cases[] = {
        {"{foo}", "unknown placeholder {foo}"},
        {"{r} {foo} {bar}", "unknown placeholder {foo}"},
        {"{R}", "unknown placeholder {R}"},
        {"{ r }", "unknown placeholder { r }"},
        {"{foo%:.2}", "unknown placeholder {foo}"},
        {"Color({r", "unclosed { at column 7"},
        {"{r {g}", "unclosed { at column 1"},
        {"ä {r", "unclosed { at column 3"},
        {"a}b", "unmatched } at column 2 (write }} for a brace)"},
        {"{r}}", "unmatched } at column 4 (write }} for a brace)"},
        {"x{}", "empty placeholder {} at column 2 (write {{ for a brace)"},
        {"{r:3}", "bad precision in {r:3}: write :.N for N decimals, N from 0 to 9"},
        {"{r:.10}", "bad precision in {r:.10}: write :.N for N decimals, N from 0 to 9"},
        {"{r:.}", "bad precision in {r:.}: write :.N for N decimals, N from 0 to 9"},
        {"{r:}", "bad precision in {r:}: write :.N for N decimals, N from 0 to 9"},
        {"{hex:.2}", "{hex:.2}: hex digits take no precision"},
        {"{AHEX%}", "{AHEX%}: hex digits are not a percentage"},
        {"{h%}", "{h%}: a hue is not a percentage"},
        {"{oklch.h%:.1}", "{oklch.h%:.1}: a hue is not a percentage"},
    };
    for (const Case& c : cases) {
        auto parsed_template = Template::parse(c.text);
        ASSERT_FALSE(parsed_template.ok()) << c.text;
        EXPECT_EQ(parsed_template.error().message, c.message) << c.text;
    }
}

// The names the documentation lists are the ones templates take, each writing something.
TEST(Templates, EveryListedNameIsAPlaceholder)
{
    std::set<std::string_view> seen;
    for (std::string_view name : app::placeholder_names()) {
        EXPECT_TRUE(seen.insert(name).second) << name << " twice";
        auto parsed_template = Template::parse("{" + std::string(name) + "}");
        ASSERT_TRUE(parsed_template.ok()) << name;
        EXPECT_FALSE(rendered(*parsed_template, "#336699").empty()) << name;
    }
}

TEST(NamedForms, BuiltInFirstThenTheUsersTemplates)
{
    app::Settings settings;
    settings.templates = {
        {"hex", "not this one: {HEX}"},
        {"kotlin", "Color(0x{AHEX})"},
        {"kotlin", "a second of the name: {r}"},
        {"broken", "rgb({r} {q})"},
    };
    const auto steel = app::ColorValue::rgb(0.2f, 0.4f, 0.6f);
    EXPECT_EQ(*app::named_form_text("hex", steel, settings), "#336699");
    EXPECT_EQ(*app::named_form_text("kotlin", steel, settings), "Color(0xFF336699)");
    EXPECT_EQ(*app::named_form_text("oklch", app::ColorValue::oklch(0.5f, 0, 120), settings), "oklch(0.5 0 0)");

    const auto unknown = app::named_form_text("Kotlin", steel, settings);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().failure, app::FormLookupFailure::Unknown);
    EXPECT_EQ(unknown.error().message, "no form or template is called \"Kotlin\"");
    const auto broken = app::named_form_text("broken", steel, settings);
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().failure, app::FormLookupFailure::BadTemplate);
    EXPECT_EQ(broken.error().message, "template \"broken\": unknown placeholder {q}");

    const auto names = app::form_names(settings.templates);
    ASSERT_EQ(names.size(), app::forms::all.size() + 2);
    EXPECT_EQ(names.front(), "hex");
    EXPECT_EQ(names[names.size() - 2], "kotlin");
    EXPECT_EQ(names.back(), "broken");

    EXPECT_EQ(app::shown_form_names(settings), names);
    settings.shown_forms = {"kotlin", "gone-in-this-version", "oklch"};
    EXPECT_EQ(app::shown_form_names(settings), (std::vector<std::string>{"kotlin", "oklch"}));
}

}  // namespace
