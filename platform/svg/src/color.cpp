#include <algorithm>

#include <color/convert.h>
#include <color/parse.h>

#include "syntax.h"

namespace platform::svg::detail {

// Colour text is CSS colour syntax; only rendering's need for in-gamut sRGB is this module's own.
std::optional<render::Color> parse_color(std::string_view text)
{
    const auto parsed = platform::color::parse(text);
    if (!parsed) return std::nullopt;
    const auto rgba = platform::color::to_srgb(*parsed);
    if (!rgba) return std::nullopt;
    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return render::Color{unit(rgba->r), unit(rgba->g), unit(rgba->b), unit(rgba->a)};
}

}  // namespace platform::svg::detail
