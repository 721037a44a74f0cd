#pragma once
// A child process for the screen picking tests (an X server, the quadrants window, a bus, a fake portal):
// its standard output read line by line with a bound on every wait, its standard input a pipe whose closing
// asks it to end, and a kill when it is dropped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class Child {
public:
    // `extra_fd`: where the child's descriptor 3 writes, read by read_extra_line (Xvfb's -displayfd).
    explicit Child(const std::vector<std::string>& arguments, bool quiet_stderr = true, bool extra_fd = false)
    {
        int in[2], out[2], extra[2] = {-1, -1};
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        if (extra_fd && pipe2(extra, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (extra_fd) posix_spawn_file_actions_adddup2(&actions, extra[1], 3);
        if (quiet_stderr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        if (extra_fd) close(extra[1]);
        input_ = in[1];
        output_ = out[0];
        extra_ = extra[0];
    }

    ~Child()
    {
        if (input_ >= 0) close(input_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        for (int fd : {output_, extra_})
            if (fd >= 0) close(fd);
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // The next line of standard output, or none when none came within the timeout.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return next_line(output_, pending_, timeout);
    }
    std::optional<std::string> read_extra_line(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return next_line(extra_, pending_extra_, timeout);
    }

    // Waits for a line equal to `line`, skipping others; what was read, for failure messages.
    bool expect_line(const std::string& line, std::string* seen = nullptr)
    {
        while (std::optional<std::string> next = read_line()) {
            if (seen) *seen += *next + "\n";
            if (*next == line) return true;
        }
        return false;
    }

private:
    static std::optional<std::string> next_line(int fd, std::string& pending, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd poll_fd{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&poll_fd, 1, int(left.count())) <= 0) return std::nullopt;
            char buffer[512];
            const ssize_t count = read(fd, buffer, sizeof buffer);
            if (count <= 0) return std::nullopt;
            pending.append(buffer, std::size_t(count));
        }
    }

    pid_t pid_ = -1;
    int input_ = -1, output_ = -1, extra_ = -1;
    std::string pending_, pending_extra_;
};
