#pragma once
// Reading a small file that a user or another program may have replaced by something else.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::fs {

// The whole contents of a regular file of at most `max_bytes` (symlinks followed). A directory, device,
// FIFO or socket, a larger file or any read error gives nothing; opening never blocks on a special file.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace platform::fs
