#pragma once
// Replacing a file so that a crash at any moment leaves either the whole old file or the whole new one.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <result/result.h>

namespace platform::fs {

// Writes `contents` to a hidden temporary ".<name>.XXXXXX" beside the destination, flushes it to disk, renames
// it over `destination` and flushes the directory. The destination's directory must exist. On failure the
// destination is untouched and the temporary file is removed. A new file gets owner-only permissions; an
// existing one keeps its permission bits, and its owner and group where this process may set them (as
// root; an ordinary user's file stays the user's). A symlink is followed: its final target is replaced. The
// temporary is held (see remove_abandoned_temporaries) until it is renamed; temporaries of earlier
// replacements that ended halfway are removed first.
Result<void> replace_file(const std::filesystem::path& destination, std::string_view contents);

#ifndef _WIN32
// The same with the contents copied from the file `source`; a new destination gets `new_file_permissions`.
// POSIX only: Windows cannot rename over a file that is open, and each caller there has its own way.
Result<void> replace_file_from(const std::filesystem::path& destination, const std::filesystem::path& source,
                               std::filesystem::perms new_file_permissions);
#endif

// Removes the hidden temporaries that replacements of `destination` (as given, links not followed) left
// when their process ended halfway (killed, crashed), at once: every one that no live replacement holds.
// POSIX: a replacement holds its temporary with an flock; Windows: by its open handle, which does not
// share deletion. Only regular files of this user with exactly that name pattern; links are never
// followed. Returns what was removed.
std::vector<std::filesystem::path> remove_abandoned_temporaries(const std::filesystem::path& destination);

}  // namespace platform::fs
