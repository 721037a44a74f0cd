// Installing an update archive: whatever the archive holds, only the entry named like the executable at
// its root may replace the executable, nothing is written anywhere else, and nothing is left behind.
//
// The first byte chooses the input's form: odd, the rest is an archive file as it is; even, the rest
// describes entries that are written as a stored ZIP archive here, so that names, types and duplicates
// are explored rather than the archive format. An entry: a byte choosing the name's start (high 3 bits)
// and how many bytes follow it (low 5), those bytes, a type byte (0 file, 1 symlink, 2 directory), data
// length, data.
#include <update/auto_update.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

struct Sandbox {
    fs::path root, installed, executable, temp, archive;
};

const Sandbox& sandbox()
{
    static const Sandbox box = [] {
        std::string pattern = (fs::temp_directory_path() / "tw-install-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        Sandbox s;
        // Deep enough that "../" parts under the extraction folder stay inside the sandbox.
        s.root = pattern;
        s.installed = s.root / "a" / "b" / "c" / "installed";
        s.executable = s.installed / "tintwell";
        s.temp = s.root / "a" / "b" / "c" / "tmp";
        s.archive = s.root / "update.zip";
        fs::create_directories(s.installed);
        fs::create_directories(s.temp);
        ::setenv("TMPDIR", s.temp.c_str(), 1);
        return s;
    }();
    static const bool cleaned_at_exit = std::atexit([] {
                                            std::error_code ignored;
                                            fs::remove_all(sandbox().root, ignored);
                                        }) == 0;
    (void)cleaned_at_exit;
    return box;
}

struct Entry {
    std::string name;
    std::uint8_t type = 0;
    std::string data;
};

std::uint32_t crc32(const std::string& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(std::string& out, std::uint32_t v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string stored_zip(const std::vector<Entry>& entries)
{
    std::string blob, central;
    for (const Entry& e : entries) {
        std::uint32_t mode = e.type == 1 ? 0120777 : e.type == 2 ? 040755 : 0100755;
        std::uint32_t crc = crc32(e.data), offset = std::uint32_t(blob.size());
        put32(blob, 0x04034B50);
        for (std::uint32_t v : {20u, 0u, 0u, 0u, 0x21u}) put16(blob, v);
        put32(blob, crc);
        put32(blob, std::uint32_t(e.data.size()));
        put32(blob, std::uint32_t(e.data.size()));
        put16(blob, std::uint32_t(e.name.size()));
        put16(blob, 0);
        blob += e.name + e.data;
        put32(central, 0x02014B50);
        for (std::uint32_t v : {0x031Eu, 20u, 0u, 0u, 0u, 0x21u}) put16(central, v);
        put32(central, crc);
        put32(central, std::uint32_t(e.data.size()));
        put32(central, std::uint32_t(e.data.size()));
        put16(central, std::uint32_t(e.name.size()));
        for (int i = 0; i < 4; ++i) put16(central, 0);
        put32(central, (mode << 16) | (e.type == 2 ? 0x10u : 0u));
        put32(central, offset);
        central += e.name;
    }
    std::string end;
    put32(end, 0x06054B50);
    put16(end, 0);
    put16(end, 0);
    put16(end, std::uint32_t(entries.size()));
    put16(end, std::uint32_t(entries.size()));
    put32(end, std::uint32_t(central.size()));
    put32(end, std::uint32_t(blob.size()));
    put16(end, 0);
    return blob + central + end;
}

std::vector<Entry> parse_entries(const std::uint8_t* data, std::size_t size)
{
    std::vector<Entry> entries;
    std::size_t at = 0;
    auto take = [&](std::size_t n) {
        n = std::min(n, size - at);
        std::string out(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return out;
    };
    // Names start from one of these (then take up to 31 bytes of the input), so that the executable's own
    // name and its look-alikes come up often.
    static const char* const starts[] = {"",          "tintwell",  "./tintwell",  "../", "a/../tintwell",
                                         "/tintwell", "tintwell/", "..\\tintwell"};
    while (at < size && entries.size() < 16) {
        Entry e;
        const std::uint8_t head = data[at++];
        e.name = starts[head >> 5] + take(head & 0x1F);
        if (at < size) e.type = data[at++] % 3;
        if (at < size) e.data = take(data[at++]);
        if (!e.name.empty()) entries.push_back(std::move(e));
    }
    return entries;
}

std::string read(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Every file, directory and link under `dir` (links not followed), as paths relative to `base`.
void list(const fs::path& dir, const fs::path& base, std::vector<std::string>& out)
{
    for (const auto& entry : fs::directory_iterator(dir)) {
        out.push_back(entry.path().lexically_relative(base).string());
        if (entry.is_directory() && !entry.is_symlink()) list(entry.path(), base, out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const Sandbox& box = sandbox();
    std::optional<std::string> expected;  // what the executable must hold after a success
    bool raw = data[0] & 1;
    // Names with a NUL byte (cut there by the reader) or outside ASCII (which may not decode) make the
    // outcome depend on the reader; only the sandbox is checked for them.
    bool predictable = !raw;
    {
        std::ofstream archive(box.archive, std::ios::binary | std::ios::trunc);
        if (raw) {
            archive.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
        } else {
            auto entries = parse_entries(data + 1, size - 1);
            for (const Entry& e : entries) {
                for (char c : e.name)
                    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) predictable = false;
                // A name the filter lets through never leads out of the folder it is unpacked in.
                if (update::is_safe_entry_name(e.name)) {
                    fs::path normal = fs::path(e.name).lexically_normal();
                    if (normal.is_absolute() || (!normal.empty() && *normal.begin() == "..")) std::abort();
                }
                // The later of several copies wins; links and directories are never installed.
                if (e.type == 0 && update::is_safe_entry_name(e.name) && e.name.back() != '/' &&
                    fs::path(e.name).lexically_normal() == "tintwell")
                    expected = e.data;
            }
            std::string zip = stored_zip(entries);
            archive.write(zip.data(), std::streamsize(zip.size()));
        }
    }
    {
        std::ofstream(box.executable, std::ios::binary | std::ios::trunc) << "old build";
    }
    const bool failed = !update::install_archive(box.archive, box.executable, 1 << 20).ok();

    const std::string now = read(box.executable);
    if (predictable) {
        if (expected && (failed || now != *expected)) std::abort();
        if (!expected && !failed) std::abort();
    }
    if (failed && now != "old build") std::abort();  // a failure leaves the executable as it was

    // Nothing but the executable, its folder and the archive remain: no extraction folder, no hidden copy,
    // nothing written beside or above them.
    std::vector<std::string> found;
    list(box.root, box.root, found);
    std::sort(found.begin(), found.end());
    const std::vector<std::string> allowed = {
        "a", "a/b", "a/b/c", "a/b/c/installed", "a/b/c/installed/tintwell", "a/b/c/tmp", "update.zip"};
    if (found != allowed) std::abort();
    return 0;
}
