/*
 * Writes each input to one temporary file, opens it as a ZIP archive and reads its entries in turn
 * until the end, an error or a limit.
 */
#include <zip/reader.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// The reader works on files (it seeks to the central directory), so every input goes through one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // mkstemp replaces the X's in place and creates the file; later inputs truncate and reuse it.
    static std::string path = [] {
        std::string pattern = "/tmp/tw-zip-fuzz-XXXXXX";
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) std::abort();
        ::close(fd);
        return pattern;
    }();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    auto opened = platform::zip::Reader::open(path);
    if (!opened) return 0;
    auto& reader = *opened;
    // Bounds the work for an archive that lists very many entries.
    for (int entries = 0; entries < 1000; ++entries) {
        auto next = reader.next();
        if (!next || !*next) break;
        std::size_t total = 0;
        auto read = reader.read_data([&total](std::span<const std::byte> chunk) -> platform::Result<void> {
            total += chunk.size();
            // The count restarts with each entry, so 64 MiB limits one entry, not the archive.
            if (total > (64u << 20)) return platform::Error{"too large"};
            return {};
        });
        if (!read.ok()) break;
    }
    return 0;
}
