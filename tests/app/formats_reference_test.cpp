// Every copy form of a few thousand colours against colorjs.io (by CSS Color 4's editors), run under node by
// tests/reference/colorjs_forms.mjs. Our texts are read back (CSS through our parser, code forms by their
// numbers) and compared with colorjs's numbers for the same space, within each form's rounding and the
// difference between the two implementations' matrices.
#include <app/formats.h>
#include <color/parse.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using app::ColorValue;
using app::CopyForm;
using platform::color::Space;
using Json = nlohmann::json;

std::vector<ColorValue> sample_colors()
{
    std::vector<ColorValue> colors;
    for (int grey = 0; grey < 256; ++grey)
        colors.push_back(ColorValue::rgb(grey / 255.0f, grey / 255.0f, grey / 255.0f));
    for (float r : {0.0f, 0.5f, 1.0f})
        for (float g : {0.0f, 0.5f, 1.0f})
            for (float b : {0.0f, 0.5f, 1.0f}) colors.push_back(ColorValue::rgb(r, g, b));
    // Dark and light ends, chroma from none to far outside every gamut, hues at and around the turn.
    for (float l :
         {0.0f, 0.003f, 0.02f, 0.05f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.97f, 0.995f, 1.0f})
        for (float c : {0.0f, 0.0001f, 0.02f, 0.08f, 0.15f, 0.25f, 0.4f})
            for (float h : {0.0f, 0.01f, 15.0f, 29.0f, 60.0f, 110.0f, 142.0f, 180.0f, 200.0f, 264.0f, 300.0f, 328.0f,
                            359.99f, 360.0f})
                colors.push_back(ColorValue::oklch(l, c, h));
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int i = 0; i < 800; ++i)
        colors.push_back(ColorValue::rgb(byte(random) / 255.0f, byte(random) / 255.0f, byte(random) / 255.0f));
    for (int i = 0; i < 800; ++i)
        colors.push_back(ColorValue::oklch(unit(random), unit(random) * 0.4f, unit(random) * 360));
    // Alpha on a few of them: 0.999 is written in decimals but is a whole byte.
    const float alphas[] = {0.5f, 0, 0.25f, 0.999f, 0.0004f};
    for (std::size_t i = 0; i < colors.size(); i += 7) colors[i].components[3] = alphas[(i / 7) % 5];
    return colors;
}

// colorjs's numbers for every colour, from one node run. Fails the test when node or the package is missing.
Json colorjs_reference(const std::vector<ColorValue>& colors)
{
    Json input{{"colors", Json::array()}};
    for (const ColorValue& color : colors)
        input["colors"].push_back({{"space", color.in(app::modes::rgb) ? "srgb" : "oklch"},
                                   {"coords", {color.components[0], color.components[1], color.components[2]}}});
    const auto dir = std::filesystem::temp_directory_path() / ("tintwell-colorjs-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "in.json") << input.dump();
    const std::string command = "node " TINTWELL_REFERENCE_DIR "/colorjs_forms.mjs < " + (dir / "in.json").string() +
                                " > " + (dir / "out.json").string() + " 2> " + (dir / "err.txt").string();
    const int status = std::system(command.c_str());
    std::stringstream out, err;
    out << std::ifstream(dir / "out.json").rdbuf();
    err << std::ifstream(dir / "err.txt").rdbuf();
    std::filesystem::remove_all(dir);
    if (status != 0) {
        ADD_FAILURE() << "the colorjs.io reference did not run (exit status " << status
                      << "); node and the package come from scripts/install-deps\n"
                      << err.str();
        return {};
    }
    return Json::parse(out.str());
}

// The numbers in a code literal: decimals, and 0x… or #… hex runs; digits inside a name (vec3) are no number.
std::vector<double> numbers_in(const std::string& text)
{
    std::vector<double> numbers;
    for (std::size_t i = 0; i < text.size();) {
        const bool after_name = i > 0 && std::isalpha(static_cast<unsigned char>(text[i - 1]));
        if ((text.compare(i, 2, "0x") == 0 || text[i] == '#') && !after_name) {
            i += text[i] == '#' ? 1 : 2;
            const std::size_t end = text.find_first_not_of("0123456789abcdefABCDEF", i);
            numbers.push_back(double(std::stoull(text.substr(i, end - i), nullptr, 16)));
            numbers.push_back(double(end - i));  // the digit count tells #rrggbb from #rrggbbaa
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(text[i])) && !after_name) {
            std::size_t used = 0;
            numbers.push_back(std::stod(text.substr(i), &used));
            i += used;
        } else {
            ++i;
        }
    }
    return numbers;
}

