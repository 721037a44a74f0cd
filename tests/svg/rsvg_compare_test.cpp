// Every fixture under fixtures/ drawn by us and by rsvg-convert at the same size must match pixel for pixel,
// up to anti-aliasing: both end in cairo, but curves are flattened and strokes offset by different code.
#include <fs/temp_dir.h>
#include <render/renderer.h>
#include <svg/svg.h>

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame_png.h"

namespace platform::svg {
namespace {

namespace fs = std::filesystem;

// Per channel, on premultiplied 8-bit values: a pixel is "different" beyond this. Colours given in percentages
// round to bytes one level apart; everything else matches exactly.
constexpr int tolerance = 1;

// True only when the shell finds the program and it exits with 0. Both output streams are
// discarded, so a missing program leaves no noise in the test log.
bool have_rsvg() { return std::system("rsvg-convert --version > /dev/null 2>&1") == 0; }

// rsvg's pixels as premultiplied ARGB words, or empty when it failed.
std::vector<std::uint32_t> rsvg_render(const fs::path& svg, int width, int height, const fs::path& png)
{
    // The single quotes keep a path that contains spaces as one shell argument.
    const std::string command = "rsvg-convert -w " + std::to_string(width) + " -h " + std::to_string(height) + " -o '" +
                                png.string() + "' '" + svg.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    std::vector<std::uint32_t> pixels;
    // Cairo reports a failed read through the surface's status, not a null pointer, so the status
    // comes first and the destroy below is right in either case. A picture of another size leaves
    // the vector empty, which the caller counts as a failed drawing.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(surface) == width &&
        cairo_image_surface_get_height(surface) == height) {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            // The stride is in bytes and may be longer than width * 4, so each row is located on
            // the byte pointer before the cast, and only its width words are copied.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
            pixels.insert(pixels.end(), row, row + width);
        }
    }
    cairo_surface_destroy(surface);
    return pixels;
}

// The largest difference among the four bytes, alpha included: 0xFF800000 against 0xFF7E0000 gives
// 2. The bytes become int before the subtraction because an unsigned one would wrap when b is
// larger.
int channel_difference(std::uint32_t a, std::uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
    return most;
}

TEST(SvgAgainstRsvg, FixturesMatchPixelForPixel)
{
    if (!have_rsvg()) GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin): no reference";
    auto temp = platform::fs::TempDir::create("tw_svg_rsvg_");
    ASSERT_TRUE(temp) << temp.error().message;
    const fs::path out = temp->path();
    std::vector<fs::path> fixtures;
    for (const auto& entry : fs::directory_iterator(TW_SVG_FIXTURES))
        if (entry.path().extension() == ".svg") fixtures.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the order of failures the same between runs.
    std::sort(fixtures.begin(), fixtures.end());
    // Without this, an empty directory would pass with nothing compared.
    ASSERT_FALSE(fixtures.empty());

    for (const fs::path& fixture : fixtures) {
        SCOPED_TRACE(fixture.filename().string());
        std::ifstream in(fixture, std::ios::binary);
        const std::string document{std::istreambuf_iterator<char>(in), {}};
        const auto picture = load(document);
        if (!picture) {
            ADD_FAILURE() << picture.error().message;
            continue;
        }
        const int width = int(picture.value().width), height = int(picture.value().height);
        const auto expected = rsvg_render(fixture, width, height, out / (fixture.stem().string() + ".png"));
        // Catches the empty result of rsvg_render and keeps the pixel loop within expected.
        if (expected.size() != std::size_t(width) * height) {
            ADD_FAILURE() << "rsvg-convert could not draw it";
            continue;
        }

        render::Renderer renderer;
        // The background is transparent, so pixels that nothing paints are 0.
        const render::Frame ours =
            renderer.render(*picture.value().scene, std::uint32_t(width), std::uint32_t(height), {0, 0, 0, 0});
        render::testing_support::dump_png(ours, "rsvg_ours_" + fixture.stem().string());
        // The start value is above every index, so min() takes the first differing pixel.
        std::size_t different = 0, first = expected.size();
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (channel_difference(ours.pixels[i], expected[i]) > tolerance) {
                ++different;
                first = std::min(first, i);
            }
        // The message is built only on failure, when first is a real index. At width 9, index 20
        // is reported as (2, 2).
        EXPECT_EQ(different, 0u) << "first at (" << first % width << ", " << first / width << "): ours 0x" << std::hex
                                 << ours.pixels[first] << ", rsvg 0x" << expected[first];
    }
}

}  // namespace
}  // namespace platform::svg
