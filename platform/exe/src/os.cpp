// Every OS-specific piece of executable handling and temporary directories, one #if per concern.
#include <exe/executable.h>
#include <exe/temp_dir.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace platform::exe {
namespace {

// UTF-8 for messages; path::string() throws on Windows for names outside the ANSI code page.
std::string utf8(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The six characters mkstemp and mkdtemp put after a name's prefix, and that we use where the
// system has neither.
constexpr std::size_t random_suffix_length = 6;

template <class Char>
bool has_random_suffix(std::basic_string_view<Char> name, std::basic_string_view<Char> prefix) {
  if (name.size() != prefix.size() + random_suffix_length || name.substr(0, prefix.size()) != prefix) return false;
  return std::all_of(name.begin() + prefix.size(), name.end(), [](Char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

#ifdef _WIN32
std::wstring random_suffix() {
  static constexpr wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(letters) - 2);
  std::wstring out;
  for (std::size_t i = 0; i < random_suffix_length; ++i) out += letters[pick(random)];
  return out;
}
#endif

// The directory temp_directory_path() looks at, to name it when it is unusable (the library's error
// does not).
fs::path temp_directory_candidate() {
#ifdef _WIN32
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  return n > 0 && n <= MAX_PATH ? fs::path(std::wstring(buffer, n)) : fs::path();
#else
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
    if (const char* value = std::getenv(name)) return value;
  return "/tmp";
#endif
}

// What the sweep of leftovers needs to know of a name, without following a symbolic link.
struct Seen {
  bool file = false;
  bool directory = false;
  bool ours = false;  // owned by this user
  fs::file_time_type modified;
};

std::optional<Seen> look(const fs::path& path) {
  std::error_code error;
#ifdef _WIN32
  fs::file_status status = fs::symlink_status(path, error);
  if (error) return std::nullopt;
  Seen seen{fs::is_regular_file(status), fs::is_directory(status), true, {}};
#else
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  Seen seen{S_ISREG(info.st_mode), S_ISDIR(info.st_mode), info.st_uid == ::geteuid(), {}};
#endif
  if (seen.file || seen.directory) seen.modified = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return seen;
}

// Removes the files (or directories) in `dir` named `prefix` + six random characters that nobody
// has written to for `min_age`. A directory counts as written when any entry directly in it is.
std::vector<fs::path> sweep(const fs::path& dir, const fs::path::string_type& prefix, bool directories,
                            std::chrono::seconds min_age) {
  using View = std::basic_string_view<fs::path::value_type>;
  auto now = fs::file_time_type::clock::now();
  std::vector<fs::path> stale;
  std::error_code error;
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (!has_random_suffix(View(path.filename().native()), View(prefix))) continue;
    auto seen = look(path);
    if (!seen || !seen->ours || (directories ? !seen->directory : !seen->file)) continue;
    fs::file_time_type newest = seen->modified;
    if (directories) {
      std::error_code inner;
      for (fs::directory_iterator in(path, inner), done; !inner && in != done; in.increment(inner))
        if (auto child = look(in->path()); child && (child->file || child->directory))
          newest = std::max(newest, child->modified);
    }
    if (now - newest >= min_age) stale.push_back(path);
  }
  std::vector<fs::path> removed;
  for (const fs::path& path : stale) {
    std::error_code failed;
    if (directories)
      fs::remove_all(path, failed);  // removes links inside, never what they point to
    else
      fs::remove(path, failed);
    if (!failed) removed.push_back(path);
  }
  return removed;
}

#ifdef _WIN32
std::string last_error_text() {
  DWORD code = GetLastError();
  char* buffer = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = buffer ? buffer : "Windows error " + std::to_string(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}
#else
std::string errno_text(const std::string& what, int code) { return what + ": " + std::strerror(code); }

// Copies `from` into the already open `fd`; false with errno set on failure.
bool copy_into(int fd, const fs::path& from) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  char buffer[64 * 1024];
  bool ok = true;
  while (ok) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        ok = false;
        break;
      }
      done += w;
    }
  }
  int saved = errno;
  ::close(in);
  errno = saved;
  return ok;
}
#endif