struct Rgba {
    double r, g, b, a;
};

Rgba from_hex(double value, double digits, bool alpha_first)
{
    const auto v = std::uint64_t(value);
    if (digits == 6) return {double((v >> 16) & 255) / 255, double((v >> 8) & 255) / 255, double(v & 255) / 255, 1};
    const auto byte = [&](int shift) { return double((v >> shift) & 255) / 255; };
    return alpha_first ? Rgba{byte(16), byte(8), byte(0), byte(24)} : Rgba{byte(24), byte(16), byte(8), byte(0)};
}

// A code form's channels and alpha, read back from its text.
const std::map<std::string_view, std::function<Rgba(const std::vector<double>&)>> code_readers = {
    {"swift-uicolor",
     [](const auto& n) {
         return Rgba{n[0], n[1], n[2], n[3]};
     }},
    {"swiftui",
     [](const auto& n) {
         return Rgba{n[0], n[1], n[2], n.size() > 3 ? n[3] : 1};
     }},
    {"android", [](const auto& n) { return from_hex(n[0], n[1], true); }},
    {"qt",
     [](const auto& n) {
         return Rgba{n[0] / 255, n[1] / 255, n[2] / 255, n.size() > 3 ? n[3] / 255 : 1};
     }},
    {"xaml", [](const auto& n) { return from_hex(n[0], n[1], true); }},
    {"glsl-vec3",
     [](const auto& n) {
         return Rgba{n[0], n[1], n[2], NAN};
     }},
    {"glsl-vec4",
     [](const auto& n) {
         return Rgba{n[0], n[1], n[2], n[3]};
     }},
    {"css-variable", [](const auto& n) { return from_hex(n[0], n[1], false); }},
};

// How far a form's numbers may be from colorjs's, per component, and why.
struct Tolerance {
    double component;  // L, a, b, channels, saturation …: half the form's last digit plus implementation noise
    double alpha;      // half the form's last digit of alpha
};

// Both follow CSS Color 4 step for step; what is left is float storage of our components (about 1e-7 of a
// channel after gamut mapping, measured) and the two sets of OKLab matrices (ours for linear sRGB, colorjs's
// through XYZ: a few 1e-6 of OKLab).
constexpr double mapping_noise = 1e-6;
// 127.5 is half a byte from both neighbours, and alpha read back is a float.
constexpr double byte_half = 0.5 / 255 + 1e-6;
// Half the last written digit of a hue, plus the noise above turned by at least the chroma hue_meaningful asks.
constexpr double hue_tolerance = 0.005 + 1e-3;

Tolerance tolerance_of(const CopyForm& form)
{
    static const std::map<std::string_view, Tolerance> by_name = {
        {"hex", {byte_half, byte_half}},      {"rgb", {byte_half, 5e-4}},
        {"hsl", {0.005 + 1e-4, 5e-4}},  // percentages: a channel's noise times 100
        {"hwb", {0.005 + 1e-4, 5e-4}},        {"lab", {0.005 + 1e-4, 5e-4}},
        {"lch", {0.005 + 1e-4, 5e-4}},        {"oklab", {5e-5 + 5e-6, 5e-4}},
        {"oklch", {5e-5 + 5e-6, 5e-4}},       {"display-p3", {5e-5 + 2e-6, 5e-4}},
        {"srgb-linear", {5e-6 + 5e-7, 5e-4}},
    };
    if (const auto it = by_name.find(form.name); it != by_name.end()) return it->second;
    const bool bytes =
        form.name == "qt" || form.name == "android" || form.name == "xaml" || form.name == "css-variable";
    return bytes ? Tolerance{byte_half, byte_half} : Tolerance{5e-4 + mapping_noise, 5e-4};
}

// The hue component of a form's space, or -1.
int hue_index(Space space)
{
    switch (space) {
    case Space::Hsl:
    case Space::Hwb:
        return 0;
    case Space::Lch:
    case Space::Oklch:
        return 2;
    default:
        return -1;
    }
}

// Where a hue says enough to compare: enough chroma or saturation that our noise cannot turn it far.
bool hue_meaningful(Space space, const Json& reference)
{
    if (reference[hue_index(space)].is_null()) return false;
    switch (space) {
    case Space::Hsl:
        return reference[1].get<double>() > 1 && std::fabs(reference[2].get<double>() - 50) < 49;
    case Space::Hwb:
        return reference[1].get<double>() + reference[2].get<double>() < 99;
    case Space::Lch:
        return reference[1].get<double>() > 0.5;
    case Space::Oklch:
        return reference[1].get<double>() > 0.002;
    default:
        return false;
    }
}

