#include <render/renderer.h>

#include <cairo.h>
#include <gtest/gtest.h>
#include <hb.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "frame_png.h"

namespace platform::render {
namespace {

constexpr Color white{1, 1, 1, 1};
constexpr Color black{0, 0, 0, 1};
constexpr Color red{1, 0, 0, 1};
constexpr Color blue{0, 0, 1, 1};

constexpr std::uint32_t white_px = 0xFFFFFFFF, black_px = 0xFF000000, red_px = 0xFFFF0000, blue_px = 0xFF0000FF;

struct Rgba {
    int a, r, g, b;
};
Rgba split(std::uint32_t px) { return {int(px >> 24), int(px >> 16 & 255), int(px >> 8 & 255), int(px & 255)}; }

// Channel-wise comparison with a tolerance, printed as hex on failure.
testing::AssertionResult near_px(std::uint32_t actual, std::uint32_t expected, int tolerance = 1)
{
    const Rgba a = split(actual), e = split(expected);
    if (std::abs(a.a - e.a) <= tolerance && std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance &&
        std::abs(a.b - e.b) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hex << "0x" << actual << " is not within " << std::dec << tolerance
                                       << " of " << std::hex << "0x" << expected;
}

// Grey level of a pixel drawn in black over white: 0 = no ink, 255 = full ink.
int ink(std::uint32_t px) { return 255 - split(px).g; }

Frame draw(const Scene& scene, std::uint32_t width, std::uint32_t height, const char* dump_name, Color base = white)
{
    Renderer renderer;
    Frame frame;
    EXPECT_TRUE(renderer.render(scene, width, height, base, frame));
    testing_support::dump_png(frame, dump_name);
    return frame;
}

TEST(Renderer, FillsWithAreaCoverageOverTheBase)
{
    Scene scene;
    scene.fill(FillRule::NonZero, {}, red, Path::rect(2.5, 2, 5, 4));  // half-pixel left edge
    const Frame frame = draw(scene, 10, 8, "fill");
    ASSERT_EQ(frame.pixels.size(), 80u);
    EXPECT_EQ(frame.at(4, 3), red_px);
    EXPECT_TRUE(near_px(frame.at(2, 3), 0xFFFF8080, 1)) << "half covered pixel blends half way";
    EXPECT_EQ(frame.at(1, 3), white_px);
    EXPECT_EQ(frame.at(4, 6), white_px);

    // A translucent base stays premultiplied: half-transparent white is 0x80808080.
    const Frame clear = draw(Scene{}, 2, 2, "base", {1, 1, 1, 0.5f});
    EXPECT_TRUE(near_px(clear.at(1, 1), 0x80808080, 1));
}

TEST(Renderer, FillRulesDifferOnNestedSquares)
{
    Path nested = Path::rect(0, 0, 20, 20);
    const Path inner = Path::rect(5, 5, 10, 10);  // same winding direction as the outer square
    for (std::size_t i = 0, p = 0; i < inner.verbs().size(); ++i) {
        if (inner.verbs()[i] == Verb::Move)
            nested.move_to(inner.points()[p++]);
        else if (inner.verbs()[i] == Verb::Line)
            nested.line_to(inner.points()[p++]);
        else
            nested.close();
    }
    Scene non_zero, even_odd;
    non_zero.fill(FillRule::NonZero, {}, black, nested);
    even_odd.fill(FillRule::EvenOdd, {}, black, nested);
    EXPECT_EQ(draw(non_zero, 20, 20, "nonzero").at(10, 10), black_px);
    const Frame frame = draw(even_odd, 20, 20, "evenodd");
    EXPECT_EQ(frame.at(10, 10), white_px);
    EXPECT_EQ(frame.at(2, 10), black_px);
}

TEST(Renderer, StrokeCaps)
{
    // A horizontal line from x 10 to 30 on the centre of row 10, 8 wide. Probes left of its start.
    struct Case {
        LineCap cap;
        int beside_ink;  // pixel (7, 10), inside the cap's reach for square and round
        int corner_ink;  // pixel (6, 6): only a square cap reaches the corner
    };
    const Case cases[] = {{LineCap::Butt, 0, 0}, {LineCap::Square, 255, 127}, {LineCap::Round, 255, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.cap));
        Scene scene;
        Path line;
        line.move_to({10, 10.5}).line_to({30, 10.5});
        scene.stroke({8, LineJoin::Miter, c.cap, 4}, {}, black, line);
        const Frame frame = draw(scene, 40, 20, ("cap" + std::to_string(int(c.cap))).c_str());
        EXPECT_EQ(ink(frame.at(20, 10)), 255);
        EXPECT_EQ(ink(frame.at(20, 13)), 255);
        // Width 8 ends half way through row 14 (cairo resolves edges to 1/15 px vertically).
        EXPECT_NEAR(ink(frame.at(20, 14)), 128, 10);
        EXPECT_EQ(ink(frame.at(20, 15)), 0);
        EXPECT_NEAR(ink(frame.at(7, 10)), c.beside_ink, 2);
        EXPECT_NEAR(ink(frame.at(6, 6)), c.corner_ink, 2);
    }
}

TEST(Renderer, ZeroLengthSubpathsShowTheirCaps)
{
    // Stroke width 10 at (20, 20): a square cap covers [15, 25]², a round one the disc of radius 5.
    Path line, closed, curve;
    line.move_to({20, 20}).line_to({20, 20});
    closed.move_to({20, 20}).close();
    curve.move_to({20, 20}).cubic_to({20, 20}, {20, 20}, {20, 20});
    const Affine turned =
        Affine::translate(20, 20) *
        Affine{0.7071067811865476, 0.7071067811865476, -0.7071067811865476, 0.7071067811865476, 0, 0} *
        Affine::translate(-20, -20);
    struct Case {
        const char* name;
        const Path& path;
        LineCap cap;
        Affine transform;
        int centre, corner, beside;  // ink at (20, 20), (15, 15) and (25, 20)
    };
    const Case cases[] = {
        {"line, square", line, LineCap::Square, {}, 255, 255, 0},
        {"close, square", closed, LineCap::Square, {}, 255, 255, 0},
        {"curve, square", curve, LineCap::Square, {}, 255, 255, 0},
        {"line, square, turned 45°: the square turns too", line, LineCap::Square, turned, 255, 0, 255},
        {"line, round", line, LineCap::Round, {}, 255, 0, 0},
        {"close, round", closed, LineCap::Round, {}, 255, 0, 0},
        {"line, butt", line, LineCap::Butt, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.stroke({10, LineJoin::Miter, c.cap, 4}, c.transform, black, c.path);
        const Frame frame = draw(scene, 40, 40, "zero_length");
        EXPECT_NEAR(ink(frame.at(20, 20)), c.centre, 2);
        EXPECT_NEAR(ink(frame.at(15, 15)), c.corner, 2);
        EXPECT_NEAR(ink(frame.at(25, 20)), c.beside, 2);
    }

    // A translucent stroke is applied once where such a cap overlaps the rest of the path.
    Path crossing;
    crossing.move_to({5, 20}).line_to({35, 20}).move_to({20, 20}).line_to({20, 20});
    Scene scene;
    scene.stroke({10, LineJoin::Miter, LineCap::Square, 4}, {}, {0, 0, 0, 0.5f}, crossing);
    const Frame frame = draw(scene, 40, 40, "zero_length_translucent");
    EXPECT_NEAR(ink(frame.at(20, 20)), 128, 2);
    EXPECT_NEAR(ink(frame.at(20, 16)), 128, 2);
}

TEST(Renderer, StrokeJoinsAndMiterLimit)
{
    // A right-angled peak at (30, 20), 8 wide: a miter reaches up to y = 14.34, a bevel only to 17.17.
    struct Case {
        const char* name;
        LineJoin join;
        double miter_limit;
        int min_ink, max_ink;  // at pixel (29, 16)
    };
    const Case cases[] = {
        {"miter", LineJoin::Miter, 4, 253, 255},
        {"miter over its limit falls back to bevel", LineJoin::Miter, 1.2, 0, 0},
        {"bevel", LineJoin::Bevel, 4, 0, 0},
        {"round", LineJoin::Round, 4, 60, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path peak;
        peak.move_to({10, 40}).line_to({30, 20}).line_to({50, 40});
        Scene scene;
        scene.stroke({8, c.join, LineCap::Butt, c.miter_limit}, {}, black, peak);
        const Frame frame = draw(scene, 60, 45, c.name);
        const int value = ink(frame.at(29, 16));
        EXPECT_GE(value, c.min_ink);
        EXPECT_LE(value, c.max_ink);
    }
}

TEST(Renderer, StrokeWidthFollowsTheTransform)
{
    Path line;
    line.move_to({5, 5}).line_to({15, 5});
    Scene scene;
    scene.stroke({1, LineJoin::Miter, LineCap::Butt, 4}, Affine::scale(2), black, line);  // 2 px wide on screen
    const Frame frame = draw(scene, 40, 20, "stroke_scaled");
    EXPECT_EQ(frame.at(20, 9), black_px);
    EXPECT_EQ(frame.at(20, 10), black_px);
    EXPECT_EQ(frame.at(20, 11), white_px);
    EXPECT_EQ(frame.at(9, 9), white_px);
}

TEST(Renderer, LayersClipAndFade)
{
    Scene scene;
    scene.push_layer(BlendMode::Normal, 1, Affine::translate(10, 10), Path::rect(0, 0, 20, 20));
    scene.fill(FillRule::NonZero, {}, red, Path::rect(0, 0, 100, 100));
    scene.pop_layer();
    scene.push_layer(BlendMode::Normal, 0.5f, {}, Path::rect(40, 0, 20, 20));
    scene.fill(FillRule::NonZero, {}, black, Path::rect(0, 0, 100, 100));
    scene.fill(FillRule::NonZero, {}, black, Path::rect(0, 0, 100, 100));  // layer alpha applies once, to the group
    scene.pop_layer();
    const Frame frame = draw(scene, 64, 40, "layers");
    EXPECT_EQ(frame.at(10, 10), red_px);
    EXPECT_EQ(frame.at(29, 29), red_px);
    EXPECT_EQ(frame.at(9, 10), white_px);
    EXPECT_EQ(frame.at(30, 10), white_px);
    EXPECT_TRUE(near_px(frame.at(50, 10), 0xFF808080, 1));
    EXPECT_EQ(frame.at(50, 25), white_px);
}

// A black drawing with a soft (half-covered) edge column at x = 4.
std::shared_ptr<const Scene> black_picture()
{
    auto picture = std::make_shared<Scene>();
    picture->fill(FillRule::NonZero, {}, black, Path::rect(4.5, 4, 8, 8));
    return picture;
}

TEST(Renderer, ClipBlendRecoloursAPictureKeepingItsCoverage)
{
    const Path box = Path::rect(0, 0, 20, 20);
    Scene helper;
    helper.append_recolored(black_picture(), {}, box, blue);

    // The same recolouring spelled out with two fills in the Clip layer (no single-fill shortcut).
    Scene general;
    general.push_layer(BlendMode::Normal, 1, {}, box);
    general.append(black_picture());
    general.push_layer(BlendMode::Clip, 1, {}, box);
    general.fill(FillRule::NonZero, {}, blue, Path::rect(0, 0, 20, 10));
    general.fill(FillRule::NonZero, {}, blue, Path::rect(0, 10, 20, 10));
    general.pop_layer();
    general.pop_layer();

    for (const Scene* scene : {&helper, &general}) {
        SCOPED_TRACE(scene == &helper ? "append_recolored" : "two fills");
        const Frame frame = draw(*scene, 24, 24, scene == &helper ? "recolor" : "recolor_general", {1, 1, 0, 1});
        EXPECT_EQ(frame.at(8, 8), blue_px);
        EXPECT_TRUE(near_px(frame.at(4, 8), 0xFF808080, 1)) << "half covered: half blue over yellow";
        EXPECT_EQ(frame.at(2, 2), 0xFFFFFF00) << "the base around the picture is untouched";
        EXPECT_EQ(frame.at(22, 22), 0xFFFFFF00);
    }
}

TEST(Renderer, ClipLayerWithoutAnEnclosingLayerRecoloursWhatIsBelowInItsClip)
{
    Scene scene;
    scene.fill(FillRule::NonZero, {}, black, Path::rect(0, 0, 10, 20));
    scene.push_layer(BlendMode::Clip, 1, {}, Path::rect(0, 0, 20, 10));
    scene.fill(FillRule::NonZero, {}, red, Path::rect(0, 0, 20, 20));
    scene.pop_layer();
    const Frame frame = draw(scene, 20, 20, "clip_on_frame", {0, 0, 0, 0});
    EXPECT_EQ(frame.at(5, 5), red_px);
    EXPECT_EQ(frame.at(15, 5), 0u) << "nothing below: stays transparent";
    EXPECT_EQ(frame.at(5, 15), black_px) << "outside the clip: untouched";
}

TEST(Renderer, AppendedFragmentsComposeTransforms)
{
    auto square = std::make_shared<Scene>();
    square->fill(FillRule::NonZero, Affine::translate(1, 1), red, Path::rect(0, 0, 4, 4));
    auto twice = std::make_shared<Scene>();
    twice->append(square);
    twice->append(square, Affine::translate(10, 0));
    Scene scene;
    scene.append(twice, Affine::translate(20, 20) * Affine::scale(2));
    const Frame frame = draw(scene, 64, 40, "append");
    // First copy covers (22..30), second (42..50), both in y 22..30.
    EXPECT_EQ(frame.at(22, 22), red_px);
    EXPECT_EQ(frame.at(29, 29), red_px);
    EXPECT_EQ(frame.at(21, 22), white_px);
    EXPECT_EQ(frame.at(30, 25), white_px);
    EXPECT_EQ(frame.at(42, 22), red_px);
    EXPECT_EQ(frame.at(49, 29), red_px);
    EXPECT_EQ(frame.at(50, 29), white_px);
}

TEST(Renderer, ImagesAreScaledAndPremultiplied)
{
    auto image = std::make_shared<RgbaImage>();
    image->width = 2;
    image->height = 2;
    image->pixels = {255, 0, 0, 255, /**/ 0, 0, 255, 255, /**/ 255, 0, 0, 128, /**/ 0, 0, 0, 0};
    Scene scene;
    scene.draw_image(image, Affine::translate(5, 5) * Affine::scale(10));
    Renderer renderer;
    Frame frame;
    ASSERT_TRUE(renderer.render(scene, 30, 30, white, frame));
    testing_support::dump_png(frame, "image");
    EXPECT_EQ(frame.at(8, 8), red_px);
    EXPECT_EQ(frame.at(20, 8), blue_px);
    EXPECT_TRUE(near_px(frame.at(8, 20), 0xFFFF7F7F, 1)) << "half-transparent red over white";
    EXPECT_EQ(frame.at(20, 20), white_px);
    EXPECT_EQ(frame.at(4, 8), white_px);
    EXPECT_EQ(frame.at(25, 8), white_px);

    // The cached surface follows the image object, not its address.
    image.reset();
    auto replacement = std::make_shared<RgbaImage>(RgbaImage{1, 1, {0, 255, 0, 255}});
    Scene second;
    second.draw_image(replacement, Affine::scale(30));
    ASSERT_TRUE(renderer.render(second, 30, 30, white, frame));
    EXPECT_EQ(frame.at(15, 15), 0xFF00FF00u);
}

TEST(Renderer, ImageInARoundedClipUnderThePlacementTransform)
{
    // A 10 × 10 opaque image scaled by 4 at (2, 2), clipped in image space to radius 2.5 (10 px on screen).
    auto image = std::make_shared<RgbaImage>(RgbaImage{10, 10, std::vector<std::uint8_t>(400, 0)});
    for (std::size_t i = 3; i < image->pixels.size(); i += 4) image->pixels[i] = 255;
    const Affine placement = Affine::translate(2, 2) * Affine::scale(4);
    Scene scene;
    scene.push_layer(BlendMode::Normal, 1, placement, Path::rounded_rect(0, 0, 10, 10, {2.5, 2.5, 2.5, 2.5}));
    scene.draw_image(image, placement);
    scene.pop_layer();
    const Frame frame = draw(scene, 44, 44, "image_rounded");
    EXPECT_EQ(frame.at(22, 22), black_px);
    EXPECT_EQ(frame.at(2, 22), black_px) << "straight edge";
    EXPECT_EQ(frame.at(3, 3), white_px) << "rounded corner";
    EXPECT_EQ(frame.at(40, 40), white_px);
    EXPECT_EQ(frame.at(12, 3), black_px) << "where the corner arc ends";
}

TEST(Renderer, MalformedCommandsAreSkippedWithoutSpoilingTheFrame)
{
    auto self = std::make_shared<Scene>();
    self->fill(FillRule::NonZero, {}, black, Path::rect(0, 0, 1, 1));
    Scene scene;
    scene.fill(FillRule::NonZero, Affine::scale(0), black, Path::rect(0, 0, 10, 10));
    scene.fill(FillRule::NonZero, Affine::translate(NAN, 0), black, Path::rect(0, 0, 10, 10));
    Path not_finite;
    not_finite.move_to({0, 0}).line_to({INFINITY, 5}).line_to({0, 10});
    scene.fill(FillRule::NonZero, {}, black, not_finite);
    scene.stroke({-1, LineJoin::Miter, LineCap::Butt, 4}, {}, black, Path::rect(0, 0, 10, 10));
    scene.draw_image(std::make_shared<RgbaImage>(RgbaImage{4, 4, {1, 2, 3}}), {});  // too few pixels
    scene.pop_layer();                                                              // nothing to pop
    scene.push_layer(BlendMode::Normal, 1, Affine::scale(0), Path::rect(0, 0, 5, 5));
    scene.fill(FillRule::NonZero, {}, black, Path::rect(0, 0, 10, 10));  // clipped away by the unusable clip
    scene.pop_layer();
    scene.push_layer(BlendMode::Normal, 1, {}, {});  // never popped: closed at the end
    scene.fill(FillRule::NonZero, {}, red, Path::rect(12, 12, 4, 4));
    const Frame frame = draw(scene, 20, 20, "malformed");
    EXPECT_EQ(frame.at(2, 2), white_px);
    EXPECT_EQ(frame.at(13, 13), red_px);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Renderer, GlyphRunsFromFontOutlines)
{
    const std::filesystem::path font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font_path)) GTEST_SKIP() << "no DejaVuSans.ttf on this machine";
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(read_file(font_path));

    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes->data()), unsigned(bytes->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_codepoint_t h = 0;
    ASSERT_TRUE(hb_font_get_nominal_glyph(font, 'H', &h));
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);

