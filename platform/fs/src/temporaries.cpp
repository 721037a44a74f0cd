#include "temporaries.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <random>
#include <windows.h>
#else
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace stdfs = std::filesystem;

namespace platform::fs::detail {
namespace {

constexpr std::size_t random_suffix_length = 6;

template <class Char>
bool has_random_suffix(std::basic_string_view<Char> name, std::basic_string_view<Char> prefix)
{
    if (name.size() != prefix.size() + random_suffix_length || name.substr(0, prefix.size()) != prefix) return false;
    return std::all_of(name.begin() + prefix.size(), name.end(), [](Char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// What the sweep needs to know of a name, without following a symbolic link.
struct Seen {
    bool file = false;
    bool directory = false;
    bool ours = false;  // owned by this user
    stdfs::file_time_type modified;
};

std::optional<Seen> look(const stdfs::path& path)
{
    std::error_code error;
#ifdef _WIN32
    stdfs::file_status status = stdfs::symlink_status(path, error);
    if (error) return std::nullopt;
    Seen seen{stdfs::is_regular_file(status), stdfs::is_directory(status), true, {}};
#else
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    Seen seen{S_ISREG(info.st_mode), S_ISDIR(info.st_mode), info.st_uid == ::geteuid(), {}};
#endif
    if (seen.file || seen.directory) seen.modified = stdfs::last_write_time(path, error);
    if (error) return std::nullopt;
    return seen;
}

}  // namespace

std::string utf8(const stdfs::path& path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<stdfs::path> sweep(const stdfs::path& dir, const stdfs::path::string_type& prefix, bool directories,
                               std::chrono::seconds min_age)
{
    using View = std::basic_string_view<stdfs::path::value_type>;
    auto now = stdfs::file_time_type::clock::now();
    std::vector<stdfs::path> stale;
    std::error_code error;
    for (stdfs::directory_iterator it(dir, stdfs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const stdfs::path& path = it->path();
        if (!has_random_suffix(View(path.filename().native()), View(prefix))) continue;
        auto seen = look(path);
        if (!seen || !seen->ours || (directories ? !seen->directory : !seen->file)) continue;
        stdfs::file_time_type newest = seen->modified;
        if (directories) {
            std::error_code inner;
            for (stdfs::directory_iterator in(path, inner), done; !inner && in != done; in.increment(inner))
                if (auto child = look(in->path()); child && (child->file || child->directory))
                    newest = std::max(newest, child->modified);
        }
        if (now - newest >= min_age) stale.push_back(path);
    }
    std::vector<stdfs::path> removed;
    for (const stdfs::path& path : stale) {
        std::error_code failed;
        if (directories)
            stdfs::remove_all(path, failed);  // removes links inside, never what they point to
        else
            stdfs::remove(path, failed);
        if (!failed) removed.push_back(path);
    }
    return removed;
}

#ifdef _WIN32
std::wstring random_suffix()
{
    static constexpr wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(letters) - 2);
    std::wstring out;
    for (std::size_t i = 0; i < random_suffix_length; ++i) out += letters[pick(random)];
    return out;
}

std::string last_error_text() { return std::system_category().message(int(GetLastError())); }
#else
std::string errno_text(const std::string& what, int code) { return what + ": " + std::strerror(code); }
#endif

}  // namespace platform::fs::detail
