#pragma once
// The rasterised frame handed from the renderer to the window shell.

#include <cstdint>
#include <vector>

namespace platform::render {

// Premultiplied 0xAARRGGBB words, rows tightly packed (stride = width). This is cairo's ARGB32 and
// SDL's ARGB8888 layout, so neither the renderer nor the presenter converts pixels.
struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x]; }
};

}  // namespace platform::render
