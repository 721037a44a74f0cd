/*
 * Builds small PNG files in memory and checks what decode and load_file make of them: straight
 * RGBA pixels on success, a message fit for display on failure. The encoder works in layers: crc32
 * and put32 serve chunk, and encode_png strings chunks together. The error test then overwrites
 * size fields in an encoded file at fixed offsets, so the order and length of what encode_png
 * writes before the pixel data must stay as they are.
 */
#include <fs/temp_dir.h>
#include <image/image.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform::image {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A minimal PNG encoder (stored deflate blocks), enough to make test images of any colour type.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0)
{
    // Inverted here and again on return, so an earlier result passed as crc carries the same
    // checksum on over more bytes.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in for set bits without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put32(Bytes& out, std::uint32_t v)
{
    // Most significant byte first, as PNG stores integers: 300 is appended as 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void chunk(Bytes& out, const char* type, const Bytes& data)
{
    put32(out, std::uint32_t(data.size()));
    // Taken after the length is written, because the checksum covers the type and the data but not
    // the length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

// `channels` 1 = grey, 3 = RGB, 4 = RGBA; `rows` hold width * channels bytes each.
Bytes encode_png(std::uint32_t width, std::uint32_t height, int channels, const Bytes& pixels)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(header, width);
    put32(header, height);
    // Any channel count other than 1 or 3 is labelled RGBA, so the pixels must then hold four
    // bytes each.
    const std::uint8_t colour_type = channels == 1 ? 0 : channels == 3 ? 2 : 6;
    header.insert(header.end(), {8, colour_type, 0, 0, 0});
    chunk(png, "IHDR", header);

    Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        // Nothing checks the size of pixels; it must reach height * width * channels bytes or the
        // copy runs past its end.
        const auto row = pixels.begin() + std::ptrdiff_t(y * width * channels);
        raw.insert(raw.end(), row, row + std::ptrdiff_t(width * channels));
    }
    Bytes zlib = {0x78, 0x01, 0x01};  // one final stored block
    // A stored block has a 16-bit length, so the rows with their filter bytes must total at most
    // 65535. A 4 × 3 RGB image needs 3 * (1 + 12) = 39.
    const auto length = std::uint16_t(raw.size());
    // Length and its complement go low byte first, unlike the PNG fields: 39 becomes 27 00 D8 FF.
    zlib.insert(zlib.end(),
                {std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(~length), std::uint8_t(~length >> 8)});
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    std::uint32_t a = 1, b = 0;
    // Adler-32 of the uncompressed bytes, filter bytes included. The comma keeps both updates in
    // the loop, and b must use the new a.
    for (std::uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
    put32(zlib, b << 16 | a);
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});
    return png;
}

TEST(ImageDecode, PngIsConvertedToStraightRgba)
{
    struct Case {
        const char* name;
        int channels;
        Bytes pixels;    // 2 × 2
        Bytes expected;  // RGBA
    };
    // The half-transparent pixels catch premultiplying: 10 at alpha 40 would come out near 2
    // instead of 10.
    const Case cases[] = {
        {"rgba keeps straight alpha",
         4,
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40},
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40}},
        {"rgb becomes opaque",
         3,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 1, 2, 3, 255}},
        {"grey spreads to three channels",
         1,
         {0, 85, 170, 255},
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decode(encode_png(2, 2, c.channels, c.pixels));
        ASSERT_TRUE(image) << image.error().message;
        EXPECT_EQ(image.value().width, 2u);
        EXPECT_EQ(image.value().height, 2u);
        EXPECT_EQ(image.value().pixels, c.expected);
    }
}

TEST(ImageDecode, ErrorsAreDisplayable)
{
    const Bytes good = encode_png(4, 3, 3, Bytes(36, 7));
    // The signature and header chunk take 33 bytes and the next chunk's length and type 8 more, so
    // the cut falls inside the pixel data, behind an intact header.
    Bytes truncated(good.begin(), good.begin() + 50);
    // Valid headers claiming huge sizes are refused before any pixel memory is allocated.
    auto claiming = [&](std::uint32_t width, std::uint32_t height, int channels = 3) {
        Bytes png = encode_png(4, 3, channels, Bytes(std::size_t(12 * channels), 7));
        for (int i = 0; i < 4; ++i) {
            // Width starts at byte 16, after 8 of signature, 4 of length and 4 of type; height
            // follows at 20.
            png[16 + i] = std::uint8_t(width >> (24 - 8 * i));
            png[20 + i] = std::uint8_t(height >> (24 - 8 * i));
        }
        // The header checksum spans the type and 13 data bytes from offset 12 and is stored at 29.
        // Without the update the header would no longer be valid.
        const std::uint32_t header_crc = crc32(png.data() + 12, 17);
        for (int i = 0; i < 4; ++i) png[29 + i] = std::uint8_t(header_crc >> (24 - 8 * i));
        return png;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* starts_with;
    };
    // 20000 × 1 holds few pixels, so it must be refused for its width alone. Messages give width
    // first, although the JPEG header stores height first.
    const Case cases[] = {
        {"empty", {}, "the image data is empty"},
        {"not an image", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "cannot decode the image: "},
        {"truncated", truncated, "cannot decode the image: "},
        {"too wide", claiming(20000, 1), "the image is too large (20000 × 1)"},
        {"too many pixels", claiming(10000, 10000), "the image is too large (10000 × 10000)"},
        {"beyond the decoder's own limit", claiming(30000, 30000, 4), "the image is too large (30000 × 30000)"},
        // Start of image, then a baseline frame header: 8 bits, 60000 high, 50000 wide, 3 components.
        {"jpeg beyond the decoder's own limit",
         {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xC0, 0x00, 0x11, 8, 0xEA,
          0x60, 0xC3, 0x50, 3,    1,    0x22, 0,   2,   0x11, 1,    3,    0x11, 1},
         "the image is too large (50000 × 60000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decode(c.bytes);
        ASSERT_FALSE(image);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(image.error().message.rfind(c.starts_with, 0), 0u) << image.error().message;
        if (std::string_view(c.starts_with).ends_with(": "))
            EXPECT_GT(image.error().message.size(), std::string_view(c.starts_with).size())
                << "the decoder's reason follows";
        else
            EXPECT_EQ(image.error().message, c.starts_with);
    }
}

TEST(ImageLoadFile, ReadsAFileOrReportsWhyNot)
{
    auto temp = platform::fs::TempDir::create("tw_image_test_");
    ASSERT_TRUE(temp) << temp.error().message;
    const auto dir = temp->path();
    const auto path = dir / "pixel.png";
    const Bytes png = encode_png(1, 1, 4, {1, 2, 3, 4});
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before load_file opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    const auto image = load_file(path.string());
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image.value().pixels, (Bytes{1, 2, 3, 4}));

    const auto missing = load_file((dir / "missing.png").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "cannot open " + (dir / "missing.png").string() + ": No such file or directory");

    const auto directory = load_file(dir.string());
    ASSERT_FALSE(directory);
    // Just the path is required here; the wording of the reason is left open.
    EXPECT_NE(directory.error().message.find(dir.string()), std::string::npos) << directory.error().message;
}

}  // namespace
}  // namespace platform::image
