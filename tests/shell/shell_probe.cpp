// Opens a real window through the SDL shell, presents a known frame on every redraw and prints one line
// per callback on stdout. Commands on stdin arrive as user events posted from a reader thread:
//   clip-set <text> | clip-get | redraw | redraw-after <milliseconds> | quit
// Usage: shell_probe [title] [logical width] [logical height]
#include <shell/sdl_shell.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

using namespace platform::shell;

namespace {

// Shows one window and reports what happens to it, so that a test can steer it from another
// process. main creates the shell, starts a thread that reads stdin, and runs the event loop with
// Probe as its handler. A command travels from that thread through the Commands queue, and a user
// event then makes the loop take it out. Output is flushed line by line, because stdout on a pipe
// is otherwise buffered and the test would wait for lines already written.
void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Quadrants red, green / blue, white, so a screenshot shows position, orientation and channel order.
platform::render::Frame quadrants(PhysicalSize size)
{
    platform::render::Frame frame{size.width, size.height, {}};
    frame.pixels.resize(std::size_t(size.width) * size.height);
    for (std::uint32_t y = 0; y < size.height; ++y)
        for (std::uint32_t x = 0; x < size.width; ++x) {
            // Integer division gives the extra row or column of an odd size to the bottom or right
            // half: at height 225, rows 0 to 111 are top and 112 to 224 bottom.
            const bool right = x >= size.width / 2, bottom = y >= size.height / 2;
            // Pixels are stored row by row as 0xAARRGGBB with full alpha, so 0xffff0000 is red.
            frame.pixels[std::size_t(y) * size.width + x] =
                bottom ? (right ? 0xffffffffu : 0xff0000ffu) : (right ? 0xff00ff00u : 0xffff0000u);
        }
    return frame;
}

// Shared by the stdin thread and the event loop, so both take the mutex to touch lines. It lives
// in main, which ends the process without returning once the detached thread runs, so the thread's
// reference stays valid.
struct Commands {
    std::mutex mutex;
    std::deque<std::string> lines;
};

// window_ is null until resumed has created it, and again after drop_window, hence the checks
// before it is used.
class Probe final : public EventHandler {
public:
    Probe(WindowAttributes attributes, Commands& commands) : attributes_(std::move(attributes)), commands_(commands) {}

    void resumed(Shell& shell) override
    {
        auto created = shell.create_window(attributes_);
        if (!created) {
            say("error " + created.error().message);
            shell.exit();
            return;
        }
        window_ = std::move(created.value());
        const PhysicalSize size = window_->inner_size();
        const auto rate = window_->refresh_rate();
        char line[160];
        // %g prints 2 as "2" and 1.5 as "1.5", the form the tests compare with. A missing refresh
        // rate is printed as 0.
        std::snprintf(line, sizeof line, "window %u %u scale %g vsync %d refresh %g", size.width, size.height,
                      window_->scale_factor(), int(window_->present_waits_for_vsync()), rate.value_or(0));
        say(line);
        window_->set_visible(true);
        // Asks for the first frame; without it no "presented" line would be certain to follow the
        // start.
        window_->request_redraw();
    }

    void window_event(Shell& shell, const Event& event) override
    {
        // Printed before the event is handled, so "redraw requested" precedes the "presented" line
        // it causes.
        say(describe(event));
        if (std::holds_alternative<CloseRequested>(event)) {
            shell.exit();
        } else if (std::holds_alternative<RedrawRequested>(event) && window_) {
            // Set by redraw-after and used up by the next redraw, whatever caused it; one that
            // comes too soon is reported as "early".
            if (deadline_) {
                say(std::chrono::steady_clock::now() >= *deadline_ ? "on time" : "early");
                deadline_.reset();
            }
            // Read again for each redraw, so the frame fits the window after a resize or a change
            // of scale.
            const PhysicalSize size = window_->inner_size();
            window_->pre_present_notify();
            if (auto presented = window_->present(quadrants(size)); !presented.ok())
                say("error " + presented.error().message);
            else
                say("presented " + std::to_string(size.width) + " " + std::to_string(size.height));
        }
    }

    void user_event(Shell& shell) override
    {
        std::string command;
        {
            // The lock covers only the queue, so the stdin thread can add commands while this one
            // is carried out.
            std::lock_guard lock(commands_.mutex);
            // One user event takes one command, and an event that finds the queue empty does
            // nothing.
            if (commands_.lines.empty()) return;
            command = std::move(commands_.lines.front());
            commands_.lines.pop_front();
        }
        say("user " + command);
        // The prefix has 9 characters, so the rest of the line, spaces included, becomes the
        // clipboard text.
        if (command.rfind("clip-set ", 0) == 0) {
            auto set = shell.set_clipboard_text(command.substr(9));
            say(set.ok() ? "clipboard set" : "error " + set.error().message);
        } else if (command == "clip-get") {
            auto text = shell.clipboard_text();
            say(text ? "clipboard " + text.value() : "error " + text.error().message);
        } else if (command == "redraw" && window_) {
            window_->request_redraw();
        } else if (command.rfind("redraw-after ", 0) == 0 && window_) {
            // The number starts after the 13 characters of the prefix: "redraw-after 150" sets the
            // deadline 150 ms from now.
            deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(command.c_str() + 13));
            window_->request_redraw_at(*deadline_);
        } else if (command == "quit") {
            shell.exit();
        }
    }

    // Lets main destroy the window while the shell still exists, although the handler itself lives
    // on.
    void drop_window() { window_.reset(); }

private:
    WindowAttributes attributes_;
    Commands& commands_;
    std::unique_ptr<Window> window_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace

int main(int argc, char** argv)
{
    WindowAttributes attributes;
    attributes.title = argc > 1 ? argv[1] : "shell-probe";
    attributes.inner_size = {argc > 2 ? std::atof(argv[2]) : 200, argc > 3 ? std::atof(argv[3]) : 150};
    attributes.resizable = true;
    // Created hidden and shown in resumed, after the window line has been printed.
    attributes.visible = false;
    attributes.icon = Icon::from_rgba(std::vector<std::uint8_t>(16 * 16 * 4, 0xff), 16, 16);

    auto shell = create_sdl_shell();
    if (!shell) {
        say("error " + shell.error().message);
        return 1;
    }
    Commands commands;
    Probe probe(attributes, commands);

    // Reads commands and wakes the loop through the proxy; it may outlive the shell, as proxies may.
    std::thread reader([proxy = shell.value()->proxy(), &commands] {
        std::string line;
        while (std::getline(std::cin, line)) {
            {
                std::lock_guard lock(commands.mutex);
                commands.lines.push_back(line);
            }
            // The command is queued before the event is sent, so the loop finds it when it wakes.
            // A failed send ends the thread.
            if (!proxy.send_user_event()) return;
        }
    });
    reader.detach();

    auto ran = shell.value()->run(probe);
    // The window goes first, then the shell, and "exited" is printed only after both are gone.
    probe.drop_window();
    shell.value().reset();
    say(ran.ok() ? "exited" : "error " + ran.error().message);
    // _Exit runs no destructors and need not flush stdio, so output has to be written out before
    // it.
    std::fflush(stdout);
    std::_Exit(ran.ok() ? 0 : 1);  // the detached reader may still block on stdin
}
