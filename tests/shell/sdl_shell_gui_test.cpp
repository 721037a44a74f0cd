// The SDL shell in a real window: shell_probe runs on a private X server per test (so parallel window
// tests cannot overlap it or steal its focus), xdotool drives it, and its stdout lines are the events.
#include <gtest/gtest.h>

#include <shell/sdl_shell.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Drives a separate probe program in a real window and checks the lines it prints. The fixture
// starts an X server per test and puts its display number in DISPLAY, which later children inherit
// through environ. Probe runs the program: commands go in through one pipe, while a thread gathers
// output lines under a mutex and wakes the waiting test. expect moves a cursor through those
// lines, so the order of calls in a test is the order of events it demands. Pixels are checked
// from a screenshot of the whole screen.
extern char** environ;

// SDL's start-up opens a D-Bus connection that libdbus keeps for the process (SDL 2.26 cannot shut it down).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using namespace std::chrono_literals;

// An upper limit for waits, not a delay: a wait ends as soon as its condition holds. The command
// helpers below repeat the same ten seconds as text.
constexpr auto timeout = 10s;

// One dup2 for the child to make before it starts the program. The copy does not inherit
// close-on-exec, so the child keeps it although the parent's pipe ends carry that flag.
struct Redirect {
    int from;  // parent's descriptor
    int to;    // number in the child
};

// Starts a program found through PATH and returns its pid, or -1 on failure. The caller owns the
// child and has to reap it. With quiet set, descriptors 1 and 2 are opened on /dev/null after the
// redirects, so they would replace a redirect to either number.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<Redirect>& redirects, bool quiet)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const Redirect& redirect : redirects) posix_spawn_file_actions_adddup2(&actions, redirect.from, redirect.to);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    // The pointers refer to the caller's strings, which outlive the call; the cast only satisfies
    // the char* signature that argv requires.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns an error number and leaves pid unspecified on failure, so pid is set
    // back to -1 for the callers that test for it.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for `pid` up to the timeout; the exit status, or -1 if it did not end (it is then killed).
