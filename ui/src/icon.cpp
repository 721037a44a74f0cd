#include <climits>
#include <vector>

// Private copy of the decoder: static functions only, so no symbol clashes with other users of stb.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "ui/app.h"
#include "ui/fatal.h"

namespace ui {

platform::shell::Icon decode_icon(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX)) fatal("Invalid icon bytes", "no image data");
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) fatal("Invalid icon bytes", stbi_failure_reason());
    std::vector<std::uint8_t> rgba(pixels, pixels + std::size_t(width) * std::size_t(height) * 4);
    stbi_image_free(pixels);
    auto icon = platform::shell::Icon::from_rgba(std::move(rgba), std::uint32_t(width), std::uint32_t(height));
    if (!icon) fatal("Failed to create icon");
    return std::move(*icon);
}

}  // namespace ui
