#pragma once
// The one way to stop the program on an error it cannot go on from (setup, rendering).

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace platform {

// Writes "message" (": detail" when there is one) to stderr and ends the process with status 1.
[[noreturn]] inline void fatal(std::string_view message, std::string_view detail = {})
{
    if (detail.empty())
        std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
    else
        std::fprintf(stderr, "%.*s: %.*s\n", int(message.size()), message.data(), int(detail.size()), detail.data());
    std::fflush(stderr);
    // Other threads may be inside the runtime or the shell: leave without running destructors.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace platform