int wait_exit(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so the loop can check the
    // deadline every 10 ms instead of blocking.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, which would otherwise remain as a zombie. This wait may
            // block, because SIGKILL cannot be ignored.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    // A child ended by a signal also gives -1, so a crash cannot pass for exit code 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a command line through the shell, bounded in time; its exit status.
int run(const std::string& command) { return std::system(("timeout 10 " + command + " >/dev/null").c_str()); }

// Returns what the command printed, without trailing newlines, so that a window id can be pasted
// into the next command. The result is empty if the pipe could not be opened or nothing was
// printed.
std::string output_of(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(("timeout 10 " + command).c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

// shell_probe with a pipe to its stdin and its stdout collected line by line.
class Probe {
public:
    // If a pipe cannot be made, pid_ stays -1 and started() is false, so tests check that before
    // using the object. Width and height are passed on as text, in logical units.
    explicit Probe(const std::string& title, const std::string& width = "200", const std::string& height = "150")
    {
        int in[2], out[2];
        // Close-on-exec keeps these ends out of other children. A second child holding the write
        // end of out would delay end of file for the reader thread.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = spawn({SHELL_PROBE_PATH, title, width, height}, {{in[0], 0}, {out[1], 1}}, false);
        close(in[0]);
        // The parent has to drop its copy of the write end: with it open, read_lines would never
        // see end of file and the join in the destructor would hang.
        close(out[1]);
        input_ = in[1];
        // Started last, in the body, when the mutex, the condition variable and the line list that
        // the thread uses already exist.
        reader_ = std::thread([this, fd = out[0]] { read_lines(fd); });
    }

    // The order matters: ending the child closes its side of the output pipe, which lets
    // read_lines finish, and only then can the join return. The members the thread uses are
    // destroyed after that.
    ~Probe()
    {
        if (input_ >= 0) close(input_);
        // Once exit_status has reaped the child, its pid may belong to another process, so it is
        // not signalled again.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The newline is what completes a command, since the probe reads its input with getline. A
    // failed assertion here marks the test as failed but returns only from send, not from the
    // test.
    void send(const std::string& command)
    {
        const std::string line = command + "\n";
        ASSERT_EQ(write(input_, line.data(), line.size()), ssize_t(line.size()));
    }

    // Waits for `line` at or after the last line matched, so expectations follow the order of events.
    bool expect(const std::string& line)
    {
        std::unique_lock lock(mutex_);
        // The predicate runs with the mutex held, first at once and then after wake-ups, so a line
        // that came before the call is found too. After a timeout the cursor stays where it was.
        return changed_.wait_for(lock, timeout, [&] {
            for (std::size_t i = cursor_; i < lines_.size(); ++i)
                if (lines_[i] == line) {
                    // Lines passed over are given up for later calls. With A, B, A collected,
                    // expecting B puts the cursor at 2, and expecting A then matches the third
                    // line, not the first.
                    cursor_ = i + 1;
                    return true;
                }
            return false;
        });
    }

    // Whether `line` came at any point so far (for events whose moment the X server chooses).
    bool seen(const std::string& line)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (const std::string& l : lines_)
                if (l == line) return true;
            return false;
        });
    }

    // Lines starting with `prefix` after the last match.
    std::vector<std::string> since_cursor(const std::string& prefix)
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (std::size_t i = cursor_; i < lines_.size(); ++i)
            if (lines_[i].rfind(prefix, 0) == 0) found.push_back(lines_[i]);
        return found;
    }

    // Waits for the child to end and reaps it, so it is meant to be called once, after the probe
    // was told to quit or was signalled. The flag keeps the destructor from killing that pid.
    int exit_status()
    {
        exited_ = true;
        return wait_exit(pid_);
    }

    // Everything collected so far, appended to failure messages. It takes the mutex itself, so it
    // must not be called with the mutex held.
    std::string transcript()
    {
        std::lock_guard lock(mutex_);
        std::string all = "\n--- probe output ---\n";
        for (const std::string& line : lines_) all += line + "\n";
        return all;
    }

private:
    // Body of the reader thread. A read may end inside a line or bring several, so the incomplete
    // rest stays in pending. If "moved 100" arrives first and " 80\nfoc" next, "moved 100 80" is
    // stored and "foc" waits for its newline.
    void read_lines(int fd)
    {
        std::string pending;
        char buffer[512];
        for (;;) {
            const ssize_t count = read(fd, buffer, sizeof buffer);
            // Zero is end of file, reached when the child's end of the pipe is closed; a negative
            // count is an error. Both end the thread.
            if (count <= 0) break;
            pending.append(buffer, std::size_t(count));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::lock_guard lock(mutex_);
                lines_.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
                changed_.notify_all();
            }
        }
        close(fd);
    }

    pid_t pid_ = -1;
    int input_ = -1;
    bool exited_ = false;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    // Index of the first line that expect and since_cursor may still look at, one past the last
    // match.
    std::size_t cursor_ = 0;
};

// Of the process's main thread, which runs the event loop.
long voluntary_switches(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:") {
            long count = 0;
            status >> count;
            return count;
        }
    }
    return -1;
}

// Channels are ints, so they print as numbers. The comparison and the stream operator below serve
// EXPECT_EQ and its failure message.
struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Used both for the server's screen and for indexing the screenshot, so the two cannot drift
// apart.
constexpr int screen_width = 640, screen_height = 480;

