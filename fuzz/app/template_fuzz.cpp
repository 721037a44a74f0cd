// User templates from settings.json: any text is parsed without harm, an accepted one writes every colour,
// and any text with its braces doubled is a template that writes exactly that text.
#include <app/templates.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A colour from the first bytes, far outside every gamut at times, NaN and infinities included.
    float components[4] = {0.5f, 0.1f, 200, 1};
    std::memcpy(components, data, std::min(size, sizeof components));
    const app::FormColor colors[] = {
        app::form_color(app::ColorValue::oklch(components[0], components[1], components[2], components[3])),
        app::form_color(app::ColorValue::rgb(components[0], components[1], components[2], components[3])),
    };

    if (auto parsed = app::Template::parse(text)) {
        std::string out;
        for (const auto& color : colors) parsed->write(out, color);
    }

    std::string escaped;
    for (char c : text) {
        escaped.push_back(c);
        if (c == '{' || c == '}') escaped.push_back(c);
    }
    auto literal = app::Template::parse(escaped);
    if (!literal) std::abort();
    std::string out;
    literal->write(out, colors[0]);
    if (out != text) std::abort();
    return 0;
}
