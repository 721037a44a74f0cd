// Path data: parsing, and the path it parses to is complete (one point per verb as it expects).
#include <svg/svg.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = platform::svg::parse_path_data(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!path) return 0;
    std::size_t expected = 0;
    for (platform::render::Verb verb : path->verbs()) {
        switch (verb) {
        case platform::render::Verb::Move:
        case platform::render::Verb::Line:
            expected += 1;
            break;
        case platform::render::Verb::Quad:
            expected += 2;
            break;
        case platform::render::Verb::Cubic:
            expected += 3;
            break;
        case platform::render::Verb::Close:
            break;
        }
    }
    if (expected != path->points().size()) std::abort();
    return 0;
}