class SdlShellGui : public ::testing::Test {
protected:
    // The existing DISPLAY only decides whether the test is skipped; its value is then replaced by
    // the private server's. This has to be done before a probe or an X tool is started.
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
        // A private server: its number comes back on the pipe once it accepts clients. -noreset keeps
        // root resources (Xft.dpi) when the last client disconnects.
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        xvfb_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0",
                       std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24", "-nolisten", "tcp",
                       "-noreset"},
                      {{ready[1], 3}}, true);
        // With the parent's copy closed, a server that dies early gives end of file on the pipe
        // instead of a full wait.
        close(ready[1]);
        ASSERT_GT(xvfb_, 0) << "could not start Xvfb";
        std::string number;
        pollfd poll_fd{ready[0], POLLIN, 0};
        char c;
        // Reads one byte at a time up to the newline, with the timeout applying to each byte. The
        // reply "99\n" gives number "99" and DISPLAY ":99".
        while (poll(&poll_fd, 1, int(std::chrono::milliseconds(timeout).count())) > 0 && read(ready[0], &c, 1) == 1 &&
               c != '\n')
            number += c;
        close(ready[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    void TearDown() override
    {
        // Runs after skipped and failed set-ups as well, when there may be no server to stop.
        // Probes local to the test body are already gone by then, so the server outlives its
        // clients.
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            wait_exit(xvfb_);
        }
    }

    // Finds the probe's mapped window, moves it to (100, 80) and waits until the probe saw the move.
    std::string place(Probe& probe, const std::string& title)
    {
        // The anchors make the title match as a whole, so "shell-probe" does not also find
        // "shell-probe-reader". With --sync, xdotool waits until such a window is visible.
        const std::string id = output_of("xdotool search --sync --onlyvisible --name '^" + title + "$'");
        EXPECT_FALSE(id.empty()) << "no window titled " << title << probe.transcript();
        EXPECT_TRUE(probe.expect("presented 200 150")) << probe.transcript();
        EXPECT_EQ(run("xdotool windowmove " + id + " 100 80"), 0);
        EXPECT_TRUE(probe.expect("moved 100 80")) << probe.transcript();
        return id;
    }

    std::vector<Rgb> screenshot()
    {
        // Named for this process: CTest runs the cases side by side.
        const std::string path = ::testing::TempDir() + "shell_gui_screen." + std::to_string(::getpid()) + ".rgb";
        EXPECT_EQ(run("import -window root -depth 8 rgb:" + path), 0);
        std::ifstream file(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        std::vector<Rgb> pixels;
        // Raw RGB has three bytes per pixel, row by row: 640 x 480 pixels make 921600 bytes. The
        // cast to unsigned char is needed where char is signed, as 0xff would otherwise become -1.
        for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
            pixels.push_back({(unsigned char)bytes[i], (unsigned char)bytes[i + 1], (unsigned char)bytes[i + 2]});
        return pixels;
    }

    pid_t xvfb_ = -1;
};

TEST_F(SdlShellGui, PresentsTheFrameUnscaledAtTheWindowsInnerArea)
{
    Probe probe("shell-probe");
    ASSERT_TRUE(probe.started());
    // The scale is 1 because a fresh server has no Xft.dpi. The probe prints refresh 0 when the
    // window gives no rate.
    ASSERT_TRUE(probe.expect("window 200 150 scale 1 vsync 0 refresh 0")) << probe.transcript();
    const std::string id = place(probe, "shell-probe");
    EXPECT_NE(output_of("xprop -id " + id + " _NET_WM_ICON").find("Icon (16 x 16)"), std::string::npos);

    const std::vector<Rgb> screen = screenshot();
    ASSERT_EQ(screen.size(), std::size_t(screen_width * screen_height));
    auto at = [&](int x, int y) { return screen[std::size_t(y) * screen_width + x]; };
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255}, black{0, 0, 0};
    // With its corner at (100, 80), the window covers x 100 to 299 and y 80 to 229, and the
    // quadrants meet at (200, 155). Coloured points are opposite corners of each quadrant, so
    // scaling or an offset of one pixel shows. Black points lie one pixel beyond the left, top,
    // right and bottom edges.
    const struct {
        int x, y;
        Rgb expected;
    } probes[] = {
        {100, 80, red},    {199, 154, red},   {200, 80, green}, {299, 154, green}, {100, 155, blue},  {199, 229, blue},
        {200, 155, white}, {299, 229, white}, {99, 80, black},  {100, 79, black},  {300, 229, black}, {299, 230, black},
    };
    for (const auto& p : probes) EXPECT_EQ(at(p.x, p.y), p.expected) << "at " << p.x << ", " << p.y;
}

