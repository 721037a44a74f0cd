#pragma once
// The running executable: where it is, replacing its file while it runs, and starting it anew.
#include <filesystem>
#include <optional>
#include <string>

#include <result/result.h>

namespace platform::exe {

// The real path of the running executable, resolved on the first call and remembered: once the
// file has been replaced the system's own answer names the deleted old file, so call this early
// (at start-up) and restart what it returns.
Result<std::filesystem::path> executable_path();

// Puts a copy of `replacement` in place of `target`, keeping the target's permission bits (0755 for a
// new one). The copy is first written and flushed beside the target, as a hidden ".<name>.XXXXXX".
// POSIX: platform::fs::replace_file_from, so it is renamed over the target (a symlink's final target)
// in one step: `target` is at every moment either the whole old file or the whole new one and a
// process running the old file is not disturbed.
// Windows: the running file cannot be overwritten, so it is renamed to "<name>.old" and the copy
// renamed to its name, both written through; the old file is put back if the second rename fails.
// On failure `target` is unchanged.
Result<void> replace_executable(const std::filesystem::path& target, const std::filesystem::path& replacement);

// Removes the "<name>.old" a replacement on Windows left beside `target`, which only goes once the process that
// ran it has ended. The path removed, or nothing (none there, still in use, or POSIX, which leaves none).
std::optional<std::filesystem::path> remove_replaced_executable(const std::filesystem::path& target);

// Starts `path` as a new, independent process with no arguments.
Result<void> start_process(const std::filesystem::path& path);

// Starts `path` and ends this process at once with exit status 0 (no destructors, no handlers:
// other threads may hold locks). Returns only on failure to start.
Error restart(const std::filesystem::path& path);

}  // namespace platform::exe
