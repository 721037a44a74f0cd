#include <semver/semver.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Any text either fails with a message or parses to a version whose canonical text parses back to
// an equal version.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = platform::semver::parse(text);
    if (!parsed) {
        if (parsed.error().message.empty()) std::abort();
        return 0;
    }
    const auto& version = *parsed;
    std::string canonical = platform::semver::to_string(version);
    auto again = platform::semver::parse(canonical);
    if (!again || *again != version || canonical != text) std::abort();
    return 0;
}
