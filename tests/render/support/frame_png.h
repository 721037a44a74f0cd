#pragma once
// Writes a rasterised frame to $TW_DUMP_PNG/<name>.png when that variable is set, to look at by eye.

#include <render/frame.h>

#include <cairo.h>

#include <cstdlib>
#include <string>

namespace platform::render::testing_support {

inline void dump_png(const Frame& frame, const std::string& name)
{
    const char* dir = std::getenv("TW_DUMP_PNG");
    if (!dir || frame.width == 0) return;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(frame.pixels.data())), CAIRO_FORMAT_ARGB32,
        int(frame.width), int(frame.height), int(frame.width) * 4);
#if CAIRO_HAS_PNG_FUNCTIONS  // the Windows build's cairo has no PNG writer
    cairo_surface_write_to_png(surface, (std::string(dir) + "/" + name + ".png").c_str());
#endif
    cairo_surface_destroy(surface);
}

}  // namespace platform::render::testing_support