    // 'H' at 100 px: stems about 13 px wide, cap height about 73 px, crossbar near mid-height.
    GlyphRunCommand run;
    run.font = {bytes, 0, 7};
    run.size = 100;
    run.glyphs = {{h, 0, 0}};
    run.brush = black;
    run.transform = Affine::translate(10, 90);
    Scene upright;
    upright.draw_glyphs(run);
    run.glyph_transform = Affine::skew_x(-0.5);  // leans right: the top moves right by half its height
    Scene slanted;
    slanted.draw_glyphs(run);

    Renderer renderer;
    const Frame a = renderer.render(upright, 120, 100, white);
    const Frame b = renderer.render(slanted, 120, 100, white);  // same outline from the cache, new transform
    testing_support::dump_png(a, "glyph");
    testing_support::dump_png(b, "glyph_slanted");
    EXPECT_EQ(ink(a.at(26, 80)), 255) << "left stem near the baseline";
    EXPECT_EQ(ink(a.at(26, 25)), 255) << "left stem near the top";
    EXPECT_EQ(ink(a.at(45, 30)), 0) << "counter above the crossbar";
    EXPECT_EQ(ink(a.at(45, 53)), 255) << "crossbar";
    EXPECT_EQ(ink(a.at(26, 5)), 0) << "above the cap height";
    EXPECT_EQ(ink(b.at(26, 80)), 255) << "slanted stem still starts at the baseline";
    EXPECT_EQ(ink(b.at(26, 25)), 0) << "slanted stem has moved right at the top";
}

// ---- glyph runs longer than the frame ----

struct TestFont {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::vector<std::uint32_t> glyphs;  // of "Tintwell picks colours "
    std::vector<double> advances;       // font units
    double upem = 0;
};

const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TestFont load_test_font()
{
    TestFont f;
    f.bytes = std::make_shared<const std::vector<std::uint8_t>>(read_file(dejavu));
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f.bytes->data()), unsigned(f.bytes->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    f.upem = hb_face_get_upem(face);
    hb_font_set_scale(font, int(f.upem), int(f.upem));
    for (char c : std::string("Tintwell picks colours ")) {
        hb_codepoint_t g = 0;
        hb_font_get_nominal_glyph(font, hb_codepoint_t(c), &g);
        f.glyphs.push_back(g);
        f.advances.push_back(hb_font_get_glyph_h_advance(font, g));
    }
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return f;
}

// `count` glyphs of the sample text repeated, starting at pen position `start`.
std::vector<Glyph> repeated(const TestFont& f, double size, double start, std::size_t count)
{
    std::vector<Glyph> glyphs;
    double pen = start;
    for (std::size_t i = 0; i < count; ++i) {
        glyphs.push_back({f.glyphs[i % f.glyphs.size()], float(pen), 0});
        pen += f.advances[i % f.glyphs.size()] * size / f.upem;
    }
    return glyphs;
}

void move_to(hb_draw_funcs_t*, void* cr, hb_draw_state_t*, float x, float y, void*)
{
    cairo_move_to(static_cast<cairo_t*>(cr), x, y);
}
void line_to(hb_draw_funcs_t*, void* cr, hb_draw_state_t*, float x, float y, void*)
{
    cairo_line_to(static_cast<cairo_t*>(cr), x, y);
}
void quadratic_to(hb_draw_funcs_t*, void* cr, hb_draw_state_t* st, float qx, float qy, float x, float y, void*)
{
    cairo_curve_to(static_cast<cairo_t*>(cr), st->current_x + 2.0 / 3 * (qx - st->current_x),
                   st->current_y + 2.0 / 3 * (qy - st->current_y), x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), x,
                   y);
}
void cubic_to(hb_draw_funcs_t*, void* cr, hb_draw_state_t*, float x1, float y1, float x2, float y2, float x, float y,
              void*)
{
    cairo_curve_to(static_cast<cairo_t*>(cr), x1, y1, x2, y2, x, y);
}
void close_path(hb_draw_funcs_t*, void* cr, hb_draw_state_t*, void*) { cairo_close_path(static_cast<cairo_t*>(cr)); }

