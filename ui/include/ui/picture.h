#pragma once
// Pictures: an SVG document (optionally recoloured to one colour) or a raster image, parsed or decoded
// once into AppState's caches and then only placed into the view's area, fitted and centred or stretched.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/shape.h"

namespace ui {

struct Svg : AnimationSetters<Svg> {
    AnimationSettings settings;
    std::string content;              // the document
    std::optional<Color> fill_color;  // drawn in this one colour when present; changes apply at once
    bool stretch = false;             // scale each axis to the area instead of fitting

    Svg& fill(Color color) { return fill_color = color, *this; }
    Svg& stretched(bool on = true) { return stretch = on, *this; }
};

inline Svg svg(ViewId id, std::string content)
{
    Svg s;
    s.settings.id = id;
    s.content = std::move(content);
    return s;
}

// A file path, or encoded bytes shared by every copy (for example a file compiled into the program).
struct ImageSource {
    std::variant<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> value;

    ImageSource(std::string path) : value(std::move(path)) {}
    ImageSource(const char* path) : value(std::string(path)) {}
    ImageSource(std::vector<std::uint8_t> bytes)
        : value(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)))
    {
    }
};

struct Image : AnimationSetters<Image> {
    AnimationSettings settings;
    ImageSource source;
    std::optional<std::string> cache_key;  // combined with the id into the cache key
    float radius = 0;                      // of the picture's rounded clip
    bool stretch = false;

    explicit Image(ImageSource s) : source(std::move(s)) {}
    Image& key(std::string k) { return cache_key = std::move(k), *this; }
    Image& corner_rounding(float r) { return radius = r, *this; }
    Image& stretched(bool on = true) { return stretch = on, *this; }
};

inline Image image(ViewId id, ImageSource source)
{
    Image i(std::move(source));
    i.settings.id = id;
    return i;
}

// A picture as cached: its commands in its own pixel space and its size. A failed load is cached as
// an empty picture of size 0 × 0 and is not retried.
struct CachedPicture {
    std::shared_ptr<const platform::render::Scene> fragment;
    float width = 0, height = 0;
};

void draw_svg(const Svg& svg, layout::Area area, AppStateBase& context, bool visible, float visibility);
void draw_image(const Image& image, layout::Area area, AppStateBase& context, bool visible, float visibility);

}  // namespace ui