TEST_F(SdlShellGui, ReportsPointerMovesButtonsDragsAndWheelInPhysicalPixels)
{
    Probe probe("shell-probe");
    ASSERT_TRUE(probe.started());
    place(probe, "shell-probe");

    // xdotool uses screen coordinates and the probe reports window ones: 150 - 100 = 50 and 120 -
    // 80 = 40.
    ASSERT_EQ(run("xdotool mousemove 150 120"), 0);
    EXPECT_TRUE(probe.expect("cursor moved 50 40")) << probe.transcript();
    // The enter event may come before the move just matched, behind the cursor, so the whole list
    // is searched.
    EXPECT_TRUE(probe.seen("cursor entered")) << probe.transcript();

    // X reports wheel steps as buttons: 4 is up and gives 1, 5 is down and gives -1. Button 8 is
    // the back button.
    ASSERT_EQ(run("xdotool click 1 click 3 click 2 click 4 click 5 click 8"), 0);
    for (const char* line : {"mouse pressed left", "mouse released left", "mouse pressed right", "mouse released right",
                             "mouse pressed middle", "mouse released middle", "wheel lines 0 1", "wheel lines 0 -1",
                             "mouse pressed back", "mouse released back"})
        EXPECT_TRUE(probe.expect(line)) << line << probe.transcript();

    // The second move ends at (300, 220) in window coordinates, outside the 200 by 150 area. A
    // drag has to be reported there too while the button is held, and so does the release.
    ASSERT_EQ(run("xdotool mousedown 1 mousemove 170 130 mousemove 400 300 mouseup 1"), 0);
    for (const char* line : {"mouse pressed left", "cursor moved 70 50", "cursor moved 300 220", "mouse released left"})
        EXPECT_TRUE(probe.expect(line)) << line << probe.transcript();

    ASSERT_EQ(run("xdotool mousemove 500 400"), 0);
    EXPECT_TRUE(probe.expect("cursor left")) << probe.transcript();
}

TEST_F(SdlShellGui, ReportsNamedKeysTypedTextAndControlLettersWithModifiers)
{
    // xdotool would bind é to a spare key code only while typing it and race the probe reading the new
    // key map; a fixed binding avoids that. (No SDL key code exists for it: é comes as text alone.)
    ASSERT_EQ(run("xmodmap -e 'keycode 248 = eacute Eacute'"), 0);
    Probe probe("shell-probe");
    ASSERT_TRUE(probe.started());
    const std::string id = place(probe, "shell-probe");
    // Keys go to the focused window, and the fixture starts no window manager that would assign
    // focus, so the test sets it itself.
    ASSERT_EQ(run("xdotool mousemove 150 120 windowfocus --sync " + id), 0);
    EXPECT_TRUE(probe.seen("focused")) << probe.transcript();

    ASSERT_EQ(run("xdotool type --delay 20 'Hi \xc3\xa9!'"), 0);
    for (const char* line : {R"(key pressed character "H" shift)", R"(key pressed character "i" none)",
                             R"(key pressed character " " none)", R"(key pressed character "é" none)",
                             R"(key pressed character "!" shift)"})
        EXPECT_TRUE(probe.expect(line)) << line << probe.transcript();

    // Control+letter types nothing, yet must arrive as the letter; Shift+arrow as the named key.
    ASSERT_EQ(run("xdotool key ctrl+a"), 0);
    // The modifier change has to be reported before the letter it applies to, and the change back
    // after it.
    for (const char* line : {"modifiers control", R"(key pressed character "a" control)", "modifiers none"})
        EXPECT_TRUE(probe.expect(line)) << line << probe.transcript();
    // Shift counts as held in its own press. The arrow's release is expected after "modifiers
    // none", so it carries none.
    ASSERT_EQ(run("xdotool key shift+Left"), 0);
    for (const char* line :
         {"modifiers shift", R"(key pressed named "Shift" shift)", R"(key pressed named "ArrowLeft" shift)",
          "modifiers none", R"(key released named "ArrowLeft" none)"})
        EXPECT_TRUE(probe.expect(line)) << line << probe.transcript();

    ASSERT_EQ(run("xdotool key Return BackSpace Tab Escape Delete Home End Next F5 KP_Enter"), 0);
    // Return and KP_Enter both map to "Enter", which is why it stands first and last; the X name
    // Next is "PageDown".
    for (const char* name : {"Enter", "Backspace", "Tab", "Escape", "Delete", "Home", "End", "PageDown", "F5", "Enter"})
        EXPECT_TRUE(probe.expect("key pressed named \"" + std::string(name) + "\" none")) << name << probe.transcript();
    EXPECT_TRUE(probe.since_cursor("key pressed character").empty()) << "named keys type no text" << probe.transcript();
}

