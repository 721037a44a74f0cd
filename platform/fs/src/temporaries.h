#pragma once
// What the temporary directories and the file replacement share: names with a random suffix, the mark of
// a live owner, and the sweep that removes such names left behind by killed processes.
//
// Ownership is held, not guessed: a live process keeps what it creates marked as in use for as long as it
// needs it (POSIX: an exclusive flock on an open descriptor of the directory or file; Windows: an open
// handle that does not share deletion), and the system drops the mark when the process ends, however it
// ends. So anything of our names that nobody marks is a leftover, whatever its age.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::fs::detail {

// UTF-8 for messages; path::string() throws on Windows for names outside the ANSI code page.
std::string utf8(const std::filesystem::path& path);

// Removes the files (or directories) in `dir` named `prefix` + six letters and digits, as mkstemp and
// mkdtemp make them, that belong to this user and that no live process holds. Links are never followed.
std::vector<std::filesystem::path> sweep(const std::filesystem::path& dir,
                                         const std::filesystem::path::string_type& prefix, bool directories);

#ifndef _WIN32
enum class Hold {
    Held,        // now held by this process, and `path` names it
    Taken,       // another process holds it, or it is no longer at `path`: not ours to use
    Unsupported  // the file system has no such locks (the mark cannot be set or seen there)
};
// Marks the open `fd` as held by this process, if no other holds it; then checks that `path` still names
// it (a sweep may have removed it between its creation and this call).
Hold hold(int fd, const std::filesystem::path& path);
#endif

#ifdef _WIN32
// Six random letters and digits, for the names mkstemp and mkdtemp would make.
std::wstring random_suffix();
std::string last_error_text();
#else
std::string errno_text(const std::string& what, int code);
#endif

}  // namespace platform::fs::detail
