#pragma once
// The forms a colour is copied in, CSS text and code literals, as one table: per form its name, the space its
// numbers are in, whether it can say only sRGB colours, and how its text is written. The panel, the command
// line and templates loop over the rows; a new form is a row and its writer.
//
// Numbers are written as browsers serialise them: rounded to the form's decimals, trailing zeros dropped,
// never "-0", hues within 0 <= H < 360 and 0 where the colour written has no chroma (not `none`, which older
// readers of CSS refuse), lightness past its range at the end CSS clamps it to when reading, and " / alpha"
// only when alpha, as written, is below 1. Decimals per form:
//   hex, rgb(), qt, android, xaml, css-variable  bytes 0..255 rounded to the nearest, as getComputedStyle gives
//                                                sRGB colours (the swatch's own hex truncates, as the product
//                                                has it); alpha a byte too, or 3 decimals in rgb()
//   hsl(), hwb()                 hue and percentages 2: a hundredth of a percent is finer than a byte
//   lab(), lch()                 2 (L 0..100, a and b about ±125): a ten-thousandth of the lightness range
//   oklab(), oklch()             4, hue 2: L is 0..1, so the same resolution as lab()'s
//   color(display-p3)            4: 0.0001 is a fortieth of a byte step
//   color(srgb-linear)           5: linear light crowds the darks, the first byte steps are 0.0003 apart
//   Swift, SwiftUI, GLSL         3, at least one decimal (1.0): every byte value survives the round trip
// Alpha in decimal forms: 3 decimals.

#include <app/color_modes.h>
#include <color/convert.h>
#include <color/parse.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace app {

enum class FormKind : std::uint8_t { Css, Code };

enum class FormGamut : std::uint8_t {
    MappedToSrgb,  // its numbers say sRGB colours only: one outside is gamut-mapped (CSS Color 4), never clipped
    AsIs,          // the colour as it is, numbers past the space's usual range included (CSS reads them)
};

struct CopyForm {
    std::string_view name;  // stable: shown to users, named on the command line and in settings
    FormKind kind;
    platform::color::Space space;  // the space its numbers are in, in the units `Space` gives
    FormGamut gamut;
    void (*write)(std::string& out, platform::color::Vec3 components, float alpha);
};

