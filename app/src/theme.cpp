/*
 * Keeps four theme colours as bytes, each with a light and a dark variant, and returns the chosen
 * one as opaque floats within 0..1, so 234 becomes about 0.918.
 */
#include "app/theme.h"

#include <array>

namespace app {
namespace {

struct Bytes {
    int r, g, b;
};

// Indexed by ThemeColor: light column, dark column.
constexpr std::array<std::array<Bytes, 2>, 4> palette{{
    {{{255, 255, 255}, {0, 0, 0}}},
    {{{234, 228, 230}, {30, 30, 30}}},
    {{{217, 210, 212}, {59, 59, 59}}},
    {{{182, 182, 184}, {97, 97, 97}}},
}};

}  // namespace

platform::color::Rgba palette_color(ThemeColor color, bool dark)
{
    const Bytes bytes = palette[std::size_t(color)][dark ? 1 : 0];
    return {float(bytes.r) / 255.0f, float(bytes.g) / 255.0f, float(bytes.b) / 255.0f, 1.0f};
}

}  // namespace app