std::variant<fs::path, Error> resolve_executable_path() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return Error{last_error_text()};
    if (n < buffer.size()) {
      buffer.resize(n);
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
#elif defined(__APPLE__)
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return Error{"cannot determine the executable's path"};
  std::error_code error;
  fs::path real = fs::canonical(buffer.c_str(), error);
  if (error) return Error{error.message()};
  return real;
#else
  std::error_code error;
  fs::path real = fs::read_symlink("/proc/self/exe", error);
  if (error) return Error{"cannot read /proc/self/exe: " + error.message()};
  // Someone else (another instance's update) may already have replaced the file we run from.
  static constexpr std::string_view deleted = " (deleted)";
  std::string text = real.string();
  if (!fs::exists(real) && text.size() > deleted.size() && text.ends_with(deleted))
    real = text.substr(0, text.size() - deleted.size());
  return real;
#endif
}

}  // namespace

std::variant<fs::path, Error> executable_path() {
  static std::once_flag once;
  static std::variant<fs::path, Error> remembered;
  std::call_once(once, [] { remembered = resolve_executable_path(); });
  return remembered;
}

std::optional<Error> replace_executable(const fs::path& target, const fs::path& replacement) {
#ifdef _WIN32
  // A running .exe cannot be overwritten or deleted, only renamed. The new file is written in full
  // and flushed beside the target first, so that no step leaves a partial tintwell.exe; then two
  // renames, each written through to disk, swap it in. The old file is put back if the second fails.
  fs::path temp;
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
  fs::path old = target;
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
  return std::nullopt;
#else
  struct stat target_stat {};
  mode_t mode = 0755;
  if (::stat(target.c_str(), &target_stat) == 0) mode = target_stat.st_mode & 07777;

  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return Error{errno_text("cannot create a file beside " + utf8(target), errno)};
  auto fail = [&](const std::string& what) {
    int code = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    return Error{errno_text(what, code)};
  };
  if (!copy_into(fd, replacement)) return fail("cannot copy " + utf8(replacement) + " to " + pattern);
  // mkstemp creates the file with mode 0600; the new executable must run like the old one.
  if (::fchmod(fd, mode) != 0) return fail("cannot set the new executable's mode");
  if (::fsync(fd) != 0) return fail("cannot flush the new executable");
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(pattern.c_str());
    return Error{errno_text("cannot close the new executable", code)};
  }
  if (::rename(pattern.c_str(), target.c_str()) != 0) {
    int code = errno;
    ::unlink(pattern.c_str());
    return Error{errno_text("cannot rename the new executable into place at " + utf8(target), code)};
  }
  int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
#endif
}

std::vector<fs::path> remove_stale_replacements(const fs::path& target, std::chrono::seconds min_age) {
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const fs::path::string_type dot = fs::path(".").native();
  return sweep(dir, dot + target.filename().native() + dot, false, min_age);
}

std::optional<Error> start_process(const fs::path& path) {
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
  return std::nullopt;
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
  return std::nullopt;
#endif
}

std::optional<Error> restart(const fs::path& path) {
  if (auto error = start_process(path)) return error;
  std::fflush(nullptr);
  std::_Exit(0);
}

std::variant<TempDir, std::string> TempDir::create(const std::string& prefix) {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) return "cannot use the temporary directory " + utf8(temp_directory_candidate()) + ": " + error.message();
#ifdef _WIN32
  // Windows has no mkdtemp: try fresh random names until one is created by us.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / (fs::path(prefix).wstring() + random_suffix());
    if (CreateDirectoryW(candidate.c_str(), nullptr)) return TempDir(candidate);
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return "cannot create a temporary directory in " + utf8(base) + ": " + last_error_text();
  }
  return "cannot create a temporary directory in " + utf8(base);
#else
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return errno_text("cannot create a temporary directory in " + utf8(base), errno);
  return TempDir(fs::path(pattern));
#endif
}

std::vector<fs::path> TempDir::remove_stale(const std::string& prefix, std::chrono::seconds min_age) {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) return {};
  return sweep(base, fs::path(prefix).native(), true, min_age);
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempDir::~TempDir() { remove(); }

void TempDir::remove() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace platform::exe
