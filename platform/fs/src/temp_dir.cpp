#include "fs/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "temporaries.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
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
#ifdef _WIN32
    // Windows has no mkdtemp: try fresh random names until one is created by us.
    for (int attempt = 0; attempt < 100; ++attempt) {
        stdfs::path candidate = base / (stdfs::path(prefix).wstring() + detail::random_suffix());
        if (CreateDirectoryW(candidate.c_str(), nullptr)) return TempDir(candidate);
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return Error{"cannot create a temporary directory in " + detail::utf8(base) + ": " +
                         detail::last_error_text()};
    }
    return Error{"cannot create a temporary directory in " + detail::utf8(base)};
#else
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return Error{detail::errno_text("cannot create a temporary directory in " + detail::utf8(base), errno)};
    return TempDir(stdfs::path(pattern));
#endif
}

std::vector<stdfs::path> TempDir::remove_stale(const std::string& prefix, std::chrono::seconds min_age)
{
    std::error_code error;
    stdfs::path base = stdfs::temp_directory_path(error);
    if (error) return {};
    return detail::sweep(base, stdfs::path(prefix).native(), true, min_age);
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept
{
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempDir::~TempDir() { remove(); }

void TempDir::remove()
{
    if (path_.empty()) return;
    std::error_code ignored;
    stdfs::remove_all(path_, ignored);
    path_.clear();
}

}  // namespace platform::fs
