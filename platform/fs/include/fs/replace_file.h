#pragma once
// Replacing a file's contents so that a crash at any moment leaves either the old or the new contents.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform::fs {

// Writes `contents` to a temporary file in the destination's directory, flushes it to disk, renames it over
// `destination` and flushes the directory. The destination's directory must exist. On failure the
// destination is untouched and the temporary file is removed. A new file gets owner-only permissions; an
// existing one keeps its permission bits. A symlink is followed: its final target is replaced. Temporaries
// of earlier writes that were killed halfway (minutes old) are removed.
std::error_code replace_file(const std::filesystem::path& destination, std::string_view contents);

}  // namespace platform::fs
