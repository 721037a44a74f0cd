#pragma once

#include <string_view>

namespace platform::shell {

// The scale factor for an Xft.dpi resource value: "144" → 1.5. Anything that is not a plausible DPI
// (empty, garbage, zero, negative, absurdly large) gives 1, as an unset resource does.
double scale_from_xft_dpi(std::string_view value);

}  // namespace platform::shell
