#include <image/image.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The decoder allocates its result through these hooks, so that it can write straight into the vector the
// image is returned in: the first allocation of exactly the result's size gets the vector's storage.
// Any other allocation of that size meanwhile, or a decoder that returns some other buffer, falls back to a
// copy, so the hooks change where pixels are written, never what is decoded.
struct Handover {
    std::uint8_t* block = nullptr;
    std::size_t size = 0;
    bool lent = false;
};
thread_local Handover handover;

void* hooked_malloc(std::size_t size)
{
    if (handover.block && !handover.lent && size == handover.size) {
        handover.lent = true;
        return handover.block;
    }
    return std::malloc(size);
}

void hooked_free(void* p)
{
    if (p && p == handover.block)
        handover.lent = false;
    else
        std::free(p);
}

void* hooked_realloc(void* p, std::size_t size)
{
    if (!p || p != handover.block) return std::realloc(p, size);
    void* moved = std::malloc(size);
    if (!moved) return nullptr;
    std::memcpy(moved, p, std::min(size, handover.size));
    handover.lent = false;
    return moved;
}

}  // namespace

#define STBI_MALLOC(size) hooked_malloc(size)
#define STBI_FREE(p) hooked_free(p)
#define STBI_REALLOC(p, size) hooked_realloc(p, size)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace platform::image {

namespace {

std::uint32_t big16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t big32(const std::uint8_t* p) { return big16(p) << 16 | big16(p + 2); }
std::uint32_t little16(const std::uint8_t* p) { return std::uint32_t(p[1]) << 8 | p[0]; }
std::uint32_t little32(const std::uint8_t* p) { return little16(p + 2) << 16 | little16(p); }

struct Size {
    std::uint64_t width = 0, height = 0;
};

// The size a file's header claims, for the formats whose decoder refuses large images with a message that
// reads like a corrupt file. Nothing when the header is not one of these or is cut short.
std::optional<Size> claimed_size(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* b = bytes.data();
    const std::size_t n = bytes.size();
    auto starts_with = [&](std::string_view magic) {
        return n >= magic.size() && std::memcmp(b, magic.data(), magic.size()) == 0;
    };
    if (starts_with("\x89PNG\r\n\x1a\n") && n >= 24 && std::memcmp(b + 12, "IHDR", 4) == 0)
        return Size{big32(b + 16), big32(b + 20)};
    if ((starts_with("GIF87a") || starts_with("GIF89a")) && n >= 10) return Size{little16(b + 6), little16(b + 8)};
    if (starts_with("8BPS") && n >= 22) return Size{big32(b + 18), big32(b + 14)};
    if (starts_with("BM") && n >= 26) {
        if (little32(b + 14) == 12) return Size{little16(b + 18), little16(b + 20)};
        const auto height = std::int32_t(little32(b + 22));  // negative for top-down rows
        return Size{little32(b + 18), height < 0 ? std::uint64_t(-std::int64_t(height)) : std::uint64_t(height)};
    }
    if (starts_with("\xff\xd8")) {
        // Markers up to the frame header (SOF0-SOF15 but DHT, JPG and DAC) hold the size.
        for (std::size_t i = 2; i + 4 <= n;) {
            if (b[i] != 0xFF) return std::nullopt;
            const std::uint8_t marker = b[i + 1];
            if (marker == 0xFF) {
                ++i;  // fill byte
                continue;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                i += 2;
                continue;
            }
            const std::size_t length = big16(b + i + 2);
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
                return i + 9 <= n ? std::optional(Size{big16(b + i + 7), big16(b + i + 5)}) : std::nullopt;
            if (marker == 0xDA || length < 2) return std::nullopt;
            i += 2 + length;
        }
    }
    return std::nullopt;
}

bool too_large(Size size)
{
    return size.width > max_side || size.height > max_side || size.width * size.height > (std::uint64_t(1) << 26);
}

std::string too_large_message(Size size)
{
    return "the image is too large (" + std::to_string(size.width) + " × " + std::to_string(size.height) + ")";
}

}  // namespace

Result<render::RgbaImage> decode(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) return Error{"the image data is empty"};
    if (bytes.size() > std::size_t(std::numeric_limits<int>::max())) return Error{"the image data is too large"};
    // Our limit is checked first: the decoder's own refusal of huge images says "corrupt".
    if (const auto claimed = claimed_size(bytes); claimed && too_large(*claimed))
        return Error{too_large_message(*claimed)};
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = int(bytes.size());

    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels))
        return Error{std::string("cannot decode the image: ") + stbi_failure_reason()};
    if (width <= 0 || height <= 0 || too_large({std::uint64_t(width), std::uint64_t(height)}))
        return Error{too_large_message({std::uint64_t(width), std::uint64_t(height)})};

    render::RgbaImage image;
    image.pixels.resize(std::size_t(width) * std::size_t(height) * 4);
    handover = {image.pixels.data(), image.pixels.size(), false};
    int decoded_width = 0, decoded_height = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, length, &decoded_width, &decoded_height, &channels, 4);
    const bool in_place = pixels == image.pixels.data();
    handover = {};
    if (!pixels) return Error{std::string("cannot decode the image: ") + stbi_failure_reason()};
    if (decoded_width != width || decoded_height != height) {
        if (!in_place) stbi_image_free(pixels);
        return Error{"cannot decode the image: its size changed while decoding"};
    }
    if (!in_place) {
        std::memcpy(image.pixels.data(), pixels, image.pixels.size());
        stbi_image_free(pixels);
    }
    image.width = std::uint32_t(width);
    image.height = std::uint32_t(height);
    return image;
}

Result<render::RgbaImage> load_file(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return Error{"cannot open " + path + ": " + std::strerror(errno)};
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get())) {
        bytes.insert(bytes.end(), buffer, buffer + count);
        if (bytes.size() > std::size_t(std::numeric_limits<int>::max()))
            return Error{"cannot read " + path + ": the file is too large"};
    }
    if (std::ferror(file.get())) return Error{"cannot read " + path + ": " + std::strerror(errno)};
    return decode(bytes);
}

}  // namespace platform::image
