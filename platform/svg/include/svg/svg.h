#pragma once
// Static SVG documents converted into Scene fragments.
//
// Supported: `svg` (width, height, viewBox, preserveAspectRatio; nested ones also x, y and their clip), `g`,
// `a`, `path` (the whole path grammar, arcs included), `rect` (rx/ry), `circle`, `ellipse`, `line`, `polyline`,
// `polygon`; presentation attributes and the `style` attribute for fill, stroke, fill-opacity, stroke-opacity, opacity,
// stroke-width, stroke-linecap, stroke-linejoin, stroke-miterlimit, fill-rule, color, display and visibility, inherited
// as SVG inherits them; `transform` lists. Other elements (defs, text, gradients, use, ...) are ignored with
// their content, as a user agent ignores what it does not know; paints that refer to them use their
// fallback colour or none.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <render/path.h>
#include <render/scene.h>
#include <result/result.h>

namespace platform::svg {

struct Picture {
    // Drawn in the picture's own space: (0, 0) to (width, height), the viewBox already mapped onto it.
    std::shared_ptr<const render::Scene> scene;
    // Intrinsic size: the width and height attributes, else the viewBox's size (300 × 150 without either).
    float width = 0;
    float height = 0;
};

// Parses an SVG document and converts it. Errors: malformed XML, a root element other than `svg`, an entity
// of the internal DOCTYPE subset that refers to itself or expands too far. Malformed path data is drawn up
// to its first error, as SVG says.
Result<Picture> load(std::string_view document);

// Parses the `d` attribute of a path. Empty data is an empty path.
Result<render::Path> parse_path_data(std::string_view data);

}  // namespace platform::svg
