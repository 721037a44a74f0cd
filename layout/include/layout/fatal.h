#pragma once
// The layout engine's stop on a broken layout description: the program's one fatal path
// (platform::fatal), which this standard-library-only module cannot include.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace layout {

// A broken layout description cannot be laid out sensibly, so it stops the program here, in one place,
// as platform::fatal does: "layout: " and the message on standard error, exit status 1.
[[noreturn]] inline void fatal(std::string_view message)
{
    std::fprintf(stderr, "layout: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace layout
