#pragma once
// Copy forms of the user's own: a name and a text with placeholders, such as "Color(0x{AHEX})", parsed once
// into literal pieces and placeholders over the conversions the built-in forms use; and every form, built-in
// or template, found by its name.
//
// The syntax:
//   {name}        a placeholder, written as the built-in form of its space writes it
//   {name:.N}     the same number with exactly N decimals, N from 0 to 9 ({srgb.r:.2} gives 0.20)
//   {name%}       a number as a percentage of its CSS reference range, sign included ({r%} gives 20%);
//                 {name%:.N} with N decimals. Hues and hex digits have none.
//   {{  }}        a literal brace
// Names (placeholder_names() lists them all):
//   r g b a                  sRGB and alpha bytes, 0..255
//   srgb.r srgb.g srgb.b     sRGB 0..1, as a code literal (0.2, 1.0)
//   alpha                    alpha 0..1, as a code literal
//   hex HEX hexa HEXA ahex AHEX   hex digits RRGGBB, RRGGBBAA, AARRGGBB, in lower or upper case, with no #
//   h s l                    HSL: hue in degrees, saturation and lightness 0..100
//   hwb.h hwb.w hwb.b        HWB
//   lab.l lab.a lab.b   lch.l lch.c lch.h   oklab.l oklab.a oklab.b   oklch.l oklch.c oklch.h
//   display-p3.r …  srgb-linear.r …
// The sRGB ones (r g b, srgb.*, hex, HSL, HWB) are gamut-mapped as the sRGB forms are; the others take the
// colour as it is. A hue is 0 where the form of its space would write no chroma, and within 0 <= H < 360.

#include <app/color_modes.h>
#include <app/formats.h>
#include <app/settings.h>
#include <result/result.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app {

struct TemplateChannel;  // one row of the placeholders' table (templates.cpp)

struct TemplatePiece {
    std::string literal;                       // written as it is, before the placeholder
    const TemplateChannel* channel = nullptr;  // none after the template's last literal
    bool percent = false;
    int decimals = -1;  // -1: as the channel's form writes it
    friend bool operator==(const TemplatePiece&, const TemplatePiece&) = default;
};

class Template {
public:
    // The template, or why it is not one: "unknown placeholder {foo}", "unclosed { at column 7", … (the first
    // fault from the left).
    static platform::Result<Template> parse(std::string_view text);

    void write(std::string& out, const FormColor& color) const;
    std::string text(const ColorValue& color) const;

private:
    std::vector<TemplatePiece> pieces_;
};

// Every placeholder name, in the table's order, for the documentation and the panel's help.
std::vector<std::string_view> placeholder_names();

// A form as the user names it: a row of the built-in table, or one of their templates, parsed.
class NamedForm {
public:
    NamedForm(const CopyForm& form) : name_(form.name), writer_(&form) {}
    NamedForm(std::string name, Template parsed) : name_(std::move(name)), writer_(std::move(parsed)) {}

    const std::string& name() const { return name_; }
    void write(std::string& out, const FormColor& color) const;
    std::string text(const FormColor& color) const;

private:
    std::string name_;
    std::variant<const CopyForm*, Template> writer_;
};

enum class FormLookupFailure : std::uint8_t { Unknown, BadTemplate };

struct FormLookupError {
    FormLookupFailure failure;
    std::string message;  // no form or template is called "x" / template "x": unknown placeholder {foo}
};

// The built-in form of that name, else the first of the user's templates of that name.
platform::Result<NamedForm, FormLookupError> find_named_form(std::string_view name,
                                                             const std::vector<UserTemplate>& templates);

// The built-in forms' names in the table's order, then the templates' (a name already taken left out).
std::vector<std::string> form_names(const std::vector<UserTemplate>& templates);

// The names settings.json lists to be shown, those no form or template has left out; when it lists none,
// every form_names().
std::vector<std::string> shown_form_names(const Settings& settings);

// The text of the form or template called `name`.
platform::Result<std::string, FormLookupError> named_form_text(std::string_view name, const ColorValue& color,
                                                               const Settings& settings);

}  // namespace app
