#include "fs/replace_file.h"

#include <algorithm>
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

std::error_code replace_file(const std::filesystem::path& destination, std::string_view contents)
{
    const std::filesystem::path directory = destination.parent_path();
    std::string name(1, '.');
    name.append(destination.filename().string()).append(".XXXXXX");
    std::string temporary = (directory / name).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return last_error();

    std::error_code result = write_all(fd, contents);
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
