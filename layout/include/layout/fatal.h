#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace layout {

// A broken layout description cannot be laid out sensibly, so it stops the program here,
// in one place, with a message naming what was wrong.
[[noreturn]] inline void fatal(std::string_view message)
{
    std::fprintf(stderr, "layout: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace layout
