#include "fs/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "temporaries.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace stdfs = std::filesystem;

namespace platform::fs {
namespace {

// The directory temp_directory_path() looks at, to name it when it is unusable (the library's error does not).
stdfs::path temp_directory_candidate()
{
#ifdef _WIN32
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    return n > 0 && n <= MAX_PATH ? stdfs::path(std::wstring(buffer, n)) : stdfs::path();
#else
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (const char* value = std::getenv(name)) return value;
    return "/tmp";
#endif
}

}  // namespace

Result<TempDir> TempDir::create(const std::string& prefix)
{
    std::error_code error;
    stdfs::path base = stdfs::temp_directory_path(error);
    if (error)
        return Error{"cannot use the temporary directory " + detail::utf8(temp_directory_candidate()) + ": " +
                     error.message()};
    // A new directory is unheld for a moment, in which another process's sweep may take it for a leftover
    // and remove it: then try another name.
    for (int attempt = 0; attempt < 100; ++attempt) {
#ifdef _WIN32
        // Windows has no mkdtemp: fresh random names until one is created by us.
        stdfs::path candidate = base / (stdfs::path(prefix).wstring() + detail::random_suffix());
        if (!CreateDirectoryW(candidate.c_str(), nullptr)) {
            if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
            return Error{"cannot create a temporary directory in " + detail::utf8(base) + ": " +
                         detail::last_error_text()};
        }
        HANDLE hold = CreateFileW(candidate.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (hold != INVALID_HANDLE_VALUE) return TempDir(candidate, reinterpret_cast<std::intptr_t>(hold));
        RemoveDirectoryW(candidate.c_str());
#else
        std::string pattern = (base / (prefix + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            return Error{detail::errno_text("cannot create a temporary directory in " + detail::utf8(base), errno)};
        const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT) ::rmdir(pattern.c_str());  // ENOENT: a sweep removed it already
            continue;
        }
        switch (detail::hold(fd, pattern)) {
        case detail::Hold::Held:
            return TempDir(stdfs::path(pattern), fd);
        case detail::Hold::Unsupported:
            ::close(fd);
            return TempDir(stdfs::path(pattern), -1);
        case detail::Hold::Taken:
            ::close(fd);
            break;  // the sweep that holds it removes it
        }
#endif
    }
    return Error{"cannot create a temporary directory in " + detail::utf8(base)};
}

std::vector<stdfs::path> TempDir::remove_abandoned(const std::string& prefix)
{
    std::error_code error;
    stdfs::path base = stdfs::temp_directory_path(error);
    if (error) return {};
    return detail::sweep(base, stdfs::path(prefix).native(), true);
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)), hold_(other.hold_)
{
    other.path_.clear();
    other.hold_ = -1;
}

TempDir& TempDir::operator=(TempDir&& other) noexcept
{
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        hold_ = other.hold_;
        other.path_.clear();
        other.hold_ = -1;
    }
    return *this;
}

TempDir::~TempDir() { remove(); }

void TempDir::remove()
{
    if (path_.empty()) return;
    std::error_code ignored;
#ifdef _WIN32
    // The held handle would keep the directory itself from being deleted.
    if (hold_ != -1) CloseHandle(reinterpret_cast<HANDLE>(hold_));
    stdfs::remove_all(path_, ignored);
#else
    // Removed while still held, so no sweep works on it at the same time.
    stdfs::remove_all(path_, ignored);
    if (hold_ != -1) ::close(int(hold_));
#endif
    hold_ = -1;
    path_.clear();
}

}  // namespace platform::fs
