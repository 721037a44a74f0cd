#include <json/strict.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Whatever the strict reader accepts, the library's own reader accepts as the same document, and
// its text reads back to it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json value;
    if (!platform::json::parse(text, value).ok()) return 0;
    if (nlohmann::json::parse(text.begin(), text.end()) != value) std::abort();
    nlohmann::json again;
    if (!platform::json::parse(value.dump(), again).ok() || again != value) std::abort();
    return 0;
}
