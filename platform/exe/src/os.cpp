// Every OS-specific piece of executable handling, one #if per concern.
#include <exe/executable.h>

#include <fs/replace_file.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif
extern char** environ;
#endif

namespace stdfs = std::filesystem;

namespace platform::exe {
namespace {

#ifdef _WIN32
// UTF-8 for messages; path::string() throws on Windows for names outside the ANSI code page.
std::string utf8(const stdfs::path& path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The six characters mkstemp would put after a name's prefix.
std::wstring random_suffix()
{
    static constexpr wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(letters) - 2);
    std::wstring out;
    for (int i = 0; i < 6; ++i) out += letters[pick(random)];
    return out;
}

std::string last_error_text()
{
    DWORD code = GetLastError();
    char* buffer = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = buffer ? buffer : "Windows error " + std::to_string(code);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}
#else
std::string errno_text(const std::string& what, int code) { return what + ": " + std::strerror(code); }
#endif

Result<stdfs::path> resolve_executable_path()
{
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return Error{last_error_text()};
        if (n < buffer.size()) {
            buffer.resize(n);
            return stdfs::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
#elif defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return Error{"cannot determine the executable's path"};
    std::error_code error;
    stdfs::path real = stdfs::canonical(buffer.c_str(), error);
    if (error) return Error{error.message()};
    return real;
#else
    std::error_code error;
    stdfs::path real = stdfs::read_symlink("/proc/self/exe", error);
    if (error) return Error{"cannot read /proc/self/exe: " + error.message()};
    // Someone else (another instance's update) may already have replaced the file we run from.
    static constexpr std::string_view deleted = " (deleted)";
    std::string text = real.string();
    if (!stdfs::exists(real) && text.size() > deleted.size() && text.ends_with(deleted))
        real = text.substr(0, text.size() - deleted.size());
    return real;
#endif
}

}  // namespace

Result<stdfs::path> executable_path()
{
    static std::once_flag once;
    static std::optional<Result<stdfs::path>> remembered;
    std::call_once(once, [] { remembered = resolve_executable_path(); });
    return *remembered;
}

Result<void> replace_executable(const stdfs::path& target, const stdfs::path& replacement)
{
#ifdef _WIN32
    // A running .exe cannot be overwritten or deleted, only renamed. The new file is written in full
    // and flushed beside the target first, so that no step leaves a partial tintwell.exe; then two
    // renames, each written through to disk, swap it in. The old file is put back if the second fails.
    stdfs::path temp;
    HANDLE out = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && out == INVALID_HANDLE_VALUE; ++attempt) {
        temp = target.parent_path() / (L"." + target.filename().wstring() + L"." + random_suffix());
        out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return Error{"cannot create a file beside " + utf8(target) + ": " + last_error_text()};
    }
    if (out == INVALID_HANDLE_VALUE) return Error{"cannot create a file beside " + utf8(target)};
    auto discard = [&](const std::string& what) {
        Error error{what + ": " + last_error_text()};
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        DeleteFileW(temp.c_str());
        return error;
    };
    HANDLE in = CreateFileW(replacement.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) return discard("cannot open " + utf8(replacement));
    char buffer[64 * 1024];
    bool copied = true;
    while (copied) {
        DWORD n = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &n, nullptr)) copied = false;
        if (!copied || n == 0) break;
        DWORD written = 0;
        copied = WriteFile(out, buffer, n, &written, nullptr) && written == n;
    }
    if (!copied) {
        Error error = discard("cannot copy " + utf8(replacement) + " to " + utf8(temp));
        CloseHandle(in);
        return error;
    }
    CloseHandle(in);
    if (!FlushFileBuffers(out)) return discard("cannot flush " + utf8(temp));
    HANDLE written = out;
    out = INVALID_HANDLE_VALUE;
    if (!CloseHandle(written)) return discard("cannot close " + utf8(temp));

    // The previous update's old file, unless its process still runs: then the rename below fails
    // and nothing has changed.
    stdfs::path old = target;
    old += L".old";
    DeleteFileW(old.c_str());
    if (!MoveFileExW(target.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return discard("cannot move the running executable " + utf8(target) + " aside");
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        Error error{"cannot move the new executable into place at " + utf8(target) + ": " + last_error_text()};
        if (!MoveFileExW(old.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            error.message += "; the old executable could not be put back and is at " + utf8(old);
        DeleteFileW(temp.c_str());
        return error;
    }
    return {};
#else
    // A new executable must run like the old one: the copy gets the target's mode, else 0755.
    return platform::fs::replace_file_from(target, replacement,
                                           stdfs::perms::owner_all | stdfs::perms::group_read |
                                               stdfs::perms::group_exec | stdfs::perms::others_read |
                                               stdfs::perms::others_exec);
#endif
}

std::optional<stdfs::path> remove_replaced_executable([[maybe_unused]] const stdfs::path& target)
{
#ifdef _WIN32
    stdfs::path old = target;
    old += L".old";
    std::error_code ignored;
    if (stdfs::remove(old, ignored)) return old;
#endif
    return std::nullopt;
}

Result<void> start_process(const stdfs::path& path)
{
#ifdef _WIN32
    std::wstring command_line = L"\"" + path.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return Error{last_error_text()};
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
#else
    std::string program = path.string();
    char* argv[] = {program.data(), nullptr};
    // The caller may be a pool thread with every signal blocked (thread pools start them that way);
    // the new program must not inherit that mask, nor handlers set to ignore.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int code = ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (code != 0) return Error{errno_text("cannot start " + program, code)};
    return {};
#endif
}

Error restart(const stdfs::path& path)
{
    if (Result<void> started = start_process(path); !started.ok()) return started.error();
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace platform::exe
