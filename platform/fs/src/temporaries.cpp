#include "temporaries.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <random>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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
};

std::optional<Seen> look(const stdfs::path& path)
{
#ifdef _WIN32
    std::error_code error;
    stdfs::file_status status = stdfs::symlink_status(path, error);
    if (error) return std::nullopt;
    return Seen{stdfs::is_regular_file(status), stdfs::is_directory(status), true};
#else
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return Seen{S_ISREG(info.st_mode), S_ISDIR(info.st_mode), info.st_uid == ::geteuid()};
#endif
}

#ifdef _WIN32
// Removes what the open directory `handle` (named `path`) holds, listing it through the handle.
bool remove_children(HANDLE handle, const stdfs::path& path)
{
    alignas(8) unsigned char buffer[16 * 1024];
    FILE_INFO_BY_HANDLE_CLASS request = FileFullDirectoryRestartInfo;
    std::vector<std::wstring> names;
    while (GetFileInformationByHandleEx(handle, request, buffer, sizeof buffer)) {
        request = FileFullDirectoryInfo;
        for (const unsigned char* at = buffer;;) {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") names.push_back(std::move(name));
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    if (GetLastError() != ERROR_NO_MORE_FILES) return false;
    std::error_code failed;
    for (const std::wstring& name : names) {
        stdfs::remove_all(path / name, failed);
        if (failed) return false;
    }
    return true;
}
#endif

// Removes `path` (a directory with its contents; links inside are removed, never followed) if no live
// process holds it. True when removed.
bool remove_unheld(const stdfs::path& path, bool directory)
{
#ifdef _WIN32
    // A holder's handle refuses to share deletion, so opening for deletion fails while it lives; and the
    // sweep's own handle, kept until the end, keeps a creator from taking the directory meanwhile. Deletion
    // goes through that handle: removing by name while it is open is refused by Wine, and listing the
    // directory by name would need a share mode that Wine's listing does not grant.
    HANDLE handle = CreateFileW(path.c_str(), DELETE | (directory ? FILE_LIST_DIRECTORY : 0),
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool removed = !directory || remove_children(handle, path);
    FILE_DISPOSITION_INFO dispose{TRUE};
    removed = removed && SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose);
    CloseHandle(handle);
    return removed;
#else
    const int fd = ::open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Held while removing: a creator that opens the name meanwhile cannot take it.
    struct stat info {};
    if (hold(fd, path) != Hold::Held || ::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    std::error_code failed;
    if (directory)
        stdfs::remove_all(path, failed);
    else if (::unlink(path.c_str()) != 0)
        failed = std::error_code(errno, std::generic_category());
    ::close(fd);
    return !failed;
#endif
}

}  // namespace

std::string utf8(const stdfs::path& path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<stdfs::path> sweep(const stdfs::path& dir, const stdfs::path::string_type& prefix, bool directories)
{
    using View = std::basic_string_view<stdfs::path::value_type>;
    std::vector<stdfs::path> candidates;
    std::error_code error;
    for (stdfs::directory_iterator it(dir, stdfs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const stdfs::path& path = it->path();
        if (!has_random_suffix(View(path.filename().native()), View(prefix))) continue;
        auto seen = look(path);
        if (!seen || !seen->ours || (directories ? !seen->directory : !seen->file)) continue;
        candidates.push_back(path);
    }
    std::vector<stdfs::path> removed;
    for (const stdfs::path& path : candidates)
        if (remove_unheld(path, directories)) removed.push_back(path);
    return removed;
}

#ifndef _WIN32
Hold hold(int fd, const stdfs::path& path)
{
    int locked;
    do locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) return errno == EWOULDBLOCK ? Hold::Taken : Hold::Unsupported;
    struct stat open {
    }, named{};
    bool same = ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
                open.st_ino == named.st_ino;
    return same ? Hold::Held : Hold::Taken;
}
#endif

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
