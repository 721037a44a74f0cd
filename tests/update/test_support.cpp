/*
 * Gives the update tests scratch directories, child processes, memory readings, small file helpers
 * and a local test server. Process start differs by platform: Linux uses posix_spawn, while the
 * Windows build uses CreateProcessW and, for programs not ending in ".exe", relies on Wine to
 * start Linux ones. Such programs give no handle to wait on, so their results come back through
 * files. TestServer builds its certificates with openssl, starts a Python server, and then
 * exchanges the port, routes, request log and, on Windows, the stop signal with it through files
 * in one directory.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
// needs windows.h first
#include <psapi.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace test {

// create_directory returns false when the name is already taken, so the loop draws another number
// until this object has created a directory of its own. Other failures throw.
Scratch::Scratch()
{
    static std::mt19937_64 random{std::random_device{}()};
    fs::path base = fs::path(TEST_SCRATCH_DIR);
    fs::create_directories(base);
    do {
        path_ = base / ("t" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000000));
    } while (!fs::create_directory(path_));
}

// The error_code overload keeps a file that cannot be deleted from throwing out of the destructor.
Scratch::~Scratch()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

namespace {

#ifdef _WIN32
// The helpers are Linux programs (Wine starts them as they are): paths reach them as the Linux side names
// them, through Wine's own translation.
std::string unix_path(const fs::path& path)
{
    using ToUnix = char*(WINAPI*)(const wchar_t*);
    // Looked up once; the export exists only in Wine, so on real Windows the pointer is null and
    // the path is returned with forward slashes instead.
    static const auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unix = to_unix ? to_unix(fs::absolute(path).c_str()) : nullptr;
    if (!unix) return path.generic_string();
    std::string out = unix;
    // Wine allocates the returned string on the process heap and leaves it to the caller to free,
    // hence the copy first.
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

// One argument of a Windows command line, quoted so the C runtime's parser gives it back unchanged.
std::wstring quoted(const std::string& arg)
{
    // The first call just measures the length. An empty argument gives length 0 and ends up as a
    // bare pair of quotes, so it still counts as an argument.
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, arg.data(), int(arg.size()), nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, arg.data(), int(arg.size()), wide.data(), int(wide.size()));
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : wide) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special to the parser only before a quote. One backslash followed by a
        // quote becomes three and the quote, while the one in C:\dir stays single.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes stand before the closing quote, so they are doubled; otherwise the last
    // one would escape it and the argument would run on.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// False when it could not be started. `handle` is left null for a Linux program: Wine starts those
// without a handle to wait on.
bool start_process(const std::string& program, const std::vector<std::string>& args, HANDLE& handle)
{
    std::wstring command = quoted(program);
    for (const std::string& arg : args) command += L" " + quoted(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // With no application name given, Windows takes the program from the first quoted token. The
    // command line must be writable, since CreateProcessW may modify it.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    if (process.hThread) CloseHandle(process.hThread);
    // Ownership passes to the caller, who closes the handle when it is not null.
    handle = process.hProcess;
    return true;
}

bool is_linux_program(const std::string& program) { return !program.ends_with(".exe"); }

// A shell runs the Linux program and leaves its exit status in a file.
int run_linux_program(const std::string& program, const std::vector<std::string>& args)
{
    Scratch scratch;
    const fs::path status = scratch.path() / "status";
    // "sh" becomes $0 and the status path $1; after the shift, "$@" is the program with its
    // arguments. The status is written under a ".part" name and then renamed, so the polling below
    // cannot read a half-written number.
    std::vector<std::string> all{"-c",
                                 "status=$1; shift; \"$@\"; echo $? >\"$status.part\"; mv \"$status.part\" \"$status\"",
                                 "sh", unix_path(status), program};
    all.insert(all.end(), args.begin(), args.end());
    HANDLE process = nullptr;
    if (!start_process("/bin/sh", all, process)) return -1;
    if (process) CloseHandle(process);
    // Polls for at most 2400 × 50 ms, about two minutes; without a status file by then the result
    // is -1, as for a failed start.
    for (int i = 0; i < 2400 && !fs::exists(status); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(status)) return -1;
    return std::stoi(read_file(status));
}

// The process id; 0 for a started Linux program (whose id this side cannot learn), -1 on failure.
int spawn(const std::string& program, const std::vector<std::string>& args)
{
    HANDLE process = nullptr;
    if (!start_process(program, args, process)) return -1;
    if (!process) return 0;
    int id = int(GetProcessId(process));
    CloseHandle(process);
    return id;
}
#else
std::string unix_path(const fs::path& path) { return path.string(); }

pid_t spawn(const std::string& program, const std::vector<std::string>& args)
{
    // argv points into these strings, so the vector must be complete before the pointers are taken
    // and must live until posix_spawn returns.
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Finds the line starting with `field` and converts its kB figure to bytes: "VmRSS: 1234 kB" gives
// 1234 × 1024 = 1263616. Returns 0 when no line matches.
std::size_t status_bytes(const std::string& field)
{
    std::istringstream status(read_file("/proc/self/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stoul(line.substr(field.size())) * 1024;
    return 0;
}
#endif

}  // namespace

#ifdef _WIN32
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

namespace {

std::size_t working_set()
{
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize;
}

// Windows keeps one peak for the process's whole life and cannot restart it: a thread samples the
// working set every millisecond instead (what the measured code holds lasts far longer than that).
struct PeakSampler {
    PeakSampler()
        : thread([this] {
              while (!stop) {
                  std::size_t now = working_set(), seen = peak.load();
                  // A failed exchange reloads `seen`, so the loop ends once the stored peak is at
                  // least `now` and never lowers a value another thread has put there.
                  while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    // The thread must be told to stop before the join, and joined before its member is destroyed,
    // since destroying a joinable std::thread terminates the program.
    ~PeakSampler()
    {
        stop = true;
        thread.join();
    }
    // `peak` and `stop` must stay declared above `thread`: members are initialised in declaration
    // order, and the new thread reads both at once.
    std::atomic<std::size_t> peak{0};
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The first call starts the sampling thread, which then runs until the program exits.
PeakSampler& sampler()
{
    static PeakSampler instance;
    return instance;
}

}  // namespace

std::size_t restart_peak_memory()
{
    const std::size_t now = working_set();
    sampler().peak = now;
    return now;
}

// Takes in the present working set as well, so growth since the last sample is not missed.
std::size_t peak_memory() { return std::max(sampler().peak.load(), working_set()); }
#else
bool under_wine() { return false; }

std::size_t restart_peak_memory()
{
    // Writing 5 here makes the kernel reset VmHWM to the current resident size, so peak_memory
    // then reports the peak since this call.
    write_file("/proc/self/clear_refs", "5");
    return status_bytes("VmRSS:");
}

std::size_t peak_memory() { return status_bytes("VmHWM:"); }
#endif

int start(const std::string& program, const std::vector<std::string>& args) { return spawn(program, args); }

int run(const std::string& program, const std::vector<std::string>& args)
{
#ifdef _WIN32
    if (is_linux_program(program)) return run_linux_program(program, args);
    HANDLE process = nullptr;
    // A null handle means there is nothing to wait on, so it counts as a failure here.
    if (!start_process(program, args, process) || !process) return -1;
    DWORD code = 0;
    bool done = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return done ? int(code) : -1;
#else
    pid_t pid = spawn(program, args);
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// The ASSERT at the end returns from this function alone; the calling test carries on with a
// failure recorded.
void make_zip(const fs::path& out, const std::vector<std::string>& entries)
{
    std::vector<std::string> args{TEST_SOURCE_DIR "/make_zip.py", unix_path(out)};
    args.insert(args.end(), entries.begin(), entries.end());
#ifdef _WIN32
    // Entries name their source files (method:name:source) as this system does.
    for (std::size_t i = 2; i < args.size(); ++i) {
        // Takes the second colon, so a drive letter stays part of the source: in
        // m:a.txt:C:\src\a.txt the source starts after index 7. Without any colon, npos + 1 wraps
        // to 0 and the search again finds nothing.
        const std::size_t source = args[i].find(':', args[i].find(':') + 1);
        std::error_code error;
        if (source != std::string::npos && fs::is_regular_file(fs::path(args[i].substr(source + 1)), error))
            args[i] = args[i].substr(0, source + 1) + unix_path(fs::path(args[i].substr(source + 1)));
    }
#endif
    ASSERT_EQ(run("/usr/bin/python3", args), 0) << "make_zip.py failed for " << out;
}

// A file that cannot be opened reads as an empty string, not an error; requests() relies on this
// when there is no log yet.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string sha256_hex_of_file(const fs::path& path)
{
    Scratch scratch;
    fs::path out = scratch.path() / "digest";
    // The exit code is not checked: if openssl writes no file, the result is empty. The -r format
    // puts the 64 hex digits first, before the file name.
    run("/usr/bin/openssl", {"dgst", "-sha256", "-r", "-out", unix_path(out), unix_path(path)});
    return read_file(out).substr(0, 64);
}

TestServer::TestServer()
{
    const std::string openssl = "/usr/bin/openssl";
    auto in = [this](const char* name) { return unix_path(dir_.path() / name); };
    // Clients match the address they connect to against subjectAltName, so both the IP and
    // localhost are listed.
    write_file(dir_.path() / "san.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    // The CA signs with RSA: Wine's certificate check misreads an ECDSA signature whose r or s has a leading
    // zero byte (about one certificate in 128), and a test run would then fail on the chain now and then.
    int ok = run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                           "/CN=tintwell test CA", "-keyout", in("ca.key"), "-out", in("ca.pem")});
    // This second CA signs nothing here, so the server's certificate does not chain to it.
    ok |= run(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
                        "-subj", "/CN=another CA", "-keyout", in("other-ca.key"), "-out", in("other-ca.pem")});
    ok |= run(openssl, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj",
                        "/CN=127.0.0.1", "-keyout", in("server.key"), "-out", in("server.csr")});
    ok |= run(openssl, {"x509", "-req", "-in", in("server.csr"), "-CA", in("ca.pem"), "-CAkey", in("ca.key"),
                        "-CAcreateserial", "-days", "2", "-extfile", in("san.ext"), "-out", in("server.pem")});
    if (ok != 0) throw std::runtime_error("openssl could not make the test certificates");
    pid_ = spawn("/usr/bin/python3", {TEST_SOURCE_DIR "/version_server.py", unix_path(dir_.path())});
    // A pid of 0 is a successful start under Wine, so only negative values are failures.
    if (pid_ < 0) throw std::runtime_error("cannot start the test server");
    // The port file doubles as the ready signal; the wait lasts at most 200 × 50 ms, about ten
    // seconds.
    for (int i = 0; i < 200 && !fs::exists(dir_.path() / "port"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(dir_.path() / "port")) throw std::runtime_error("the test server did not start");
    port_ = std::stoi(read_file(dir_.path() / "port"));
}

TestServer::~TestServer()
{
#ifdef _WIN32
    // Under Wine the server is a Linux process this side cannot signal: it ends on seeing this file.
    write_file(dir_.path() / "stop", "");
#else
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // Reaping the child also ensures it has ended before the directory member is destroyed,
        // after this body.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
#endif
}

std::shared_ptr<const platform::http::Client> TestServer::client(platform::http::Settings settings) const
{
    // Overrides any ca_file the caller set; `settings` is a by-value copy, so the caller's own
    // object is unchanged.
    settings.ca_file = ca_file().string();
    return std::make_shared<const platform::http::Client>(settings);
}

void TestServer::set_routes(const std::vector<std::pair<std::string, Route>>& routes)
{
    auto quote = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text) {
            // Needed for Windows paths as well as quotes: each backslash must be doubled inside a
            // JSON string.
            if (c == '"' || c == '\\') out += '\\';
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out += c;
        }
        return out + "\"";
    };
    std::string json = "{";
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const auto& [path, route] = routes[i];
        json += (i ? "," : "") + quote(path) + ":{\"status\":" + std::to_string(route.status) +
                ",\"stall\":" + std::to_string(route.stall_seconds);
        // Bodies travel as files, so binary ones arrive unchanged.
        fs::path body_file = route.body_file.value_or(dir_.path() / ("body" + std::to_string(i) + ".bin"));
        // A file supplied by the route is used where it lies and never written; the numbered ones
        // are overwritten by the next call.
        if (!route.body_file) write_file(body_file, route.body);
        json += ",\"body_file\":" + quote(unix_path(body_file));
        json += ",\"drip\":" + std::to_string(route.drip_bytes_per_second) + ",\"headers\":{";
        for (std::size_t h = 0; h < route.headers.size(); ++h)
            json += (h ? "," : "") + quote(route.headers[h].first) + ":" + quote(route.headers[h].second);
        json += "}}";
    }
    json += "}";
    write_file(dir_.path() / "routes.tmp", json);
    // Renaming the finished file into place keeps the server from reading a partly written
    // routes.json.
    fs::rename(dir_.path() / "routes.tmp", dir_.path() / "routes.json");
}

std::vector<std::string> TestServer::requests() const
{
    std::vector<std::string> lines;
    std::istringstream in(read_file(dir_.path() / "requests.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void TestServer::clear_requests()
{
    std::error_code ignored;
    // A missing log is fine: it means no requests to forget.
    fs::remove(dir_.path() / "requests.log", ignored);
}

void run_to_end(asio::awaitable<void> task, std::chrono::seconds limit)
{
    // Wraps the void task in one that returns an int, so the int form of run_to_end can drive it
    // and apply the same limit.
    auto wrapped = [](asio::awaitable<void> inner) -> asio::awaitable<int> {
        co_await std::move(inner);
        co_return 0;
    };
    run_to_end<int>(wrapped(std::move(task)), limit);
}

}  // namespace test
