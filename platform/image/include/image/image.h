#pragma once
// Raster image decoding (PNG, JPEG, GIF, BMP, TGA, PSD, HDR, PNM; the format is recognised from the bytes)
// into straight-alpha RGBA8.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <render/scene.h>
#include <result/result.h>

namespace platform::image {

// Images larger than this on either side, or above 64 M pixels, are refused rather than decoded:
// a small file can otherwise claim gigabytes.
inline constexpr std::uint32_t max_side = 16384;

Result<render::RgbaImage> decode(std::span<const std::uint8_t> bytes);
Result<render::RgbaImage> load_file(const std::string& path);

}  // namespace platform::image
