// Every OS-specific piece of executable handling and temporary directories, one #if per concern.
#include <exe/executable.h>
#include <exe/temp_dir.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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
  // A running .exe cannot be overwritten or deleted, but it can be renamed; the renamed file is
  // deleted by the next replacement, when it no longer runs.
  fs::path old = target;
  old += L".old";
  DeleteFileW(old.c_str());
  if (!MoveFileExW(target.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING))
    return Error{"cannot move the running executable aside: " + last_error_text()};
  if (!CopyFileW(replacement.c_str(), target.c_str(), FALSE)) {
    Error error{"cannot copy the new executable into place: " + last_error_text()};
    MoveFileExW(old.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    return error;
  }
  return std::nullopt;
#else
  struct stat target_stat {};
  mode_t mode = 0755;
  if (::stat(target.c_str(), &target_stat) == 0) mode = target_stat.st_mode & 07777;

  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return Error{errno_text("cannot create a file beside " + target.string(), errno)};
  auto fail = [&](const std::string& what) {
    int code = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    return Error{errno_text(what, code)};
  };
  if (!copy_into(fd, replacement)) return fail("cannot copy " + replacement.string());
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
    return Error{errno_text("cannot rename the new executable into place", code)};
  }
  int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
#endif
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
  if (error) return error.message();
#ifdef _WIN32
  // Windows has no mkdtemp: try fresh random names until one is created by us.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / (prefix + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount64()) + "-" + std::to_string(std::rand()));
    if (CreateDirectoryW(candidate.c_str(), nullptr)) return TempDir(candidate);
    if (GetLastError() != ERROR_ALREADY_EXISTS) return last_error_text();
  }
  return std::string("cannot create a temporary directory");
#else
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return errno_text("cannot create a temporary directory", errno);
  return TempDir(fs::path(pattern));
#endif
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
