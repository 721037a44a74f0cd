#include "fs/replace_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "temporaries.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform::fs {

namespace {

// The hidden name beside `destination` that replacements write first: ".<name>." and six random characters.
std::filesystem::path::string_type temporary_prefix(const std::filesystem::path& destination)
{
    const std::filesystem::path::string_type dot = std::filesystem::path(".").native();
    return dot + destination.filename().native() + dot;
}

}  // namespace

std::vector<std::filesystem::path> remove_abandoned_temporaries(const std::filesystem::path& destination)
{
    const std::filesystem::path directory = destination.parent_path().empty() ? "." : destination.parent_path();
    return detail::sweep(directory, temporary_prefix(destination), false);
}

#if defined(_WIN32)

Result<void> replace_file(const std::filesystem::path& destination, std::string_view contents)
{
    const auto error = [](const std::string& what) { return Error{what + ": " + detail::last_error_text()}; };
    remove_abandoned_temporaries(destination);
    std::filesystem::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = destination.parent_path() / (temporary_prefix(destination) + detail::random_suffix());
        // Shared for reading only: while this handle is open a sweep cannot delete the temporary, and once it
        // carries the destination's name, readers of that name can already open it.
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) return error("cannot create a file beside " + detail::utf8(destination));
    std::optional<Error> result;
    while (!contents.empty() && !result) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(contents.size(), 1u << 30));
        if (!WriteFile(file, contents.data(), chunk, &written, nullptr))
            result = error("cannot write " + detail::utf8(temporary));
        contents.remove_prefix(written);
    }
    if (!result && !FlushFileBuffers(file)) result = error("cannot flush " + detail::utf8(temporary));
    bool renamed = false;
    if (!result) {
        // Renamed through the held handle, so the temporary is never unheld under its hidden name.
        const std::wstring target = std::filesystem::absolute(destination).native();
        std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        rename->ReplaceIfExists = TRUE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
        std::copy(target.begin(), target.end(), rename->FileName);
        // A reader that has the old file open (even sharing deletion) makes the rename fail for as long as it
        // reads: try again for a moment before giving up.
        for (int attempt = 0; attempt < 200; ++attempt) {
            renamed = SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(buffer.size()));
            const DWORD code = renamed ? ERROR_SUCCESS : GetLastError();
            if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) break;
            Sleep(attempt < 20 ? 0 : 5);
        }
        if (!renamed) result = error("cannot rename " + detail::utf8(temporary) + " to " + detail::utf8(destination));
    }
    if (renamed && !FlushFileBuffers(file)) result = error("cannot flush " + detail::utf8(destination));
    if (!renamed) {
        // Deleted on close: the handle shares no deletion, so no other handle can be opened for deletion meanwhile.
        FILE_DISPOSITION_INFO dispose{TRUE};
        SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    }
    CloseHandle(file);
    if (!result) return {};
    return *result;
}

#else

namespace {

Error last_error(const std::string& what) { return Error{detail::errno_text(what, errno)}; }

bool write_all(int fd, std::string_view contents)
{
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contents.remove_prefix(std::size_t(written));
    }
    return true;
}

// Copies the file `from` into the open `fd`; false with errno set on failure.
bool copy_into(int fd, const std::filesystem::path& from)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!write_all(fd, std::string_view(buffer, std::size_t(n)))) {
            ok = false;
            break;
        }
    }
    const int saved = errno;
    ::close(in);
    errno = saved;
    return ok;
}

// Makes the rename itself durable.
void sync_directory(const std::filesystem::path& directory)
{
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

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

// A new, held temporary file beside `destination`: its descriptor, or -1 with errno set. The name is unheld
// for a moment after its creation, in which another process's sweep may take it for a leftover: then
// another name is tried.
int create_held_temporary(const std::filesystem::path& destination, std::string& name)
{
    const std::string pattern = (destination.parent_path() / (temporary_prefix(destination) + "XXXXXX")).string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = pattern;
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        const detail::Hold held = detail::hold(fd, name);
        if (held != detail::Hold::Taken) return fd;  // unsupported: unheld, as on a file system without locks
        ::close(fd);                                 // the sweep that holds it removes it
    }
    errno = EEXIST;
    return -1;
}

// Gives the new file the destination's owner and group. Only root may give a file away; for an ordinary
// user the file is the user's already (EPERM), and ids that this user namespace cannot map stay as they
// are (EINVAL).
bool keep_owner(int fd, const struct stat& existing)
{
    struct stat made {};
    if (::fstat(fd, &made) != 0) return false;
    if (made.st_uid == existing.st_uid && made.st_gid == existing.st_gid) return true;
    if (::fchown(fd, existing.st_uid, existing.st_gid) == 0 || errno == EPERM || errno == EINVAL) return true;
    return false;
}

// Fills a new temporary beside the destination through `fill` (false with errno set on failure), gives it the
// destination's owner, group and mode and renames it into place. The temporary is held until then.
Result<void> replace_with(const std::filesystem::path& requested, mode_t new_file_mode,
                          const std::function<bool(int fd)>& fill, const std::string& filling)
{
    const std::filesystem::path destination = final_target(requested);
    const std::filesystem::path directory = destination.parent_path();
    remove_abandoned_temporaries(destination);
    std::string temporary;
    const int fd = create_held_temporary(destination, temporary);
    if (fd < 0) return last_error("cannot create a file beside " + detail::utf8(requested));

    // A file that exists keeps the owner and permissions it was given (mkstemp makes 0600, ours). The owner
    // goes first: changing it clears the set-user-ID and set-group-ID bits that the mode then restores.
    mode_t mode = new_file_mode;
    struct stat existing {};
    const bool exists = ::stat(destination.c_str(), &existing) == 0;
    if (exists) mode = existing.st_mode & 07777;
    std::optional<Error> result;
    if (!fill(fd))
        result = last_error(filling + " " + temporary);
    else if (exists && !keep_owner(fd, existing))
        result = last_error("cannot set the owner of " + temporary);
    else if (::fchmod(fd, mode) != 0)
        result = last_error("cannot set the mode of " + temporary);
    else if (::fsync(fd) != 0)
        result = last_error("cannot flush " + temporary);
    else if (::rename(temporary.c_str(), destination.c_str()) != 0)
        result = last_error("cannot rename " + temporary + " into place at " + detail::utf8(destination));
    if (result) ::unlink(temporary.c_str());
    // Closed only now: that drops the hold. Everything was flushed above, so closing has nothing left to fail.
    ::close(fd);
    if (result) return *result;
    sync_directory(directory);
    return {};
}

}  // namespace

Result<void> replace_file(const std::filesystem::path& destination, std::string_view contents)
{
    return replace_with(
        destination, 0600, [contents](int fd) { return write_all(fd, contents); }, "cannot write");
}

Result<void> replace_file_from(const std::filesystem::path& destination, const std::filesystem::path& source,
                               std::filesystem::perms new_file_permissions)
{
    return replace_with(
        destination, mode_t(new_file_permissions), [&source](int fd) { return copy_into(fd, source); },
        "cannot copy " + detail::utf8(source) + " to");
}

#endif

}  // namespace platform::fs
