#include "fs/read_file.h"

#if defined(_WIN32)
#include <fstream>
#include <iterator>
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
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > max_bytes) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string contents(max_bytes + 1, '\0');
    file.read(contents.data(), std::streamsize(contents.size()));
    if (file.bad() || std::size_t(file.gcount()) > max_bytes) return std::nullopt;
    contents.resize(std::size_t(file.gcount()));
    return contents;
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
