#pragma once
// The running executable: where it is, replacing its file while it runs, and starting it anew.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace platform::exe {

struct Error {
  std::string message;
};

// The real path of the running executable, resolved on the first call and remembered: once the
// file has been replaced the system's own answer names the deleted old file, so call this early
// (at start-up) and restart what it returns.
std::variant<std::filesystem::path, Error> executable_path();

// Puts a copy of `replacement` in place of `target`, keeping the target's permission bits.
// POSIX: written beside the target, flushed and renamed over it in one step, so `target` is at every
// moment either the whole old file or the whole new one and a process running the old file is not
// disturbed. Windows: the running file is renamed away (it cannot be overwritten) and the copy
// takes its name; the old file is put back if that fails. On failure `target` is unchanged.
std::optional<Error> replace_executable(const std::filesystem::path& target,
                                        const std::filesystem::path& replacement);

// Starts `path` as a new, independent process with no arguments.
std::optional<Error> start_process(const std::filesystem::path& path);

// Starts `path` and ends this process at once with exit status 0 (no destructors, no handlers:
// other threads may hold locks). Returns only on failure to start.
std::optional<Error> restart(const std::filesystem::path& path);

}  // namespace platform::exe
