#include "fs/read_file.h"

#include <algorithm>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform::fs {

#if defined(_WIN32)

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes)
{
    // Shared for deletion too: a reader must not make another process's replacement of the file fail.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> result;
    LARGE_INTEGER size{};
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
        std::uint64_t(size.QuadPart) <= max_bytes) {
        // The size can change under us: read one byte past the limit to notice a file that grew.
        std::string contents(max_bytes + 1, '\0');
        std::size_t filled = 0;
        bool failed = false;
        while (filled < contents.size()) {
            DWORD got = 0;
            const DWORD want = DWORD(std::min<std::size_t>(contents.size() - filled, 1u << 30));
            if (!ReadFile(file, contents.data() + filled, want, &got, nullptr)) failed = true;
            if (failed || got == 0) break;
            filled += got;
        }
        if (!failed && filled <= max_bytes) {
            contents.resize(filled);
            result = std::move(contents);
        }
    }
    CloseHandle(file);
    return result;
}

#else

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> result;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && std::size_t(info.st_size) <= max_bytes) {
        // The size can change under us: read one byte past the limit to notice a file that grew.
        std::string contents(max_bytes + 1, '\0');
        std::size_t filled = 0;
        bool failed = false;
        while (filled < contents.size()) {
            const ssize_t got = ::read(fd, contents.data() + filled, contents.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) failed = true;
            if (got <= 0) break;
            filled += std::size_t(got);
        }
        if (!failed && filled <= max_bytes) {
            contents.resize(filled);
            result = std::move(contents);
        }
    }
    ::close(fd);
    return result;
}

#endif

}  // namespace platform::fs
