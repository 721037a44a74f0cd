#include "fs/replace_file.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform::fs {

#if defined(_WIN32)

std::error_code replace_file(const std::filesystem::path& destination, std::string_view contents)
{
    const auto error = [] { return std::error_code(int(GetLastError()), std::system_category()); };
    const std::filesystem::path temporary = destination.parent_path() /
                                            (L"." + destination.filename().wstring() + L"." +
                                             std::to_wstring(GetCurrentProcessId()) + L"." +
                                             std::to_wstring(GetCurrentThreadId()) + L".tmp");
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return error();
    std::error_code result;
    while (!contents.empty() && !result) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(contents.size(), 1u << 30));
        if (!WriteFile(file, contents.data(), chunk, &written, nullptr)) result = error();
        contents.remove_prefix(written);
    }
    if (!result && !FlushFileBuffers(file)) result = error();
    CloseHandle(file);
    if (!result && !MoveFileExW(temporary.c_str(), destination.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        result = error();
    if (result) DeleteFileW(temporary.c_str());
    return result;
}

#else

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view contents)
{
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        contents.remove_prefix(std::size_t(written));
    }
    return {};
}

// Makes the rename itself durable.
void sync_directory(const std::filesystem::path& directory)
{
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

namespace {

// A symlinked file (as dotfile managers keep them) is replaced at its target, so the link stays a link.
std::filesystem::path final_target(std::filesystem::path path)
{
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
        auto target = std::filesystem::read_symlink(path, error);
        if (error) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

bool is_temporary_name(const std::string& name, const std::string& prefix)
{
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c); });
}

// Temporaries of writes that were killed halfway would otherwise pile up. One still being written by
// another save is seconds old at most.
void remove_stale_temporaries(const std::filesystem::path& directory, const std::string& prefix)
{
    constexpr auto stale_after = std::chrono::minutes(2);
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(directory.empty() ? "." : directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!is_temporary_name(name, prefix)) continue;
        std::error_code entry_error;
        if (!it->is_regular_file(entry_error) || it->is_symlink(entry_error)) continue;
        const auto modified = it->last_write_time(entry_error);
        if (!entry_error && now - modified > stale_after) std::filesystem::remove(it->path(), entry_error);
    }
}

}  // namespace

std::error_code replace_file(const std::filesystem::path& requested, std::string_view contents)
{
    const std::filesystem::path destination = final_target(requested);
    const std::filesystem::path directory = destination.parent_path();
    const std::string prefix = "." + destination.filename().string() + ".";
    remove_stale_temporaries(directory, prefix);
    std::string temporary = (directory / (prefix + "XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return last_error();

    std::error_code result;
    // A file that exists keeps the permissions its owner gave it; a new one stays owner-only.
    struct stat existing {};
    if (::stat(destination.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0)
        result = last_error();
    if (!result) result = write_all(fd, contents);
    if (!result && ::fsync(fd) != 0) result = last_error();
    if (::close(fd) != 0 && !result) result = last_error();
    if (!result && ::rename(temporary.c_str(), destination.c_str()) != 0) result = last_error();
    if (result) {
        ::unlink(temporary.c_str());
        return result;
    }
    sync_directory(directory);
    return {};
}

#endif

}  // namespace platform::fs
