#include "ui/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace ui {

void fatal(std::string_view message, std::string_view detail)
{
    if (detail.empty())
        std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
    else
        std::fprintf(stderr, "%.*s: %.*s\n", int(message.size()), message.data(), int(detail.size()), detail.data());
    std::fflush(stderr);
    // Other threads may be inside the runtime or the shell: leave without running destructors.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace ui
