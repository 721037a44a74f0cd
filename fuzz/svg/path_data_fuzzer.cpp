// Path data: parsing and flattening what was parsed.
#include <svg/svg.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = platform::svg::parse_path_data(std::string_view(reinterpret_cast<const char*>(data), size));
    if (path) (void)path.value().flatten(0.25);
    return 0;
}
