// CSS colour text: the parser must never crash, and what it accepts must be finite with alpha in 0..1.
#include <color/convert.h>
#include <color/parse.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto color = platform::color::parse(text);
    if (!color) return 0;
    for (float component : color->components)
        if (!std::isfinite(component)) std::abort();
    if (color->components[3] < 0 || color->components[3] > 1) std::abort();
    if (color->space == platform::color::Space::Oklch) {
        (void)platform::color::oklch_to_srgb({color->components[0], color->components[1], color->components[2]});
    }
    return 0;
}
