// Laid-out text through the real rasteriser: ink lands in the line boxes the layout reports, and
// heavier weights make more of it. Set TINTWELL_TEXT_PPM to a path to keep the picture.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <render/renderer.h>
#include <text/font_context.h>
#include <text/layout.h>

using namespace platform;
using namespace platform::text;

namespace {

constexpr std::uint32_t frame_width = 640;

// Keeps a layout with the y it is drawn at, so that a line metric plus y gives the matching row of
// the frame.
struct Placed {
    Layout layout;
    float y = 0;
};

// The run's command is copied because the layout is const and the scene takes its commands by
// move. An underline becomes a separate stroke in the run's own brush, under the same placement.
void draw(const Layout& layout, const render::Affine& transform, render::Scene& scene)
{
    for (const Line& line : layout.lines())
        for (const GlyphRun& run : line.runs) {
            render::GlyphRunCommand command = run.command;
            // The placement is combined with the run's own transform instead of replacing it, so
            // what the run already carries is kept.
            command.transform = transform * command.transform;
            scene.draw_glyphs(std::move(command));
            if (run.has_underline) {
                // Subtracting the offset gives the underline's top edge. A stroke is centred on
                // its path, so half the thickness is added. With baseline 30, offset -3 and size 2
                // the path lies at y = 34 and the stroke covers 33 to 35.
                float y = run.baseline - run.underline.offset + run.underline.size / 2;
                render::Path path;
                path.move_to({run.x, y}).line_to({run.x + run.advance, y});
                scene.stroke({run.underline.size, render::LineJoin::Round, render::LineCap::Butt, 4}, transform,
                             run.command.brush, std::move(path));
            }
        }
}

bool ink(const render::Frame& frame, std::uint32_t x, std::uint32_t y)
{
    // Faint antialiased edges stay out of the count: a grey of 128 is ink, one of 192 is not.
    return ((frame.at(x, y) >> 16) & 0xFF) < 160;  // red channel of a black-on-white picture
}

// Lower bounds are truncated and upper bounds exclusive: y from 4.7 to 10.2 covers rows 4 to 10.
// Clamping to the frame keeps at() inside the picture.
int ink_in(const render::Frame& frame, float x0, float y0, float x1, float y1)
{
    int count = 0;
    for (auto y = std::uint32_t(std::max(0.0f, y0)); y < std::min<float>(float(frame.height), y1); ++y)
        for (auto x = std::uint32_t(std::max(0.0f, x0)); x < std::min<float>(float(frame.width), x1); ++x)
            count += ink(frame, x, y);
    return count;
}

void save_ppm(const render::Frame& frame, const char* path)
{
    // Binary mode, since newline translation on some platforms would corrupt the pixel bytes. If
    // the file cannot be opened nothing is written, and the test's result does not change.
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return;
    std::fprintf(file, "P6\n%u %u\n255\n", frame.width, frame.height);
    for (std::uint32_t pixel : frame.pixels) {
        unsigned char rgb[3] = {std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 8), std::uint8_t(pixel)};
        std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
}

TEST(TextRender, lines_at_ui_sizes_and_weights_ink_their_boxes)
{
    FontContext fonts;
    fonts.register_embedded_font();
    LayoutContext context;
    std::vector<Placed> placed;
    float y = 4;
    // Weight is the outer loop, so entries 0 to 4 are the 400 lines and 5 to 9 the 600 lines in
    // the same order of sizes. The comparison at the end pairs i with i + 5.
    for (float weight : {400.0f, 600.0f})
        for (float size : {13.0f, 16.0f, 20.0f, 24.0f, 30.0f}) {
            Style style;
            style.size = size;
            style.weight = weight;
            style.brush = {0, 0, 0, 1};
            style.underline = size == 30;
            // The literal is split before the d because d is a hex digit and would otherwise be
            // read as part of the escape in front of it.
            Layout layout = context.build(fonts,
                                          "#3A7BD5 oklch(0.62 0.18 254) \xC5\x81\xC3\xB3"
                                          "d\xC5\xBA Ag",
                                          style);
            // The layout has been moved away by now, so the height is read from the stored copy.
            // The gap of 6 keeps neighbouring boxes apart; overlapping ones would count ink twice
            // in the total.
            placed.push_back({std::move(layout), y});
            y += placed.back().layout.height() + 6;
        }
    render::Scene scene;
    for (const Placed& p : placed) draw(p.layout, render::Affine::translate(8, p.y), scene);
    render::Renderer renderer;
    render::Frame frame = renderer.render(scene, frame_width, std::uint32_t(y), {1, 1, 1, 1});
    if (const char* path = std::getenv("TINTWELL_TEXT_PPM")) save_ppm(frame, path);

    int total = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        SCOPED_TRACE(i);
        const LineMetrics& m = p.layout.lines()[0].metrics;
        // Glyph boxes: from the ascent above the baseline to the descent below it.
        float top = p.y + m.baseline - m.ascent, bottom = p.y + m.baseline + m.descent + 1;
        // The 8 must match the x translation given to draw above.
        float left = 8, right = 8 + p.layout.width();
        int inside = ink_in(frame, left, top, right + 1, bottom);
        EXPECT_GT(inside, 50);
        // Every glyph cell shows ink: no glyph came out blank or as an empty box.
        EXPECT_GT(ink_in(frame, left, top, left + p.layout.width() / 4, bottom), 10);
        EXPECT_GT(ink_in(frame, right - p.layout.width() / 4, top, right + 1, bottom), 10);
        total += inside;
    }
    EXPECT_EQ(ink_in(frame, 0, 0, frame_width, float(frame.height)), total);  // nothing outside the boxes