// Every glyph of the run in one path, filled once, in a layer clipped to `clip`: a run drawn without culling.
Frame reference_run(const TestFont& f, const GlyphRunCommand& run, std::uint32_t width, std::uint32_t height,
                    const Path& clip)
{
    Frame frame{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(frame.pixels.data()), CAIRO_FORMAT_ARGB32,
                                            int(width), int(height), int(width) * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_paint(cr);
    if (!clip.empty()) {
        const auto& p = clip.points();  // a rectangle: move + 3 lines
        cairo_rectangle(cr, p[0].x, p[0].y, p[2].x - p[0].x, p[2].y - p[0].y);
        cairo_clip(cr);
        cairo_push_group(cr);  // a layer
    }
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f.bytes->data()), unsigned(f.bytes->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_font_set_scale(font, int(f.upem), int(f.upem));
    hb_draw_funcs_t* funcs = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(funcs, move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(funcs, line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(funcs, quadratic_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(funcs, cubic_to, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(funcs, close_path, nullptr, nullptr);
    const double scale = run.size / f.upem;
    const Affine em = (run.glyph_transform ? *run.glyph_transform : Affine{}) * Affine::scale(scale, -scale);
    // Outlines recorded in font units first, as a renderer caches them (cairo keeps them in fixed point).
    cairo_surface_t* scratch_surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* scratch = cairo_create(scratch_surface);
    for (const Glyph& g : run.glyphs) {
        cairo_new_path(scratch);
        hb_font_get_glyph_shape(font, g.id, funcs, scratch);
        cairo_path_t* outline = cairo_copy_path(scratch);
        const Affine m = run.transform * Affine::translate(g.x, g.y) * em;
        const cairo_matrix_t cm = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
        cairo_set_matrix(cr, &cm);
        cairo_append_path(cr, outline);
        cairo_path_destroy(outline);
    }
    cairo_destroy(scratch);
    cairo_surface_destroy(scratch_surface);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, run.brush.r, run.brush.g, run.brush.b, run.brush.a);
    cairo_fill(cr);
    if (!clip.empty()) {
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
    }
    hb_draw_funcs_destroy(funcs);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return frame;
}

// Small shapes are painted through masks kept between frames. A shape that lands where it was, or whole pixels
// away, reuses its mask; one moved by a fraction of a pixel gets its own. Every frame must look as the same
// scene drawn by a renderer that has kept nothing.
TEST(Renderer, ShapesKeptAsMasksDrawAsIfDrawnAfresh)
{
    const Path ring = Path::rounded_rect(0.5, 0.5, 23, 17, 6, 6);
    const Path pill = Path::rounded_rect(0, 0, 6, 20, 3, 3);
    const Path blob = Path().move_to({0, 0}).cubic_to({14, -6}, {20, 12}, {6, 16}).close();
    Renderer kept;
    Frame frame;
    for (Point at : {Point{10.3, 6.7}, Point{10.3, 6.7}, Point{13.3, 8.7}, Point{10.55, 6.7}, Point{10.3, 6.7}}) {
        SCOPED_TRACE(::testing::Message() << "at " << at.x << ", " << at.y);
        Scene scene;
        scene.stroke({1, LineJoin::Miter, LineCap::Butt, 4}, Affine::translate(at.x, at.y), {0.2f, 0.2f, 0.3f, 1},
                     ring);
        scene.fill(FillRule::NonZero, Affine::translate(at.x + 30, at.y), {0.9f, 0.4f, 0.1f, 0.8f}, pill);
        scene.fill(FillRule::EvenOdd, Affine{0.8, 0.6, -0.6, 0.8, at.x + 50, at.y + 4}, {0.1f, 0.5f, 0.3f, 1}, blob);
        ASSERT_TRUE(kept.render(scene, 80, 40, white, frame));
        const Frame afresh = draw(scene, 80, 40, "shapes_afresh");
        std::size_t differing = 0, inked = 0;
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            differing += frame.pixels[i] != afresh.pixels[i];
            inked += frame.pixels[i] != white_px;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(inked, 300u);
    }
}

// Glyph masks are kept up to a bound, then made afresh: text at many sizes, drawn by one renderer, passes that
// bound several times and must look as drawn by a renderer that has kept nothing.
TEST(Renderer, GlyphMasksMadeAfreshDrawAsBefore)
{
    if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "no DejaVuSans.ttf on this machine";
    const TestFont f = load_test_font();
    Renderer kept;
    Frame frame;
    for (int k = 0; k < 120; ++k) {
        const double size = 8 + 0.125 * k;
        GlyphRunCommand run;
        run.font = {f.bytes, 0, 11};
        run.size = float(size);
        run.glyphs = repeated(f, size, 0.37 * k, 120);  // past the frame's edge: most are culled
        run.brush = {0.1f, 0.2f, 0.7f, 1};
        run.transform = Affine::translate(0, 30);
        Scene scene;
        scene.draw_glyphs(run);
        ASSERT_TRUE(kept.render(scene, 400, 48, white, frame));
        const Frame afresh = draw(scene, 400, 48, "masks_afresh");
        std::size_t differing = 0;
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) differing += frame.pixels[i] != afresh.pixels[i];
        ASSERT_EQ(differing, 0u) << "size " << size;
    }
}

TEST(Renderer, LongRunsThatLeaveTheClipDrawTheSamePixels)
{
    if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "no DejaVuSans.ttf on this machine";
    const TestFont f = load_test_font();
    struct Case {
        const char* name;
        double size, start;
        Affine transform;
        std::optional<Affine> glyph_transform;
        Path clip;  // a rectangle, or empty for the frame
    };
    const Case cases[] = {
        {"off the right edge", 14, 3, Affine::translate(0, 20), {}, {}},
        {"starts left of the frame", 14, -2003.5, Affine::translate(0.25, 20), {}, {}},
        {"scaled and slanted", 9, -40, Affine::translate(7, 30) * Affine::scale(2.5), Affine::skew_x(-0.3), {}},
        {"rotated, running down", 12, -100, Affine{0, 1, -1, 0, 60, 0}, {}, {}},
        {"inside a clipped layer", 20, -55, Affine::translate(0, 30), {}, Path::rect(17.5, 12, 40.25, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphRunCommand run;
        run.font = {f.bytes, 0, 11};
        run.size = float(c.size);
        run.glyphs = repeated(f, c.size, c.start, 2000);
        run.glyph_transform = c.glyph_transform;
        run.brush = {0.1f, 0.2f, 0.7f, 0.9f};
        run.transform = c.transform;
        Scene scene;
        if (!c.clip.empty()) scene.push_layer(BlendMode::Normal, 1, {}, c.clip);
        scene.draw_glyphs(run);
        if (!c.clip.empty()) scene.pop_layer();
        const Frame drawn = draw(scene, 120, 48, "long_run");

        // The same run cut to the glyphs whose origin is near the frame (the largest glyph here is 50 px).
        GlyphRunCommand near = run;
        near.glyphs.clear();
        for (const Glyph& g : run.glyphs) {
            const Point origin = c.transform.apply({g.x, g.y});
            if (origin.x > -100 && origin.x < 220 && origin.y > -100 && origin.y < 148) near.glyphs.push_back(g);
        }
        ASSERT_LT(near.glyphs.size(), run.glyphs.size() / 4);
        Scene near_scene;
        if (!c.clip.empty()) near_scene.push_layer(BlendMode::Normal, 1, {}, c.clip);
        near_scene.draw_glyphs(near);
        if (!c.clip.empty()) near_scene.pop_layer();
        const Frame cut = draw(near_scene, 120, 48, "long_run_cut");

        // And the outlines filled at their exact places: glyphs land on quarter pixels, so an edge pixel may
        // differ by up to an eighth of a pixel's coverage, never by a glyph misplaced.
        const Frame outlines = reference_run(f, run, 120, 48, c.clip);
        std::size_t inked = 0, unlike_cut = 0, unlike_outlines = 0;
        for (std::size_t i = 0; i < drawn.pixels.size(); ++i) {
            inked += drawn.pixels[i] != white_px;
            unlike_cut += drawn.pixels[i] != cut.pixels[i];
            unlike_outlines += !near_px(drawn.pixels[i], outlines.pixels[i], 48);
        }
        EXPECT_GT(inked, 100u) << "part of the run is visible";
        EXPECT_EQ(unlike_cut, 0u);
        EXPECT_EQ(unlike_outlines, 0u);
    }
}

TEST(Renderer, GlyphsFarOutsideTheFrameLeaveNoMark)
{
    if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "no DejaVuSans.ttf on this machine";
    const TestFont f = load_test_font();
    // Beyond cairo's fixed-point range a coordinate wraps round: 2^24 + 20 would land at 20.
    GlyphRunCommand run;
    run.font = {f.bytes, 0, 12};
    run.size = 30;
    run.glyphs = {{f.glyphs[0], float(1 << 24) + 20, 0}, {f.glyphs[0], -float(1 << 24) + 20, 0}};
    run.brush = black;
    run.transform = Affine::translate(0, 35);
    Scene scene;
    scene.draw_glyphs(run);
    const Frame frame = draw(scene, 80, 40, "far_glyphs");
    for (std::uint32_t px : frame.pixels) ASSERT_EQ(px, white_px);
}

// ---- drawing only what changed ----

// A picker-like frame at `step` of a drag: a background box, a swatch changing colour under text that glides by
// fractions of a pixel, icons in layers (one over the swatch, one still, one moving), a ringed pill, a soft
// stroke with square-capped dots, and now and then a command that comes or goes or covers everything.
Scene changing_scene(int step, const TestFont* font)
{
    static const auto picture = black_picture();
    Scene scene;
    const float t = float(step) / 16;
    scene.fill(FillRule::NonZero, {}, {0.1f, 0.1f, 0.12f, 1}, Path::rect(0, 0, 200, 120));
    scene.fill(FillRule::NonZero, {}, {t, 0.5f, 1 - t, 1}, Path::rounded_rect(5.5, 5.25, 80, 40, 9, 9));
    scene.stroke({1, LineJoin::Miter, LineCap::Butt, 4}, {}, white, Path::rounded_rect(5.5, 5.25, 80, 40, 9, 9));
    if (font) {
        GlyphRunCommand run;
        run.font = {font->bytes, 0, 21};
        run.size = 17;
        run.glyphs = repeated(*font, 17, 0, 6);
        run.brush = step % 5 == 0 ? black : white;
        run.transform = Affine::translate(12.3 + 0.137 * step, 31.6);
        scene.draw_glyphs(run);
        GlyphRunCommand still = run;
        still.glyphs = repeated(*font, 11, 0, 4);
        still.size = 11;
        still.transform = Affine::translate(120.25, 112.5);
        scene.draw_glyphs(still);
    }
    const Path icon_box = Path::rect(60, 10, 16, 16);
    scene.append_recolored(picture, Affine::translate(58, 8), icon_box, white);
    scene.append_recolored(step == 7 ? black_picture() : picture, Affine::translate(3, 78), Path::rect(5, 80, 16, 16),
                           red);
    const double slide = 0.3 * step;
    scene.append_recolored(picture, Affine::translate(100 + slide, 78), Path::rect(102 + slide, 80, 16, 16), blue);
    scene.fill(FillRule::NonZero, {}, {t, 1 - t, 0.2f, 1}, Path::rounded_rect(185, 12, 8, 22, 4, 4));
    scene.stroke({1.5, LineJoin::Round, LineCap::Round, 4}, {}, white, Path::rounded_rect(185, 12, 8, 22, 4, 4));
    scene.fill(FillRule::NonZero, {}, {0, 0, 0, 0}, Path::rect(150, 0, 50, 120));  // a hit area: draws nothing
    Path dots;
    dots.move_to({140, 50}).line_to({140, 50}).move_to({148, 54}).line_to({152, 70});
    scene.stroke({4, LineJoin::Miter, LineCap::Square, 4}, {}, {1, 1, 0, step % 3 == 0 ? 0.5f : 0.8f}, dots);
    if (step % 4 == 1) scene.fill(FillRule::NonZero, {}, red, Path::circle(50, 100, 6));
    if (step == 9) {  // a layer without a clip of its own reaches the whole frame
        scene.push_layer(BlendMode::Normal, 0.5f, {}, Path{});
        scene.fill(FillRule::NonZero, {}, blue, Path::rect(40, 40, 10, 10));
        scene.pop_layer();
    }
    return scene;
}

TEST(Renderer, DrawingOnlyTheChangesGivesTheWholeFramesPixels)
{
    const bool has_font = std::filesystem::exists(dejavu);
    const TestFont font = has_font ? load_test_font() : TestFont{};
    Renderer changes, whole;
    Frame frame;
    // Steps 3 and 4 repeat a scene; the size changes at step 12 and the base at step 14.
    for (int step : {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) {
        const std::uint32_t width = step >= 12 ? 210 : 200;
        const Color base = step >= 14 ? white : black;
        Scene scene = changing_scene(step, has_font ? &font : nullptr);
        const Frame expected = whole.render(scene, width, 120, base);
        ASSERT_TRUE(changes.render_changes(scene, width, 120, base, frame));
        EXPECT_TRUE(scene.empty()) << "the renderer keeps the scene";
        ASSERT_EQ(frame.width, width);
        std::size_t differing = 0, first = 0;
        for (std::size_t i = 0; i < frame.pixels.size(); ++i)
            if (frame.pixels[i] != expected.pixels[i] && differing++ == 0) first = i;
        EXPECT_EQ(differing, 0u) << "step " << step << ", first at (" << first % width << ", " << first / width
                                 << "): " << std::hex << frame.pixels[first] << " instead of "
                                 << expected.pixels[first];
    }
}

TEST(Renderer, DrawingOnlyTheChangesLeavesThePixelsElsewhereAlone)
{
    Renderer renderer;
    Frame frame;
    const auto picture = black_picture();  // a picture keeps its object from frame to frame
    auto scene = [&](Color swatch) {
        Scene s;
        s.fill(FillRule::NonZero, {}, white, Path::rect(0, 0, 40, 20));
        s.fill(FillRule::NonZero, {}, swatch, Path::rounded_rect(2.5, 2.5, 10, 10, 3, 3));
        s.append_recolored(picture, Affine::translate(16, 0), Path::rect(18, 2, 14, 14), red);
        return s;
    };
    Scene first = scene(blue);
    ASSERT_TRUE(renderer.render_changes(first, 40, 20, black, frame));
    // Marks the frame where no change reaches; a renderer that draws only the changes leaves the marks.
    frame.pixels[std::size_t(5) * 40 + 30] = 0xFF123456u;  // inside the icon's layer
    frame.pixels[std::size_t(18) * 40 + 2] = 0xFF123456u;  // on the background, under the swatch's corner
    Scene second = scene(red);
    ASSERT_TRUE(renderer.render_changes(second, 40, 20, black, frame));
    EXPECT_EQ(frame.at(30, 5), 0xFF123456u);
    EXPECT_EQ(frame.at(2, 18), 0xFF123456u);
    EXPECT_EQ(frame.at(7, 7), red_px);

    // A whole-frame render in between, or a different base, draws everything again.
    Frame other;
    Scene plain = scene(red);
    ASSERT_TRUE(renderer.render(plain, 40, 20, black, other));
    Scene third = scene(red);
    ASSERT_TRUE(renderer.render_changes(third, 40, 20, black, frame));
    EXPECT_EQ(frame.at(30, 5), white_px);
    EXPECT_EQ(frame.at(2, 18), white_px);
    frame.pixels[std::size_t(18) * 40 + 2] = 0xFF123456u;
    Scene fourth = scene(red);
    ASSERT_TRUE(renderer.render_changes(fourth, 40, 20, blue, frame));
    EXPECT_EQ(frame.at(2, 18), white_px);
}

// A clip through a curved shape changes how cairo rounds the coverage of some of its pixels by one level, so a
// change beside such a shape must draw it whole: random shapes, each with a small box changing colour somewhere
// over it or beside it.
TEST(Renderer, AChangeThatTouchesACurvedShapeDrawsTheShapeWhole)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    Renderer changes, whole;
    int differing = 0;
    for (int trial = 0; trial < 900; ++trial) {
        const double x = 5 + unit(random) * 20, y = 5 + unit(random) * 20, w = 10 + unit(random) * 30,
                     h = 8 + unit(random) * 30, r = unit(random) * 8, line = 1 + unit(random) * 2;
        const Color colour{float(unit(random)), float(unit(random)), float(unit(random)), 1};
        const Point box{unit(random) * 50, unit(random) * 50};
        auto scene = [&](Color changing) {
            Scene s;
            s.fill(FillRule::NonZero, {}, {0.2f, 0.2f, 0.2f, 1}, Path::rect(0, 0, 64, 64));
            if (trial % 3 == 0) s.fill(FillRule::NonZero, {}, colour, Path::rounded_rect(x, y, w, h, r, r));
            if (trial % 3 == 1)
                s.stroke({line, LineJoin::Miter, LineCap::Butt, 4}, {}, colour, Path::rounded_rect(x, y, w, h, r, r));
            if (trial % 3 == 2) s.fill(FillRule::NonZero, {}, colour, Path::circle(x + 10, y + 10, 3 + r * 2));
            s.fill(FillRule::NonZero, {}, changing, Path::rect(box.x, box.y, 8, 8));
            return s;
        };
        Frame frame;
        Scene before = scene(red), after = scene(blue);
        const Frame expected = whole.render(after, 64, 64, black);
        ASSERT_TRUE(changes.render_changes(before, 64, 64, black, frame));
        ASSERT_TRUE(changes.render_changes(after, 64, 64, black, frame));
        differing += frame.pixels != expected.pixels;
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace platform::render
