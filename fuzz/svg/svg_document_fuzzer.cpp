// Whole SVG documents: parsing, conversion, and rasterising the result, which must never crash.
#include <render/renderer.h>
#include <svg/svg.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto picture = platform::svg::load(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!picture) return 0;
    static platform::render::Renderer renderer;
    platform::render::Scene scene;
    scene.append(picture.value().scene, platform::render::Affine::scale(0.5));
    renderer.render(scene, 24, 24, {1, 1, 1, 1});
    return 0;
}
