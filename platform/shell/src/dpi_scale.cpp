#include "dpi_scale.h"

#include <charconv>
#include <cmath>

namespace platform::shell {

double scale_from_xft_dpi(std::string_view value)
{
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\n'))
        value.remove_suffix(1);
    double dpi = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(dpi)) return 1;
    // 8× covers every real display; beyond that the value is a typo that would make the window unusable.
    if (dpi < 24 || dpi > 96 * 8) return 1;
    return dpi / 96;
}

}  // namespace platform::shell
