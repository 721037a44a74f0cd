// state.json: the reader must never crash, and any record it accepts must survive writing and reading back.
#include <app/saved_state.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const auto saved = app::parse_saved_state(json);
    if (!saved) return 0;
    const auto written = app::serialize_saved_state(saved->text, saved->dark_mode.value_or(true));
    if (!written) std::abort();
    const auto again = app::parse_saved_state(*written);
    if (!again || again->text != saved->text || again->dark_mode != saved->dark_mode.value_or(true)) std::abort();
    return 0;
}
