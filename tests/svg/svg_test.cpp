/*
 * Loads SVG text and checks the result at two levels: the commands recorded in the picture's
 * scene, and the pixels that come out when that scene is rendered. Most tests run a table of cases
 * through load_ok, pick out fills or strokes with commands_of, and compare colours, transforms or
 * counts. Where the drawn shape matters, place renders the picture on white, writes the frame out
 * for viewing, and single pixels are probed. The tests share only constant documents, so they can
 * run in any order.
 */
#include <render/renderer.h>
#include <svg/svg.h>

#include <gtest/gtest.h>

#include <string>

#include "frame_png.h"

namespace platform::svg {
namespace {

using render::Affine;
using render::Color;
using render::FillCommand;
using render::StrokeCommand;

// The slider chevrons, byte for byte as the picker ships them.
const std::string left_chevron =
    R"(<svg width="9" height="14" viewBox="0 0 9 14" fill="none" xmlns="http://www.w3.org/2000/svg">)"
    "\n"
    R"(<path d="M6.64 11.63L1.64 6.63L6.64 1.63" stroke="black" stroke-width="3" stroke-linecap="round" )"
    R"(stroke-linejoin="round"/>)"
    "\n</svg>\n";
// The left chevron with its x coordinates 1.64 and 6.64 exchanged. Both documents therefore have
// the same length, and the pixel probes of one are the mirror image of the other's.
const std::string right_chevron =
    R"(<svg width="9" height="14" viewBox="0 0 9 14" fill="none" xmlns="http://www.w3.org/2000/svg">)"
    "\n"
    R"(<path d="M1.64 11.63L6.64 6.63L1.64 1.63" stroke="black" stroke-width="3" stroke-linecap="round" )"
    R"(stroke-linejoin="round"/>)"
    "\n</svg>\n";

// Line-drawing icons: stroke 2, no fill, round caps (and joins where they have corners).
const char* const moon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0.58 0.58 22.85 22.85" fill="none" stroke="black" )"
    R"(stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<path d="M21 12.79A9 9 0 1 1 11.21 3 7 7 0 0 0 21 12.79z"/></svg>)";
// One circle and eight rays, each a separate element, which gives the nine strokes the icon test
// expects.
const char* const sun =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-1.42 -1.42 26.85 26.85" fill="none" stroke="black" )"
    R"(stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="6"/>)"
    R"(<line x1="12" y1="1" x2="12" y2="3"/><line x1="12" y1="21" x2="12" y2="23"/>)"
    R"(<line x1="1" y1="12" x2="3" y2="12"/><line x1="21" y1="12" x2="23" y2="12"/>)"
    R"(<line x1="4.22" y1="4.22" x2="5.64" y2="5.64"/><line x1="18.36" y1="18.36" x2="19.78" y2="19.78"/>)"
    R"(<line x1="4.22" y1="19.78" x2="5.64" y2="18.36"/><line x1="18.36" y1="5.64" x2="19.78" y2="4.22"/></svg>)";
// The viewBox starts at (-1, -4), so the drawing's (0, 0) lies inside the picture at (1, 4), and
// the clip at y = -2 is still visible.
const char* const clipboard =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-1 -4 26 31" fill="none" stroke="black" )"
    R"(stroke-width="2" stroke-linecap="round"><path d="M16 0h2a2 2 0 0 1 2 2v20a2 2 0 0 1-2 2H6)"
    R"(a2 2 0 0 1-2-2V2a2 2 0 0 1 2-2h2"/><rect x="8" y="-2" width="8" height="4" rx="1" ry="1"/></svg>)";
const char* const copy =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="1.57 1.57 20.85 20.85" fill="none" stroke="black" )"
    R"(stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<rect x="9" y="9" width="12" height="12" rx="2" ry="2"/>)"
    R"(<path d="M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1"/></svg>)";

// Copies the commands of one type in scene order. An index into the result counts only that type,
// so it is not a position in scene.commands(). Being copies, the results do not depend on the
// scene's lifetime.
template <class T>
std::vector<T> commands_of(const render::Scene& scene)
{
    std::vector<T> found;
    for (const auto& command : scene.commands())
        if (auto* c = std::get_if<T>(&command)) found.push_back(*c);
    return found;
}

