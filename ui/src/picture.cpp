#include "ui/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <image/image.h>
#include <svg/svg.h>

#include "ui/app_state.h"
#include "ui/window_state.h"

namespace ui {

namespace render = platform::render;

namespace {

// Scale and offset that put a (w × h) picture into the area: fitted and centred, or stretched.
struct Placement {
    render::Affine transform;
    double k = 1;  // the uniform scale when fitted, 1 when stretched
};

Placement place(layout::Area area, float w, float h, bool stretch)
{
    double gx = double(area.width) / w, gy = double(area.height) / h;
    if (stretch) return {render::Affine::translate(area.x, area.y) * render::Affine::scale(gx, gy), 1};
    double k = std::isnan(gx) ? gy : std::min(gx, gy);
    double ox = area.x + (area.width - k * w) * 0.5, oy = area.y + (area.height - k * h) * 0.5;
    return {render::Affine::translate(ox, oy) * render::Affine::scale(k), k};
}

void report(const char* what, const std::string& error)
{
    std::fprintf(stderr, "Loading %s failed: %s\n", what, error.c_str());
}

const CachedPicture& load_svg(const std::string& content, AppStateBase& context)
{
    detail::WindowState& window = detail::window_state(context);
    auto found = window.svg_cache.find(content);
    if (found != window.svg_cache.end()) return found->second;
    ++window.cache_counts.pictures_loaded;
    CachedPicture picture{std::make_shared<const render::Scene>(), 0, 0};
    auto loaded = platform::svg::load(content);
    if (loaded)
        picture = {loaded.value().scene, loaded.value().width, loaded.value().height};
    else
        report("svg", loaded.error().message);
    return window.svg_cache.emplace(content, std::move(picture)).first->second;
}

std::uint64_t image_key(const Image& image)
{
    const ViewId id = image.settings.id;
    if (!image.cache_key) return id;
    return const_hash(*image.cache_key, std::uint32_t(id), std::uint32_t(id >> 32));
}

platform::Result<render::RgbaImage> load_image(const ImageSource& source)
{
    if (auto* path = std::get_if<std::string>(&source.value)) return platform::image::load_file(*path);
    const auto& bytes = std::get<std::shared_ptr<const std::vector<std::uint8_t>>>(source.value);
    if (!bytes) return platform::Error{"no image bytes"};
    return platform::image::decode(*bytes);
}

const CachedPicture& load_image_cached(const Image& image, AppStateBase& context)
{
    detail::WindowState& window = detail::window_state(context);
    const std::uint64_t key = image_key(image);
    auto found = window.image_cache.find(key);
    if (found != window.image_cache.end()) return found->second;
    ++window.cache_counts.pictures_loaded;
    CachedPicture picture{std::make_shared<const render::Scene>(), 0, 0};
    auto decoded = load_image(image.source);
    if (decoded) {
        auto pixels = std::make_shared<const render::RgbaImage>(std::move(decoded).value());
        auto fragment = std::make_shared<render::Scene>();
        fragment->draw_image(pixels, {});
        picture = {std::move(fragment), float(pixels->width), float(pixels->height)};
    } else {
        report("image", decoded.error().message);
    }
    return window.image_cache.emplace(key, std::move(picture)).first->second;
}

}  // namespace

void draw_svg(const Svg& svg, layout::Area area, AppStateBase& context, bool visible, float visibility)
{
    if (!visible && visibility == 0) return;
    const CachedPicture& picture = load_svg(svg.content, context);
    if (picture.fragment->empty()) return;
    Placement placement = place(area, picture.width, picture.height, svg.stretch);
    DrawContext draw = context.draw_context();
    if (svg.fill_color) {
        auto box = render::Path::rect(area.x, area.y, area.width, area.height);
        draw.append_recolored(picture.fragment, placement.transform, box, *svg.fill_color);
    } else {
        draw.append(picture.fragment, placement.transform);
    }
}

void draw_image(const Image& image, layout::Area area, AppStateBase& context, bool visible, float visibility)
{
    if (!visible && visibility == 0) return;
    const CachedPicture& picture = load_image_cached(image, context);
    if (picture.fragment->empty()) return;
    Placement placement = place(area, picture.width, picture.height, image.stretch);
    // Fitted, the radius is in logical pixels on screen; stretched, in image pixels.
    double r = std::min(std::abs(image.radius / placement.k), std::min(picture.width, picture.height) * 0.5);
    DrawContext draw = context.draw_context();
    draw.push_layer(render::BlendMode::Normal, 1,
                    render::Path::rounded_rect(0, 0, picture.width, picture.height, {r, r, r, r}), placement.transform);
    draw.append(picture.fragment, placement.transform);
    draw.pop_layer();
}

}  // namespace ui
