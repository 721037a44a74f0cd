#pragma once
// Sequential reading of a ZIP archive on disk: entries stored or compressed with deflate, bzip2 or
// Zstandard. Every warning of the underlying reader (a CRC mismatch, a truncated entry) is a failure.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <result/result.h>

namespace platform::zip {

enum class EntryType { File, Directory, Symlink, Other };

struct Entry {
    std::string name;  // as stored in the archive, UTF-8, "/" separated
    EntryType type = EntryType::File;
};

class Reader {
public:
    static Result<Reader> open(const std::filesystem::path& path);

    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    ~Reader();

    // The next entry's header; nothing at the end of the archive.
    Result<std::optional<Entry>> next();

    // Streams the current entry's decompressed contents into `sink`, chunk by chunk.
    Result<void> read_data(const std::function<Result<void>(std::span<const std::byte>)>& sink);

private:
    struct Impl;
    explicit Reader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::zip
