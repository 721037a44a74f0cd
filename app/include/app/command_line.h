#pragma once
// The program's command line (--convert, --list-forms, --help), answered before any window, runtime or display
// is touched: results on standard output, messages on standard error.

#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

namespace app {

// Exit statuses of the command line.
enum class ExitStatus : int {
    Done = 0,
    NothingToPrint = 1,
    BadInput = 2,
};

// The exit status of the command the arguments (those after the program's name) name, having written its
// results to `out` and its messages to `err`; nothing when there are no arguments, which opens the window.
// settings.json is read for the user's templates and shown forms, never written.
std::optional<ExitStatus> run_command_line(std::span<const std::string_view> arguments, std::FILE* out, std::FILE* err);

}  // namespace app