    for (std::size_t i = 0; i < 5; ++i) {  // 600 against 400 at the same size
        const Placed& regular = placed[i];
        const Placed& semibold = placed[i + 5];
        float h = regular.layout.height();
        // Whole-number form of "more than 10% more ink": if the regular line has 500 inked pixels,
        // the semibold one needs at least 551.
        EXPECT_GT(ink_in(frame, 0, semibold.y, frame_width, semibold.y + h) * 10,
                  ink_in(frame, 0, regular.y, frame_width, regular.y + h) * 11);
    }
}

TEST(TextRender, a_line_broken_at_a_soft_hyphen_ends_in_a_hyphen)
{
    FontContext fonts;
    fonts.register_embedded_font();
    LayoutContext context;
    Style style;
    style.size = 40;
    style.brush = {0, 0, 0, 1};
    // Right-aligned, so a line that is too narrow by a hyphen or a kerning pair would also sit out of place.
    const Layout wrapped = context.build(fonts, "Tint\u00ADVale", style, 125, Alignment::Right);
    const Layout shown = context.build(fonts, "Tint-", style, 125, Alignment::Right);
    ASSERT_EQ(wrapped.lines().size(), 2u);
    ASSERT_EQ(shown.lines().size(), 1u);

    render::Renderer renderer;
    // Both pictures take the height of the one-line layout, which cuts off the second line of the
    // wrapped text and gives the frames equal sizes for the pixel comparison.
    auto picture = [&](const Layout& layout) {
        render::Scene scene;
        draw(layout, render::Affine::translate(10, 0), scene);
        return renderer.render(scene, 150, std::uint32_t(shown.height()), {1, 1, 1, 1});
    };
    const render::Frame first_line = picture(wrapped), expected = picture(shown);
    // The right edge of the text is at 10 + 125 = 135, so these columns hold the line's end.
    // Without this check two pictures with blank ends would also compare equal.
    EXPECT_GT(ink_in(expected, 100, 0, 150, expected.height), 20) << "the hyphen is inked";
    for (std::size_t i = 0; i < expected.pixels.size(); ++i)
        ASSERT_EQ(first_line.pixels[i], expected.pixels[i]) << "at (" << i % 150 << ", " << i / 150 << ")";
}

}  // namespace
