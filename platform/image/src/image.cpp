#include <image/image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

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

Result<render::RgbaImage> decode(std::span<const std::uint8_t> bytes)
{
    using R = Result<render::RgbaImage>;
    if (bytes.empty()) return R::failure("the image data is empty");
    if (bytes.size() > std::size_t(std::numeric_limits<int>::max())) return R::failure("the image data is too large");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = int(bytes.size());

    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels))
        return R::failure(std::string("cannot decode the image: ") + stbi_failure_reason());
    if (width <= 0 || height <= 0 || std::uint32_t(width) > max_side || std::uint32_t(height) > max_side ||
        std::uint64_t(width) * std::uint64_t(height) > (std::uint64_t(1) << 26))
        return R::failure("the image is too large (" + std::to_string(width) + " × " + std::to_string(height) + ")");

    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, length, &width, &height, &channels, 4),
                                                     stbi_image_free);
    if (!pixels) return R::failure(std::string("cannot decode the image: ") + stbi_failure_reason());
    render::RgbaImage image;
    image.width = std::uint32_t(width);
    image.height = std::uint32_t(height);
    image.pixels.assign(pixels.get(), pixels.get() + std::size_t(width) * std::size_t(height) * 4);
    return image;
}

Result<render::RgbaImage> load_file(const std::string& path)
{
    using R = Result<render::RgbaImage>;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return R::failure("cannot open " + path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get())) {
        bytes.insert(bytes.end(), buffer, buffer + count);
        if (bytes.size() > std::size_t(std::numeric_limits<int>::max()))
            return R::failure("cannot read " + path + ": the file is too large");
    }
    if (std::ferror(file.get())) return R::failure("cannot read " + path + ": " + std::strerror(errno));
    return decode(bytes);
}

}  // namespace platform::image
