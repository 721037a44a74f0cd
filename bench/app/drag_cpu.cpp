// CPU cost of dragging in the real window under X: each binary is started with a fresh configuration, its
// lightness strip is pressed through XTest and moved one pixel at a time at 125 Hz (200 moves), and the CPU
// time of the whole process (all threads) is read from /proc before the first move, at the last, and
// 300 ms after it (the swatch's glide ending). Binaries take turns, round after round, so that both see
// the same machine.
//
//   drag_cpu_bench <binary> [<binary> ...] [--rounds N]    (on an X display; bench/app/drag_cpu.sh runs it)
//
// Prints per binary the median over rounds of: ms of CPU per second of dragging, ms per move, and the ms
// spent after the last move.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int moves = 200;
constexpr auto move_period = 8ms;  // 125 Hz, a common mouse report rate
constexpr int strip_x = 99, strip_y = 225;
constexpr const char* start_text = "oklch(0.50 0.10 200)";

// Nanoseconds of CPU the process's threads have run, from the scheduler's own accounting.
double cpu_ms(pid_t pid)
{
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        double ns = 0;
        if (stat >> ns) total += ns;
    }
    closedir(dir);
    return total / 1e6;
}

std::optional<pid_t> window_pid(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(display, "_NET_WM_PID", False);
    if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) != Success ||
        !data)
        return std::nullopt;
    std::optional<pid_t> pid;
    if (count == 1 && format == 32) pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
    return pid;
}

// The viewable top-level window of `pid`.
std::optional<Window> find_window(Display* display, pid_t pid)
{
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (window_pid(display, children[i]) == pid && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

struct Round {
    double per_second = 0;  // ms of CPU per second of dragging
    double per_move = 0;
    double after = 0;   // ms of CPU after the last move
    std::string saved;  // the colour text in state.json after the release
};

std::optional<Round> drag_once(Display* display, const std::string& binary, const fs::path& home)
{
    fs::remove_all(home);
    fs::create_directories(home / "config" / "tintwell");
    // A colour in the middle of the lightness range, so that every move changes it.
    std::ofstream(home / "config" / "tintwell" / "state.json")
        << "{\n  \"text\": \"" << start_text << "\",\n  \"dark_mode\": true\n}";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        execl(binary.c_str(), binary.c_str(), nullptr);
        _exit(127);
    }
    std::optional<Window> window;
    for (int i = 0; i < 300 && !window; ++i) {
        std::this_thread::sleep_for(20ms);
        window = find_window(display, pid);
    }
    std::optional<Round> round;
    if (window) {
        std::this_thread::sleep_for(1500ms);  // start-up work and the first glides are over
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, *window, DefaultRootWindow(display), strip_x, strip_y, &x, &y, &child);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(500ms);

        const double start = cpu_ms(pid);
        auto due = Clock::now();
        const auto began = due;
        for (int i = 1; i <= moves; ++i) {
            due += move_period;
            std::this_thread::sleep_until(due);
            XTestFakeMotionEvent(display, -1, x + i, y, CurrentTime);
            XFlush(display);
        }
        XSync(display, False);
        const double at_last = cpu_ms(pid);
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        std::this_thread::sleep_for(300ms);
        const double settled = cpu_ms(pid);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        round = Round{(at_last - start) / seconds, (at_last - start) / moves, settled - at_last, {}};
        // The release saves: the dragged colour shows that the moves reached the strip.
        for (int i = 0; i < 50 && (round->saved.empty() || round->saved == start_text); ++i) {
            std::this_thread::sleep_for(20ms);
            std::ifstream file(home / "config" / "tintwell" / "state.json");
            std::string contents((std::istreambuf_iterator<char>(file)), {});
            if (auto at = contents.find("\"text\": \""); at != std::string::npos)
                round->saved = contents.substr(at + 9, contents.find('"', at + 9) - at - 9);
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return round;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> binaries;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else
            binaries.push_back(fs::absolute(argv[i]).string());
    }
    if (binaries.empty()) {
        std::fprintf(stderr, "usage: %s <binary> [<binary> ...] [--rounds N]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "the X server has no XTest\n");
        return 1;
    }
    const fs::path home = fs::temp_directory_path() / ("drag-cpu-" + std::to_string(getpid()));

    std::vector<std::vector<Round>> results(binaries.size());
    for (int r = 0; r < rounds; ++r)
        for (std::size_t b = 0; b < binaries.size(); ++b)
            if (auto round = drag_once(display, binaries[b], home))
                results[b].push_back(*round);
            else
                std::fprintf(stderr, "%s: no window\n", binaries[b].c_str());
    fs::remove_all(home);
    XCloseDisplay(display);

    std::printf("%d one-pixel moves at 125 Hz on the lightness strip, %d rounds, medians\n", moves, rounds);
    std::printf("    %-12s %-12s %-14s %-22s %s\n", "CPU ms/s", "ms per move", "ms after last", "saved", "binary");
    std::vector<double> per_second(binaries.size());
    for (std::size_t b = 0; b < binaries.size(); ++b) {
        std::vector<double> second, move, after;
        for (const auto& round : results[b]) {
            second.push_back(round.per_second);
            move.push_back(round.per_move);
            after.push_back(round.after);
        }
        per_second[b] = median(second);
        std::printf("[%zu] %-12.1f %-12.3f %-14.1f %-22s %s\n", b + 1, per_second[b], median(move), median(after),
                    results[b].empty() ? "" : results[b].back().saved.c_str(), binaries[b].c_str());
    }
    for (std::size_t b = 1; b < binaries.size(); ++b)
        if (per_second[b] > 0)
            std::printf("CPU per second of dragging, [1] ÷ [%zu] = %.2f (above 1: [%zu] costs less)\n", b + 1,
                        per_second[0] / per_second[b], b + 1);
    return 0;
}