// A failed load is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The caller then gets an empty scene of size 0 × 0, so picture.scene can still be
// dereferenced. Tests that index into the commands must check their number first.
Picture load_ok(std::string_view text)
{
    auto result = load(text);
    EXPECT_TRUE(result) << result.error().message;
    return result ? std::move(result).value() : Picture{std::make_shared<render::Scene>(), 0, 0};
}

// Draws a picture the way the toolkit places it: fitted and centred in a box, recoloured when asked.
render::Frame place(const Picture& picture, double box_width, double box_height, std::optional<Color> fill,
                    const char* dump_name)
{
    // The smaller ratio makes the whole picture fit. For 9 × 14 in a 20 × 20 box it is min(2.22,
    // 1.43) = 1.43, which fills the height and leaves 7.14 pixels of width to share between the
    // two sides.
    const double k = std::min(box_width / picture.width, box_height / picture.height);
    // The scale is applied to a point first and the translation after it, so the centring offset
    // is in pixels of the box, not in units of the picture.
    const Affine placement =
        Affine::translate((box_width - k * picture.width) / 2, (box_height - k * picture.height) / 2) *
        Affine::scale(k);
    render::Scene scene;
    if (fill)
        scene.append_recolored(picture.scene, placement, render::Path::rect(0, 0, box_width, box_height), *fill);
    else
        scene.append(picture.scene, placement);
    render::Renderer renderer;
    // An opaque white background makes every unpainted pixel 0xFFFFFFFF, the value the tests use
    // for "no ink here".
    const render::Frame frame =
        renderer.render(scene, std::uint32_t(box_width), std::uint32_t(box_height), {1, 1, 1, 1});
    render::testing_support::dump_png(frame, dump_name);
    return frame;
}

TEST(Svg, ChevronsAreRoundCappedStrokesRecolouredByTheView)
{
    // Fixes the length of the literals, so an accidental edit that adds or drops a character shows
    // up here.
    EXPECT_EQ(left_chevron.size(), 224u);
    EXPECT_EQ(right_chevron.size(), 224u);
    for (const std::string* text : {&left_chevron, &right_chevron}) {
        // The side is told by address, so the loop must go over pointers to the two constants;
        // copies would never compare equal.
        const bool left = text == &left_chevron;
        SCOPED_TRACE(left ? "left" : "right");
        const Picture picture = load_ok(*text);
        EXPECT_EQ(picture.width, 9);
        EXPECT_EQ(picture.height, 14);
        EXPECT_TRUE(commands_of<FillCommand>(*picture.scene).empty()) << "fill none on the root is inherited";
        const auto strokes = commands_of<StrokeCommand>(*picture.scene);
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].style.width, 3);
        EXPECT_EQ(strokes[0].style.cap, render::LineCap::Round);
        EXPECT_EQ(strokes[0].style.join, render::LineJoin::Round);
        EXPECT_EQ(strokes[0].color, (Color{0, 0, 0, 1}));
        EXPECT_EQ(strokes[0].transform, Affine{}) << "viewBox equals the size";

        // Fitted into 20 × 20: scaled by 20/14 and centred horizontally, drawn in red.
        const render::Frame frame = place(picture, 20, 20, Color{1, 0, 0, 1}, left ? "chevron_left" : "chevron_right");
        // Repeats the placement computed in place: k is about 1.43 and x0 about 3.57. The height
        // is filled exactly, so y needs no offset.
        const double k = 20.0 / 14, x0 = (20 - 9 * k) / 2;
        auto px = [&](double x, double y) { return frame.at(std::uint32_t(x0 + x * k), std::uint32_t(y * k)); };
        // Probes are in the picture's units and truncate to a pixel: for the left chevron x = 3.57
        // + 1.8 * 1.43 = 6.14 and y = 9.47, so pixel (6, 9). The right one uses the mirrored x, 9
        // - 1.8 = 7.2. The probe must be fully covered, as the comparison allows no anti-aliased
        // mix.
        EXPECT_EQ(px(left ? 1.8 : 7.2, 6.63), 0xFFFF0000u) << "the tip";
        EXPECT_EQ(px(left ? 7.8 : 1.2, 6.63), 0xFFFFFFFFu) << "the open side";
        // Column 1 lies in the margin left of x0, so this would fail if the picture were stretched
        // to the box's width.
        EXPECT_EQ(frame.at(1, 10), 0xFFFFFFFFu) << "left of the fitted picture";
    }
}

