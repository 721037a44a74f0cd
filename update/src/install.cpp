#include <update/auto_update.h>

#include <exe/executable.h>
#include <fs/temp_dir.h>
#include <fs/write_file.h>
#include <zip/reader.h>

#include "output_file.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace fs = std::filesystem;

namespace update {
namespace {

// Serialises replacements of the executable within this process.
std::mutex& install_guard()
{
    static std::mutex guard;
    return guard;
}

// Streams the current entry into a new file at `target`, counting against `budget` (bytes still
// allowed to be unpacked).
std::optional<std::string> write_entry(platform::zip::Reader& reader, const fs::path& target, std::uint64_t& budget,
                                       std::uint64_t limit)
{
    std::FILE* file = platform::fs::open_for_writing(target);
    if (!file) return file_error(errno, "cannot create", target);
    std::uint64_t written = 0;
    std::optional<std::string> failure;
    auto read = reader.read_data([&](std::span<const std::byte> chunk) -> platform::Result<void> {
        if (chunk.size() > budget) {
            failure = "The update's executable unpacks to more than " + std::to_string(limit >> 20) +
                      " MiB; refusing to unpack it";
            return platform::Error{};
        }
        std::size_t put = std::fwrite(chunk.data(), 1, chunk.size(), file);
        written += put;
        budget -= put;
        if (put != chunk.size()) {
            failure = write_error(errno, "writing", target, written);
            return platform::Error{};
        }
        return {};
    });
    int closed = std::fclose(file);
    if (failure) return failure;
    if (!read.ok()) return read.error().message;
    if (closed != 0) return write_error(errno, "writing", target, written);
    return std::nullopt;
}

// The user sees the fixed text; what went wrong goes to the log for whoever has to find out.
std::string replace_failed(const std::string& cause)
{
    spdlog::error("Failed to replace executable: {}", cause);
    return "Failed to replace executable";
}

// Windows opens the device, not a file, for these names in any directory and with any extension
// ("nul.txt", "Com1.dll").
bool is_windows_device_name(std::string_view part)
{
    std::string_view stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string upper(stem);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) return false;
    std::string_view number = std::string_view(upper).substr(3);
    // Windows also reserves the superscript digits one to three (UTF-8 bytes spelled out: narrow
    // literals are not UTF-8 with every compiler).
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

bool is_safe_entry_name(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    // A ':' makes a drive prefix ("C:x") or names an alternate data stream ("tintwell.exe:payload").
    if (name.find(':') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part == ".." || is_windows_device_name(part)) return false;
        start = end + 1;
    }
    return true;
}

namespace {

std::optional<std::string> unpack_and_replace(const fs::path& archive, const fs::path& executable,
                                              std::uint64_t max_unpacked)
{
    std::lock_guard lock(install_guard());

    fs::path name = executable.filename();
    if (name.empty()) return std::string("Cannot determine executable name");

    auto extraction = platform::fs::TempDir::create(extract_dir_prefix);
    if (!extraction) return extraction.error().message;

    auto opened = platform::zip::Reader::open(archive);
    if (!opened) return opened.error().message;
    auto& reader = *opened;

    // Only the executable at the archive's root is unpacked; the reader skips every other entry
    // without decompressing it. Should the archive hold it twice, the later copy wins, as if each
    // entry had been unpacked in turn.
    fs::path replacement = extraction->path() / name;
    std::uint64_t budget = max_unpacked;
    bool found = false;
    while (true) {
        auto next = reader.next();
        if (!next) return next.error().message;
        if (!*next) break;
        const platform::zip::Entry& entry = **next;
        // Links and devices are never written: only regular files.
        if (!is_safe_entry_name(entry.name) || entry.type != platform::zip::EntryType::File || entry.name.back() == '/')
            continue;
        if (path_of_utf8(entry.name).lexically_normal() != name) continue;
        if (auto failure = write_entry(reader, replacement, budget, max_unpacked)) return failure;
        found = true;
    }
    if (!found) return replace_failed("the archive has no file named " + path_text(name) + " at its root");
    if (auto replaced = platform::exe::replace_executable(executable, replacement); !replaced.ok())
        return replace_failed(replaced.error().message);
    std::error_code error;
    fs::remove(replacement, error);
    if (error) return error.message() + ": removing " + path_text(replacement);
    return std::nullopt;
}

}  // namespace

platform::Result<void> install_archive(const fs::path& archive, const fs::path& executable, std::uint64_t max_unpacked)
{
    if (auto failure = unpack_and_replace(archive, executable, max_unpacked))
        return platform::Error{std::move(*failure)};
    return {};
}

}  // namespace update
