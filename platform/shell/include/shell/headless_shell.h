#pragma once
// A shell with no display, for tests: events are scripted, presented frames are kept, the clipboard lives
// in memory, size and scale factor are set by the test.
//
//     HeadlessShell shell;
//     shell.push_event(CursorMoved{{10, 20}});
//     shell.run_until_idle(app);           // resumed (first time), the move, then any requested redraw
//     EXPECT_EQ(shell.frames().back().at(0, 0), 0xff000000u);

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>

#include "shell/shell.h"

namespace platform::shell {

class HeadlessWindow;

class HeadlessShell final : public Shell {
public:
    HeadlessShell();
    ~HeadlessShell() override;
    HeadlessShell(const HeadlessShell&) = delete;
    HeadlessShell& operator=(const HeadlessShell&) = delete;

    // Shell. `run` is `run_until_idle`: it returns when nothing is left to deliver (or after `exit`).
    Result<void> run(EventHandler& handler) override;
    void exit() override;
    EventProxy proxy() override;
    Result<std::unique_ptr<Window>> create_window(const WindowAttributes& attributes) override;
    Result<std::string> clipboard_text() override;
    Result<void> set_clipboard_text(std::string_view text) override;

    // ---- Driving --------------------------------------------------------------------------------------
    // The first delivery of a shell is always `resumed`. Then queued events and user events in the order
    // they arrived; when none is waiting, one RedrawRequested if a redraw was requested (sleeping until
    // its deadline for `request_redraw_at`, as the real loop waits). Nothing is delivered after `exit`.

    void push_event(Event event);
    // Changes the window's inner size now (as a user resize would) and queues Resized.
    void set_inner_size(PhysicalSize size);
    // Changes the scale factor now and queues ScaleFactorChanged; a window created later starts with it.
    void set_scale_factor(double scale_factor);
    void set_refresh_rate(std::optional<double> hertz);
    // Makes clipboard reads and writes fail, to exercise callers' error paths.
    void set_clipboard_failing(bool failing);
    void set_reduced_motion(std::optional<bool> reduced);
    std::optional<bool> reduced_motion() const override;

    // Both return the number of callbacks delivered.
    std::size_t run_until_idle(EventHandler& handler);
    std::size_t run_iterations(EventHandler& handler, std::size_t count);
    // Blocks until a user event is waiting (posted from another thread) or the timeout passes.
    bool wait_for_user_event(std::chrono::milliseconds timeout);

    // ---- Observing ------------------------------------------------------------------------------------

    bool exit_requested() const;
    // The live window, or null when none exists.
    const HeadlessWindow* window() const;
    // Presented frames, oldest first; only the last `frame_history` are kept (default 16).
    const std::deque<render::Frame>& frames() const;
    std::size_t presented_count() const;
    void set_frame_history(std::size_t count);
    void clear_frames();

private:
    friend class HeadlessWindow;
    struct State;
    std::shared_ptr<State> state_;
};

class HeadlessWindow final : public Window {
public:
    PhysicalSize inner_size() const override;
    double scale_factor() const override;
    void set_visible(bool visible) override;
    void set_title(std::string_view title) override;
    // Takes the size at once and queues Resized, as set_inner_size of the shell does.
    void set_inner_size(LogicalSize size) override;
    void set_min_inner_size(std::optional<LogicalSize> size) override;
    void request_redraw() override;
    void request_redraw_at(std::chrono::steady_clock::time_point deadline) override;
    Result<void> present(const render::Frame& frame) override;
    bool present_waits_for_vsync() const override { return false; }
    std::optional<double> refresh_rate() const override;

    const WindowAttributes& attributes() const { return attributes_; }  // as created
    const std::string& title() const { return title_; }
    const std::optional<LogicalSize>& min_inner_size() const { return min_inner_size_; }
    bool visible() const { return visible_; }
    std::size_t redraw_requests() const { return redraw_requests_; }

    ~HeadlessWindow() override;

private:
    friend class HeadlessShell;
    HeadlessWindow(std::shared_ptr<HeadlessShell::State> state, WindowAttributes attributes);

    std::shared_ptr<HeadlessShell::State> state_;
    PhysicalSize size_;
    WindowAttributes attributes_;
    std::optional<LogicalSize> min_inner_size_;
    std::string title_;
    bool visible_ = false;
    std::size_t redraw_requests_ = 0;
};

}  // namespace platform::shell
