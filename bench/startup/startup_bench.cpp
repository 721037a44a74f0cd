// Start-up of a desktop program under X: process start → its top-level window mapped, → (tintwell
// only) first frame presented, and resident memory one second after the window mapped. Each
// program runs several times with a fresh, empty HOME and XDG_CONFIG_HOME; medians are printed.
//
//   startup_bench <tintwell binary> [runs] [other program ...]
//
// Needs DISPLAY (e.g. under xvfb-run). Window mapping is seen through MapNotify on the root window,
// which is exact when no window manager runs (as under plain Xvfb).

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// An empty field means the event was not seen in that run, so measure() can leave it out instead
// of counting it as zero.
struct Sample {
    std::optional<double> mapped_ms;
    std::optional<double> first_frame_ms;
    std::optional<double> rss_mb;
};

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Looks for the VmRSS line in the process's /proc status, where the kernel gives the figure in kB:
// "VmRSS:   30720 kB" yields 30.0, since atof skips the blanks and stops at the unit. A process
// that has gone, or a status without that line, yields nothing.
std::optional<double> resident_mb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return std::nullopt;
}

Sample run_once(Display* display, const std::string& program, bool is_tintwell)
{
    // The name holds the bench's own pid, so successive runs share one path; removing it first is
    // what makes each run start with an empty home.
    auto home = fs::temp_directory_path() / ("startup-bench-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".config");

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) std::exit(1);
    XSync(display, True);  // drop events of earlier runs

    // Taken before fork, so the cost of fork and exec is part of every time reported.
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("SPDLOG_LEVEL", "debug", 1);
        dup2(pipe_fds[1], STDOUT_FILENO);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDERR_FILENO);
        close(pipe_fds[0]);
        // A name without a slash is searched for in PATH, which is how the other programs can be
        // given by bare name.
        execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec failed; _exit ends the child without running the exit handlers and
        // stdio flushes it inherited from the bench.
        _exit(127);
    }
    close(pipe_fds[1]);

    Sample sample;
    std::string output;
    auto deadline = start + std::chrono::seconds(30);
    // A program other than tintwell is done once its window is mapped; tintwell must also report
    // its first frame. After 30 s the run goes on with whatever was seen.
    while (Clock::now() < deadline && !(sample.mapped_ms && (sample.first_frame_ms || !is_tintwell))) {
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {pipe_fds[0], POLLIN, 0}};
        // Activity on either descriptor wakes this at once; the 50 ms limit is there so the
        // deadline gets checked again when nothing happens.
        poll(fds, 2, 50);
        // Xlib may already hold events it read earlier, which poll() on the socket would not show,
        // so the queue is drained on every pass whatever poll() returned.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // Override-redirect windows, such as menus and tooltips, don't count, and later
            // windows don't overwrite the first time.
            if (event.type == MapNotify && !event.xmap.override_redirect && !sample.mapped_ms)
                sample.mapped_ms = ms_since(start);
        }
        if (fds[1].revents & POLLIN) {
            char buffer[4096];
            ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
            // Output is accumulated because the phrase searched for may be split across two reads.
            if (n > 0) output.append(buffer, std::size_t(n));
            if (!sample.first_frame_ms && output.find("first frame presented") != std::string::npos)
                sample.first_frame_ms = ms_since(start);
        }
    }
    if (sample.mapped_ms) {
        usleep(1000 * 1000);
        sample.rss_mb = resident_mb(pid);
    }
    // The program gets 50 checks 100 ms apart, about 5 s, to end by itself before SIGKILL. Once
    // waitpid has reaped it the pid may be reused, so the jump skips the second kill.
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) goto reaped;
        usleep(100 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
reaped:
    close(pipe_fds[0]);
    fs::remove_all(home);
    return sample;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle two:
// {3, 1, 2, 10} gives 2.5.
std::optional<double> median(std::vector<double> values)
{
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Summary {
    std::string name;
    std::optional<double> mapped_ms, first_frame_ms, rss_mb;
};

// Launches the program runs + 1 times. Each median covers just the runs that delivered that
// figure, so the three may rest on different numbers of samples.
Summary measure(Display* display, const std::string& program, int runs, bool is_tintwell)
{
    std::vector<double> mapped, frame, rss;
    run_once(display, program, is_tintwell);  // warm the page cache; not counted
    for (int i = 0; i < runs; ++i) {
        auto s = run_once(display, program, is_tintwell);
        if (s.mapped_ms) mapped.push_back(*s.mapped_ms);
        if (s.first_frame_ms) frame.push_back(*s.first_frame_ms);
        if (s.rss_mb) rss.push_back(*s.rss_mb);
    }
    return {fs::path(program).filename().string(), median(mapped), median(frame), median(rss)};
}

std::string show(std::optional<double> value, const char* unit)
{
    if (!value) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s", *value, unit);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <tintwell binary> [runs] [other program ...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    // Makes the server report MapNotify for children of the root window; it has to be selected
    // before the first program starts.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // The second argument is always read as the run count, so other programs can only follow it.
    // Text that isn't a number becomes 0 and is raised to 1.
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    std::vector<Summary> results;
    // Made absolute because execlp would look up a bare file name in PATH rather than in the
    // current directory.
    results.push_back(measure(display, fs::absolute(argv[1]).string(), runs, true));
    for (int i = 3; i < argc; ++i) results.push_back(measure(display, argv[i], runs, false));

    std::printf("%-16s %16s %18s %14s   (median of %d runs)\n", "program", "window mapped", "first frame", "resident",
                runs);
    for (const auto& r : results)
        std::printf("%-16s %16s %18s %14s\n", r.name.c_str(), show(r.mapped_ms, "ms").c_str(),
                    show(r.first_frame_ms, "ms").c_str(), show(r.rss_mb, "MB").c_str());
    const auto& own = results.front();
    // Ratios below 1 favour the first program: 50 ms against 200 ms prints 0.25×. A pair lacking
    // any of the four figures is left out.
    for (std::size_t i = 1; i < results.size(); ++i) {
        const auto& other = results[i];
        if (own.mapped_ms && other.mapped_ms && own.rss_mb && other.rss_mb)
            std::printf("%s / %s: window mapped %.2f×, resident %.2f×\n", own.name.c_str(), other.name.c_str(),
                        *own.mapped_ms / *other.mapped_ms, *own.rss_mb / *other.rss_mb);
    }
    std::printf("goals: first frame <= 80 ms, resident <= 30 MB\n");
    XCloseDisplay(display);
    return 0;
}