double hue_distance(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360);
    return std::min(d, 360 - d);
}

// colorjs's numbers as CSS reads them, and so as the forms write them: lightness clamped to its range.
Json as_css_reads(Space space, Json numbers)
{
    if (space == Space::Lab || space == Space::Lch) numbers[0] = std::clamp(numbers[0].get<double>(), 0.0, 100.0);
    if (space == Space::Oklab || space == Space::Oklch) numbers[0] = std::clamp(numbers[0].get<double>(), 0.0, 1.0);
    return numbers;
}

std::string reference_key(const CopyForm& form)
{
    if (form.gamut == app::FormGamut::MappedToSrgb)
        return form.space == Space::Hsl ? "hsl" : form.space == Space::Hwb ? "hwb" : "mapped";
    return std::string(form.name);
}

TEST(FormsAgainstColorjs, EveryFormOfEveryColourAgrees)
{
    const std::vector<ColorValue> colors = sample_colors();
    const Json reference = colorjs_reference(colors);
    ASSERT_EQ(reference.size(), colors.size());
    std::size_t failures = 0;
    auto fail = [&](const ColorValue& color, const std::string& text, const std::string& what) {
        if (++failures <= 20)
            ADD_FAILURE() << "colour " << color.mode->name << "(" << color.components[0] << ", " << color.components[1]
                          << ", " << color.components[2] << ", " << color.components[3] << ") as " << text << ": "
                          << what;
    };
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const ColorValue& color = colors[i];
        const Json& expected = reference[i];
        const auto texts = app::form_texts(color);
        const auto mapped = app::gamut_map_to_srgb(color);
        for (std::size_t c = 0; c < 3; ++c)
            if (std::fabs(mapped[c] - expected["mapped"][c].get<double>()) > mapping_noise)
                fail(color, "gamut mapping",
                     "channel " + std::to_string(c) + " " + std::to_string(mapped[c]) + ", colorjs " +
                         expected["mapped"][c].dump());
        if (app::in_srgb(color) != expected["in_srgb"].get<bool>()) fail(color, "in_srgb", "differs");
        if (app::in_display_p3(color) != expected["in_display_p3"].get<bool>()) fail(color, "in_display_p3", "differs");
        if (app::in_rec2020(color) != expected["in_rec2020"].get<bool>()) fail(color, "in_rec2020", "differs");

        for (std::size_t f = 0; f < app::forms::all.size(); ++f) {
            const CopyForm& form = app::forms::all[f];
            const std::string& text = texts[f];
            const Json want = as_css_reads(form.space, expected[reference_key(form)]);
            const Tolerance tolerance = tolerance_of(form);
            std::array<double, 4> got{};
            if (form.kind == app::FormKind::Css) {
                const auto parsed = platform::color::parse(text);
                if (!parsed || parsed->space != form.space) {
                    fail(color, text, "is not CSS of its space");
                    continue;
                }
                for (std::size_t c = 0; c < 4; ++c) got[c] = parsed->components[c];
            } else {
                const Rgba rgba = code_readers.at(form.name)(numbers_in(text));
                got = {rgba.r, rgba.g, rgba.b, std::isnan(rgba.a) ? color.components[3] : rgba.a};
            }
            const int hue = hue_index(form.space);
            for (std::size_t c = 0; c < 3; ++c) {
                // HSL's saturation divides by the distance to black or white: next to them (colorjs's white
                // is 1 - 3e-17 in two channels, which it calls 300% saturated) rounding can give it any value.
                if (form.space == Space::Hsl && c == 1 && std::fabs(want[2].get<double>() - 50) > 49) continue;
                if (int(c) == hue) {
                    if (hue_meaningful(form.space, want) && hue_distance(got[c], want[c].get<double>()) > hue_tolerance)
                        fail(color, text, "hue, colorjs " + want.dump());
                    continue;
                }
                if (std::fabs(got[c] - want[c].get<double>()) > tolerance.component)
                    fail(color, text, "component " + std::to_string(c) + ", colorjs " + want.dump());
            }
            if (std::fabs(got[3] - color.components[3]) > tolerance.alpha) fail(color, text, "alpha");
        }
    }
    EXPECT_EQ(failures, 0u) << "of " << colors.size() << " colours";
}

}  // namespace
