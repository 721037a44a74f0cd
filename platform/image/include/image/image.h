#pragma once
// Raster image decoding (PNG, JPEG, GIF, BMP, TGA, PSD, HDR, PNM; the format is recognised from the bytes)
// into straight-alpha RGBA8.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <render/scene.h>

namespace platform::image {

// A value or a displayable error text.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(std::string message)
    {
        Result result;
        result.error_ = std::move(message);
        return result;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    const std::string& error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

// Images larger than this on either side, or above 64 M pixels, are refused rather than decoded:
// a small file can otherwise claim gigabytes.
inline constexpr std::uint32_t max_side = 16384;

Result<render::RgbaImage> decode(std::span<const std::uint8_t> bytes);
Result<render::RgbaImage> load_file(const std::string& path);

}  // namespace platform::image
