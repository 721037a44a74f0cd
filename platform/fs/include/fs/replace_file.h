#pragma once
// Replacing a file so that a crash at any moment leaves either the whole old file or the whole new one.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <result/result.h>

namespace platform::fs {

// Writes `contents` to a hidden temporary ".<name>.XXXXXX" beside the destination, flushes it to disk, renames
// it over `destination` and flushes the directory. The destination's directory must exist. On failure the
// destination is untouched and the temporary file is removed. A new file gets owner-only permissions; an
// existing one keeps its permission bits. A symlink is followed: its final target is replaced. Temporaries
// of earlier replacements that were killed halfway (minutes old) are removed.
std::optional<Error> replace_file(const std::filesystem::path& destination, std::string_view contents);

#ifndef _WIN32
// The same with the contents copied from the file `source`; a new destination gets `new_file_permissions`.
// POSIX only: Windows cannot rename over a file that is open, and each caller there has its own way.
std::optional<Error> replace_file_from(const std::filesystem::path& destination, const std::filesystem::path& source,
                                       std::filesystem::perms new_file_permissions);
#endif

// Removes the hidden temporaries that replacements of `destination` (as given, links not followed) left
// when they were killed, once nothing has written to them for `min_age` (a younger one may be another
// process's replacement in progress). Only regular files of this user with exactly that name pattern;
// links are never followed. Returns what was removed.
std::vector<std::filesystem::path> remove_stale_temporaries(const std::filesystem::path& destination,
                                                            std::chrono::seconds min_age);

}  // namespace platform::fs
