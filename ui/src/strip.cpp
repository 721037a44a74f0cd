#include "ui/strip.h"

namespace ui::strip {

Rect pill(ViewId id, Color fill, Color ring) { return rect(id).fill(fill).stroke(ring, 1).corner_rounding(5.5f); }

Svg arrow(ViewId id, std::string_view picture, Color fill) { return svg(id, std::string(picture)).fill(fill); }

Rect background(ViewId id, const StripStyle& style, bool lit)
{
    return rect(id)
        .corner_rounding(style.corner_rounding)
        .stroke(style.stroke, style.stroke_width)
        .fill(lit ? style.lit_fill : style.fill);
}

}  // namespace ui::strip