TEST_F(SdlShellGui, UserEventsFromAnotherThreadWakeTheLoopAndTheClipboardCrossesProcesses)
{
    Probe owner("shell-probe");
    ASSERT_TRUE(owner.started());
    ASSERT_TRUE(owner.expect("presented 200 150")) << owner.transcript();

    // Idle, the loop sleeps in the kernel: a polling loop would switch hundreds of times here.
    const long before = voluntary_switches(owner.pid());
    std::this_thread::sleep_for(300ms);
    // A loop that woke every 10 ms would add about 30 switches in the 300 ms, so a limit of 5
    // tells it from one that sleeps, with room for a few stray wake-ups.
    EXPECT_LE(voluntary_switches(owner.pid()) - before, 5);

    owner.send("redraw");
    for (const char* line : {"user redraw", "redraw requested", "presented 200 150"})
        EXPECT_TRUE(owner.expect(line)) << line << owner.transcript();

    owner.send("redraw-after 150");
    // "on time" is printed between the redraw request and the frame, when the redraw came no
    // earlier than the 150 ms asked for.
    for (const char* line : {"user redraw-after 150", "redraw requested", "on time", "presented 200 150"})
        EXPECT_TRUE(owner.expect(line)) << line << owner.transcript();

    owner.send("clip-set #ff8000 \xc3\xa9");
    ASSERT_TRUE(owner.expect("clipboard set")) << owner.transcript();
    owner.send("clip-get");
    EXPECT_TRUE(owner.expect("clipboard #ff8000 é")) << owner.transcript();

    // Another process reads it while the owner keeps serving the selection.
    Probe reader("shell-probe-reader");
    ASSERT_TRUE(reader.started());
    ASSERT_TRUE(reader.expect("presented 200 150")) << reader.transcript();
    reader.send("clip-get");
    EXPECT_TRUE(reader.expect("clipboard #ff8000 é")) << reader.transcript();

    reader.send("quit");
    EXPECT_TRUE(reader.expect("exited")) << reader.transcript();
    // Reading the status also reaps the process, so the destructor has nothing left to kill.
    EXPECT_EQ(reader.exit_status(), 0);

    // A terminated process closes through the handler rather than dying mid-frame.
    kill(owner.pid(), SIGTERM);
    EXPECT_TRUE(owner.expect("close requested")) << owner.transcript();
    EXPECT_TRUE(owner.expect("exited")) << owner.transcript();
    EXPECT_EQ(owner.exit_status(), 0);
}

TEST_F(SdlShellGui, ScaleFactorComesFromXftDpiAndFollowsItsChanges)
{
    // The resource has to be there before the probe starts, as its first line already shows it:
    // 192 / 96 = 2, so 200 by 150 logical becomes 400 by 300 physical. Inside sh -c the whole
    // pipeline falls under the time limit.
    ASSERT_EQ(run("sh -c \"echo 'Xft.dpi: 192' | xrdb -nocpp -merge\""), 0);
    Probe probe("shell-probe");
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.expect("window 400 300 scale 2 vsync 0 refresh 0")) << probe.transcript();
    ASSERT_TRUE(probe.expect("presented 400 300")) << probe.transcript();

    // Changed while the window is open: 144 / 96 = 1.5, hence 200 x 1.5 = 300 and 150 x 1.5 = 225.
    ASSERT_EQ(run("sh -c \"echo 'Xft.dpi: 144' | xrdb -nocpp -merge\""), 0);
    EXPECT_TRUE(probe.expect("scale factor 1.5")) << probe.transcript();
    EXPECT_TRUE(probe.expect("resized 300 225")) << "the logical size stays" << probe.transcript();

    // Without the resource the scale falls back to 1, and the physical size equals the logical one
    // again.
    ASSERT_EQ(run("xrdb -remove"), 0);
    EXPECT_TRUE(probe.expect("scale factor 1")) << probe.transcript();
    EXPECT_TRUE(probe.expect("resized 200 150")) << probe.transcript();
}

TEST_F(SdlShellGui, OneShellPerProcessAndAnEmptyClipboardReadsEmpty)
{
    // This shell lives in the test process itself and connects to the private server through the
    // DISPLAY that SetUp has set.
    auto first = platform::shell::create_sdl_shell();
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_FALSE(platform::shell::create_sdl_shell().ok());

    auto text = first.value()->clipboard_text();
    ASSERT_TRUE(text.ok()) << text.error().message;
    // An empty clipboard is a successful read of an empty string, not an error.
    EXPECT_EQ(text.value(), "");

    // Destroys the shell while the result object stays, which frees the single place for the next
    // call.
    first.value().reset();
    EXPECT_TRUE(platform::shell::create_sdl_shell().ok()) << "free again once the first is gone";
}

}  // namespace
