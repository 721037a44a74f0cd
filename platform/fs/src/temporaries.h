#pragma once
// What the temporary directories and the file replacement share: names with a random suffix, and the sweep
// that removes such names left behind by killed processes.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::fs::detail {

// UTF-8 for messages; path::string() throws on Windows for names outside the ANSI code page.
std::string utf8(const std::filesystem::path& path);

// Removes the files (or directories) in `dir` named `prefix` + six letters and digits, as mkstemp and
// mkdtemp make them, that belong to this user and that nobody has written to for `min_age`. A directory
// counts as written when any entry directly in it is. Links are never followed.
std::vector<std::filesystem::path> sweep(const std::filesystem::path& dir,
                                         const std::filesystem::path::string_type& prefix, bool directories,
                                         std::chrono::seconds min_age);

#ifdef _WIN32
// Six random letters and digits, for the names mkstemp and mkdtemp would make.
std::wstring random_suffix();
std::string last_error_text();
#else
std::string errno_text(const std::string& what, int code);
#endif

}  // namespace platform::fs::detail