namespace forms {

using platform::color::Vec3;
void hex(std::string& out, Vec3 rgb, float alpha);
void rgb(std::string& out, Vec3 rgb, float alpha);
void hsl(std::string& out, Vec3 hsl, float alpha);
void hwb(std::string& out, Vec3 hwb, float alpha);
void lab(std::string& out, Vec3 lab, float alpha);
void lch(std::string& out, Vec3 lch, float alpha);
void oklab(std::string& out, Vec3 lab, float alpha);
void oklch(std::string& out, Vec3 lch, float alpha);
void display_p3(std::string& out, Vec3 rgb, float alpha);
void srgb_linear(std::string& out, Vec3 rgb, float alpha);
void swift_uicolor(std::string& out, Vec3 rgb, float alpha);
void swiftui(std::string& out, Vec3 rgb, float alpha);
void android(std::string& out, Vec3 rgb, float alpha);
void qt(std::string& out, Vec3 rgb, float alpha);
void xaml(std::string& out, Vec3 rgb, float alpha);
void glsl_vec3(std::string& out, Vec3 rgb, float alpha);
void glsl_vec4(std::string& out, Vec3 rgb, float alpha);
void css_variable(std::string& out, Vec3 rgb, float alpha);

using enum FormKind;
using enum FormGamut;
using enum platform::color::Space;

// Every copy form, in the order the panel lists them; what #336699 gives on the right.
inline constexpr std::array<CopyForm, 18> all{{
    {"hex", Css, Srgb, MappedToSrgb, hex},                       // #336699
    {"rgb", Css, Srgb, MappedToSrgb, rgb},                       // rgb(51 102 153)
    {"hsl", Css, Hsl, MappedToSrgb, hsl},                        // hsl(210 50% 40%)
    {"hwb", Css, Hwb, MappedToSrgb, hwb},                        // hwb(210 20% 40%)
    {"lab", Css, Lab, AsIs, lab},                                // lab(41.52 -4.57 -33.49)
    {"lch", Css, Lch, AsIs, lch},                                // lch(41.52 33.8 262.23)
    {"oklab", Css, Oklab, AsIs, oklab},                          // oklab(0.4993 -0.033 -0.093)
    {"oklch", Css, Oklch, AsIs, oklch},                          // oklch(0.4993 0.0987 250.43)
    {"display-p3", Css, DisplayP3, AsIs, display_p3},            // color(display-p3 0.2499 0.3952 0.584)
    {"srgb-linear", Css, SrgbLinear, AsIs, srgb_linear},         // color(srgb-linear 0.0331 0.13287 0.31855)
    {"swift-uicolor", Code, Srgb, MappedToSrgb, swift_uicolor},  // UIColor(red: 0.2, green: 0.4, blue: 0.6, alpha: 1.0)
    {"swiftui", Code, Srgb, MappedToSrgb, swiftui},              // Color(red: 0.2, green: 0.4, blue: 0.6)
    {"android", Code, Srgb, MappedToSrgb, android},              // Color(0xFF336699), Compose and Flutter alike
    {"qt", Code, Srgb, MappedToSrgb, qt},                        // QColor(51, 102, 153)
    {"xaml", Code, Srgb, MappedToSrgb, xaml},                    // #FF336699
    {"glsl-vec3", Code, Srgb, MappedToSrgb, glsl_vec3},          // vec3(0.2, 0.4, 0.6)
    {"glsl-vec4", Code, Srgb, MappedToSrgb, glsl_vec4},          // vec4(0.2, 0.4, 0.6, 1.0)
    {"css-variable", Code, Srgb, MappedToSrgb, css_variable},    // --color: #336699;
}};

}  // namespace forms

// The row named `name`, or nothing.
const CopyForm* find_form(std::string_view name);

// A colour made ready for every form: mapped into sRGB once, however many forms are written.
struct FormColor {
    platform::color::Space space;      // the colour's mode's
    platform::color::Vec3 components;  // the colour as it is
    platform::color::Vec3 srgb;        // gamma-encoded sRGB within 0..1, gamut-mapped where it lies outside
    float alpha;
};

FormColor form_color(const ColorValue& color);
// A parsed colour in any space CSS has (the command line's), kept in its own space: lab() stays Lab.
FormColor form_color(const platform::color::ParsedColor& color);

// The colour's components in `space`, from its mapped sRGB or as it is, as a form of that gamut reads them.
platform::color::Vec3 form_components(platform::color::Space space, FormGamut gamut, const FormColor& color);

// How the forms write numbers, for templates to write them alike: `value` rounded to `decimals`, trailing
// zeros dropped, never "-0"; a code literal with 3 decimals, keeping one (1.0).
void append_number(std::string& out, double value, int decimals);
void append_literal(std::string& out, double value);

void write_form(std::string& out, const CopyForm& form, const FormColor& color);
std::string form_text(const CopyForm& form, const ColorValue& color);

// Every row's text, in the table's order.
std::array<std::string, forms::all.size()> form_texts(const ColorValue& color);

// The colour in sRGB, gamma-encoded within 0..1, by CSS Color 4's gamut mapping (OKLCH chroma reduced until
// clipping is within deltaEOK 0.02 of it); a colour inside comes back unchanged but for float rounding.
platform::color::Vec3 gamut_map_to_srgb(const ColorValue& color);

// Whether the colour fits each gamut, within float noise (colorjs's epsilon), so the panel can say
// "outside sRGB — mapped" and where it does fit.
bool in_srgb(const ColorValue& color);
bool in_display_p3(const ColorValue& color);
bool in_rec2020(const ColorValue& color);

}  // namespace app