TEST(Svg, IconShapesConvertAndDraw)
{
    // Each icon has one point that must be fully inked and one that must stay clear. Only the
    // width is compared with size.
    struct Case {
        const char* name;
        const char* text;
        float size;
        std::size_t strokes;
        double ink_x, ink_y, clear_x, clear_y;  // in viewBox units
    };
    // The ink points lie on stroke centre lines: x = 18 is the right edge of the sun's circle (12
    // + 6), x = 4 the clipboard's left side, x = 21 the right side of the copy icon's front sheet.
    const Case cases[] = {
        {"moon", moon, 22.85f, 1, 3, 12, 16, 8},
        {"sun", sun, 26.85f, 9, 18, 12, 12, 12},
        {"clipboard", clipboard, 26, 2, 4, 12, 12, 12},  // 26 × 31
        {"copy", copy, 20.85f, 2, 21, 15, 6, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = load_ok(c.text);
        EXPECT_FLOAT_EQ(picture.width, c.size);
        EXPECT_TRUE(commands_of<FillCommand>(*picture.scene).empty());
        EXPECT_EQ(commands_of<StrokeCommand>(*picture.scene).size(), c.strokes);

        // At 4 physical pixels per unit, so probes land well inside strokes and gaps.
        const double k = 4;
        // The box is the picture's size times k, so place scales by 4 and adds no centring offset.
        // The mapping of the probes below relies on that.
        const render::Frame frame = place(picture, picture.width * k, picture.height * k, Color{0, 0, 1, 1}, c.name);
        // The viewBox origin is where (0, 0) of the drawing sits; map probes through it.
        const auto strokes = commands_of<StrokeCommand>(*picture.scene);
        // The icons have no transforms of their own, so the first stroke's transform is the
        // viewBox mapping that all strokes share. For the moon, (3, 12) becomes ((3 - 0.58) * 4,
        // (12 - 0.58) * 4) = (9.68, 45.68), pixel (9, 45).
        const Affine to_frame = Affine::scale(k) * strokes[0].transform;
        const render::Point ink = to_frame.apply({c.ink_x, c.ink_y}), clear = to_frame.apply({c.clear_x, c.clear_y});
        EXPECT_EQ(frame.at(std::uint32_t(ink.x), std::uint32_t(ink.y)), 0xFF0000FFu);
        EXPECT_EQ(frame.at(std::uint32_t(clear.x), std::uint32_t(clear.y)), 0xFFFFFFFFu);
    }
}

TEST(Svg, IntrinsicSize)
{
    struct Case {
        const char* root_attributes;
        float width, height;
    };
    // Half an inch is 48 at 96 pixels per inch. A missing side follows the viewBox's ratio: width
    // 48 with 24 × 12 gives height 24. Percentages count as missing, so the viewBox size is used.
    // Without a viewBox a missing width is 300 and a missing height 150.
    const Case cases[] = {
        {R"(width="9" height="14")", 9, 14},
        {R"(width="9px" height="0.5in")", 9, 48},
        {R"(viewBox="0 0 24 12")", 24, 12},
        {R"(width="48" viewBox="0 0 24 12")", 48, 24},
        {R"(height="6" viewBox="0 0 24 12")", 12, 6},
        {R"(width="100%" height="50%" viewBox="0,0,24,12")", 24, 12},
        {R"(width="10")", 10, 150},
        {"", 300, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root_attributes);
        const Picture picture = load_ok(std::string("<svg ") + c.root_attributes + "/>");
        EXPECT_FLOAT_EQ(picture.width, c.width);
        EXPECT_FLOAT_EQ(picture.height, c.height);
    }
}

TEST(Svg, ErrorsAreDisplayable)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Ten levels of ten references each: 10^10 bytes if expanded.
    std::string billion_laughs = "<!DOCTYPE svg [<!ENTITY l0 'ha'>";
    // Each level is defined as ten references to the level below: l1 is ten times &l0;, l2 ten
    // times &l1;, and so on. The text stays small while its expansion grows tenfold per level.
    for (int level = 1; level <= 10; ++level) {
        billion_laughs += "<!ENTITY l" + std::to_string(level) + " '";
        for (int i = 0; i < 10; ++i) billion_laughs += "&l" + std::to_string(level - 1) + ";";
        billion_laughs += "'>";
    }
    billion_laughs += "]><svg><desc>&l10;</desc></svg>";
    // Offsets count bytes from the start: in the first case the closing tag begins at 20 and its
    // name at 22, where the mismatch is reported; the comment-only document is 23 bytes long, so
    // its error is at the end. The billion_laughs pointer stays valid because the string is not
    // changed after this.
    const Case cases[] = {
        {"<svg><path d='M0 0'></svg>", "malformed XML at offset 22: Start-end tags mismatch"},
        {"", "malformed XML at offset 0: No document element found"},
        {"<!-- only a comment -->", "malformed XML at offset 23: No document element found"},
        {"<html/>", "the root element is <html>, not <svg>"},
        {"<!DOCTYPE svg [<!ENTITY a 'x&b;'><!ENTITY b '&a;'>]><svg fill='&a;'/>", "the entity \"a\" refers to itself"},
        {billion_laughs.c_str(), "entity expansion makes the document too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = load(c.text);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.message);
    }
}

// Fill colour of the first fill in a converted document.
std::optional<Color> first_fill(const std::string& body, const char* root = "")
{
    // A missing value means that no fill was recorded at all, which lets the cases tell "paints
    // nothing" from "paints black".
    const Picture picture = load_ok(std::string("<svg ") + root + ">" + body + "</svg>");
    const auto fills = commands_of<FillCommand>(*picture.scene);
    if (fills.empty()) return std::nullopt;
    return fills[0].color;
}

TEST(Svg, PaintsInheritanceAndColours)
{
    constexpr Color black{0, 0, 0, 1}, red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    struct Case {
        const char* name;
        std::string body;
        std::optional<Color> fill;
    };
    const std::string box = R"(x="0" y="0" width="4" height="4")";
    // Texts in which a parenthesis is followed by a quote need the ~ delimiter, or the raw string
    // would end there. Expected values follow from the text: 80 in hex is 128, so alpha is
    // 128/255; fill-opacity 0.5 times opacity 50% is 0.25; in the out-of-gamut case 1.5 becomes 1,
    // -0.5 becomes 0 and alpha 2 becomes 1.
    const Case cases[] = {
        {"default fill is black", "<rect " + box + "/>", black},
        {"inherited from a group", R"(<g fill="red"><rect )" + box + "/></g>", red},
        {"style beats attribute", R"(<rect style="fill: blue" fill="red" )" + box + "/>", blue},
        {"own attribute beats inherited", R"(<g style="fill:red"><rect fill="blue" )" + box + "/></g>", blue},
        {"none", R"(<g fill="none"><rect )" + box + "/></g>", std::nullopt},
        {"currentColor uses color", R"(<g color="blue"><rect fill="currentColor" )" + box + "/></g>", blue},
        {"url() without fallback is none", R"~(<rect fill="url(#g)" )~" + box + "/>", std::nullopt},
        {"url() with fallback", R"(<rect fill="url(#g) red" )" + box + "/>", red},
        {"invalid keeps the inherited value", R"(<g fill="red"><rect fill="#ff" )" + box + "/></g>", red},
        {"too many hex digits", R"(<g fill="red"><rect fill="#ff0000ff00" )" + box + "/></g>", red},
        {"#rgb", R"(<rect fill="#00f" )" + box + "/>", blue},
        {"#rrggbbaa", R"(<rect fill="#ff000080" )" + box + "/>", Color{1, 0, 0, 128 / 255.f}},
        {"rgb()", R"~(<rect fill="rgb(255, 0, 0)" )~" + box + "/>", red},
        {"rgb() with percentages and slash alpha", R"~(<rect fill="rgb(0% 0% 100% / 50%)" )~" + box + "/>",
         Color{0, 0, 1, 0.5f}},
        {"rgba()", R"~(<rect fill="rgba(0,0,255,0.25)" )~" + box + "/>", Color{0, 0, 1, 0.25f}},
        {"hsl()", R"~(<rect fill="hsl(240, 100%, 50%)" )~" + box + "/>", blue},
        {"CSS Color 4 functions", R"~(<rect fill="hwb(240 0% 0%)" )~" + box + "/>", blue},
        {"out of gamut is clamped", R"~(<rect fill="color(srgb 1.5 -0.5 0 / 2)" )~" + box + "/>", red},
        {"malformed CSS keeps the inherited value",
         R"~(<g fill="red"><rect fill="rgb(0 0 255 0.5)" )~" + box + "/></g>", red},
        {"named, any case", R"(<rect fill="CornflowerBlue" )" + box + "/>",
         Color{100 / 255.f, 149 / 255.f, 237 / 255.f, 1}},
        {"fill-opacity times opacity", R"(<rect fill="red" fill-opacity="0.5" opacity="50%" )" + box + "/>",
         Color{1, 0, 0, 0.25f}},
        {"display none", R"(<g style="display:none"><rect )" + box + "/></g>", std::nullopt},
        {"visibility hidden", R"(<rect visibility="hidden" )" + box + "/>", std::nullopt},
        {"unknown elements are skipped with their content",
         R"(<defs><rect fill="blue" )" + box + R"(/></defs><foo><rect/></foo><title>x</title><rect fill="red" )" + box +
             "/>",
         red},
        {"a zero-sized rect draws nothing", R"(<rect width="0" height="4"/>)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fill = first_fill(c.body);
        // Must be an ASSERT: the comparisons below dereference c.fill after testing only fill.
        ASSERT_EQ(fill.has_value(), c.fill.has_value());
        if (fill) {
            EXPECT_NEAR(fill->r, c.fill->r, 1e-6);
            EXPECT_NEAR(fill->g, c.fill->g, 1e-6);
            EXPECT_NEAR(fill->b, c.fill->b, 1e-6);
            EXPECT_NEAR(fill->a, c.fill->a, 1e-6);
        }
    }
}

TEST(Svg, TransformsAndViewBoxCompose)
{
    struct Case {
        const char* name;
        const char* root;
        const char* body;
        Affine expected;
    };
    // With translate(10,5) scale(2, 3) the point (1, 1) goes to (2, 3), then to (12, 8). Fitting a
    // 10 × 10 viewBox into 20 × 40 takes the smaller scale, 2, and centres the spare height of 20
    // with an offset of 10. With slice the larger scale, 4, makes the content 40 wide, and xMax
    // moves it left by the 20 that overflow.
    const Case cases[] = {
        {"nested", "", R"~(<g transform="translate(10 5)"><rect transform="scale(2)" width="1" height="1"/></g>)~",
         Affine::translate(10, 5) * Affine::scale(2)},
        {"a list applies right to left", "",
         R"~(<rect transform="translate(10,5) scale(2, 3)" width="1" height="1"/>)~",
         Affine::translate(10, 5) * Affine::scale(2, 3)},
        {"matrix", "", R"~(<rect transform="matrix(1 2 3 4 5 6)" width="1" height="1"/>)~", Affine{1, 2, 3, 4, 5, 6}},
        {"rotate about a point", "", R"~(<rect transform="rotate(180 5 5)" width="1" height="1"/>)~",
         Affine{-1, 0, 0, -1, 10, 10}},
        {"an invalid transform is ignored", "", R"~(<rect transform="scale(1 2 3)" width="1" height="1"/>)~", Affine{}},
        {"viewBox is fitted and centred", R"~(width="20" height="40" viewBox="5 0 10 10")~",
         R"~(<rect width="1" height="1"/>)~", Affine::translate(0, 10) * Affine::scale(2) * Affine::translate(-5, 0)},
        {"preserveAspectRatio none stretches",
         R"~(width="20" height="40" viewBox="0 0 10 10" preserveAspectRatio="none")~",
         R"~(<rect width="1" height="1"/>)~", Affine::scale(2, 4)},
        {"xMaxYMax slice", R"~(width="20" height="40" viewBox="0 0 10 10" preserveAspectRatio="xMaxYMax slice")~",
         R"~(<rect width="1" height="1"/>)~", Affine::translate(-20, 0) * Affine::scale(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = load_ok(std::string("<svg ") + c.root + ">" + c.body + "</svg>");
        const auto fills = commands_of<FillCommand>(*picture.scene);
        ASSERT_EQ(fills.size(), 1u);
        const Affine& t = fills[0].transform;
        // Compared number by number with a small tolerance, because the sine and cosine behind a
        // rotation may be off by a rounding error. Naming std::pair in the first entry fixes the
        // element type, so the others can be plain braces.
        for (auto [actual, expected] : {std::pair{t.xx, c.expected.xx},
                                        {t.yx, c.expected.yx},
                                        {t.xy, c.expected.xy},
                                        {t.yy, c.expected.yy},
                                        {t.x0, c.expected.x0},
                                        {t.y0, c.expected.y0}})
            EXPECT_NEAR(actual, expected, 1e-9);
    }
}

TEST(Svg, OpacityOfOverlappingPaintsUsesALayer)
{
    // Fill and stroke overlap: the element's opacity must apply to both together, not to each.
    const Picture both = load_ok(R"(<svg width="10" height="10"><rect width="4" height="4" fill="red" )"
                                 R"(stroke="blue" opacity="0.5"/></svg>)");
    const auto& commands = both.scene->commands();
    // The four are push, fill, stroke, pop. The ASSERT also guards the indexing below.
    ASSERT_EQ(commands.size(), 4u);
    ASSERT_TRUE(std::holds_alternative<render::PushLayerCommand>(commands[0]));
    EXPECT_EQ(std::get<render::PushLayerCommand>(commands[0]).alpha, 0.5f);
    // The fill keeps full alpha because the layer carries the 0.5. If each paint were faded
    // instead, the red would show through the inner half of the blue stroke. An element with a
    // single paint needs no layer: in the colour test above, opacity ends up in the fill's own
    // alpha.
    EXPECT_EQ(std::get<FillCommand>(commands[1]).color.a, 1.f);
    EXPECT_TRUE(std::holds_alternative<render::PopLayerCommand>(commands[3]));

    // The two rects cover each other, so the group's opacity needs one layer around both. Each
    // rect has only a fill and no opacity, so neither adds a layer of its own.
    const Picture group = load_ok(R"(<svg width="10" height="10"><g opacity="0.5"><rect width="4" height="4"/>)"
                                  R"(<rect width="4" height="4"/></g></svg>)");
    EXPECT_EQ(group.scene->commands().size(), 4u) << "push, two fills, pop";
}

TEST(Svg, ShapeElements)
{
    const Picture picture = load_ok(
        R"(<svg width="40" height="40" fill="none" stroke="black" stroke-width="2">)"
        R"(<circle cx="10" cy="10" r="5"/><ellipse cx="30" cy="10" rx="6" ry="3"/>)"
        R"(<line x1="2" y1="30" x2="18" y2="30"/><polyline points="22,22 38,22 38,38 5"/>)"
        R"(<polygon points="22 30 30 30 26 36" fill="black" stroke="none"/><rect x="1" y="1" width="4" height="4" rx="9"/>)"
        R"(</svg>)");
    const auto strokes = commands_of<StrokeCommand>(*picture.scene);
    // The circle, ellipse, line, polyline and rect are stroked; the polygon turns its stroke off
    // and is only filled.
    ASSERT_EQ(strokes.size(), 5u);
    // Box and picture are both 40 × 40, so the scale is 1 with no offset, and document coordinates
    // are pixel coordinates in the probes.
    const render::Frame frame = place(picture, 40, 40, std::nullopt, "shapes");
    // Reads the green byte. Everything here is black on white, so any colour channel would show
    // the coverage equally well.
    auto ink = [&](int x, int y) { return (frame.at(x, y) >> 8 & 255) < 128; };  // more than half covered
    // The stroke is 2 wide around radius 5, so it covers x from 14 to 16 on this row, and pixel 15
    // lies inside it.
    EXPECT_TRUE(ink(15, 10)) << "circle ring";
    EXPECT_FALSE(ink(10, 10)) << "circle centre";
    EXPECT_TRUE(ink(36, 10)) << "ellipse ring, rx 6";
    EXPECT_FALSE(ink(30, 10)) << "ellipse centre";
    EXPECT_TRUE(ink(10, 30)) << "line";
    EXPECT_TRUE(ink(38, 30)) << "polyline";
    EXPECT_FALSE(ink(30, 38)) << "the odd coordinate of the polyline is dropped";
    EXPECT_TRUE(ink(26, 32)) << "polygon fill";
    // A radius over half the side makes the 4 × 4 rect a circle: its corner stays clear.
    EXPECT_FALSE(ink(0, 0));
    // The radius is cut from 9 to 2, giving a circle around (3, 3) whose stroke spans radii 1 to
    // 3. The middle of this pixel is about 2.5 from the centre, inside the ring; the middle of
    // pixel (0, 0) is about 3.5 away, outside it. A square-cornered rect would ink both.
    EXPECT_TRUE(ink(0, 3));
}

}  // namespace
}  // namespace platform::svg
