#pragma once
// Opening a file for writing by a path in any script.

#include <cstdio>
#include <filesystem>

namespace platform::fs {

// Opens `path` for binary writing, creating or truncating it; null with errno set on failure. The path is never
// narrowed to the ANSI code page on Windows, which cannot name every user profile (C:\Users\José).
std::FILE* open_for_writing(const std::filesystem::path& path);

}  // namespace platform::fs
