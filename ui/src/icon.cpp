#include <image/image.h>

#include "ui/app.h"
#include "ui/fatal.h"

namespace ui {

platform::shell::Icon decode_icon(std::span<const std::uint8_t> bytes)
{
    auto decoded = platform::image::decode(bytes);
    if (!decoded) fatal("Invalid icon bytes", decoded.error().message);
    platform::render::RgbaImage image = std::move(decoded).value();
    auto icon = platform::shell::Icon::from_rgba(std::move(image.pixels), image.width, image.height);
    if (!icon) fatal("Failed to create icon");
    return std::move(*icon);
}

}  // namespace ui
