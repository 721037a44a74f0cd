#pragma once
// Setup and rendering failures of the toolkit stop the program with a fixed message.

#include <string_view>

namespace ui {

// Writes "message" (": detail" when there is one) to stderr and ends the process with status 1.
[[noreturn]] void fatal(std::string_view message, std::string_view detail = {});

}  // namespace ui
