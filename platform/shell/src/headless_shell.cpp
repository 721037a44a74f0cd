/*
 * Runs a Shell without a display: events come from a queue in memory, and presented frames are
 * kept for inspection instead of being shown. The shell, its window and its proxies share one
 * State through a shared_ptr, so each may outlive the others. run_iterations drives the handler:
 * resumed once, then queued items in order, then a redraw when the queue is empty. The mutex
 * guards only the queue and the alive flag; the rest of State belongs to the loop thread.
 */
#include "shell/headless_shell.h"

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace platform::shell {

struct HeadlessShell::State final : EventProxy::Target {
    struct UserEvent {};
    using Item = std::variant<Event, UserEvent>;

    // Shared with proxies on other threads.
    std::mutex mutex;
    std::condition_variable user_event_posted;
    std::deque<Item> queue;
    bool alive = true;

    // Loop thread only.
    bool resumed = false;
    bool exit_requested = false;
    bool redraw_pending = false;
    std::optional<std::chrono::steady_clock::time_point> redraw_deadline;
    // Not owned: the caller of create_window holds the window, and this pointer is cleared by
    // whichever of shell and window is destroyed first.
    HeadlessWindow* window = nullptr;
    double scale_factor = 1;
    std::optional<double> refresh_rate;
    std::string clipboard;
    bool clipboard_failing = false;
    std::optional<bool> reduced_motion;
    std::deque<render::Frame> frames;
    std::size_t frame_history = 16;
    // Counts accepted frames, including those frame_history has already dropped.
    std::size_t presented = 0;

    bool post() override
    {
        // Checking alive and queueing happen under one lock, so a post either lands before the
        // shell's destructor clears the flag or returns false.
        std::lock_guard lock(mutex);
        if (!alive) return false;
        queue.emplace_back(UserEvent{});
        user_event_posted.notify_all();
        return true;
    }

    // Signals nobody: only post() notifies the condition variable.
    void push(Item item)
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(item));
    }

    std::optional<Item> pop()
    {
        std::lock_guard lock(mutex);
        if (queue.empty()) return std::nullopt;
        // The item is moved out and the lock released before the caller handles it, so a handler
        // can push or post without deadlocking on the mutex.
        Item item = std::move(queue.front());
        queue.pop_front();
        return item;
    }
};

HeadlessShell::HeadlessShell() : state_(std::make_shared<State>()) {}

HeadlessShell::~HeadlessShell()
{
    std::lock_guard lock(state_->mutex);
    state_->alive = false;
    if (state_->window) state_->window = nullptr;  // a window outliving its shell must not reach back into it
}

Result<void> HeadlessShell::run(EventHandler& handler)
{
    // Unlike a real event loop this returns when nothing is left to do, not only after exit(). It
    // still sleeps until a pending redraw deadline.
    run_until_idle(handler);
    return {};
}

// Nothing here resets the flag, so later runs of the same shell deliver nothing.
void HeadlessShell::exit() { state_->exit_requested = true; }

EventProxy HeadlessShell::proxy() { return EventProxy(state_); }

Result<std::unique_ptr<Window>> HeadlessShell::create_window(const WindowAttributes& attributes)
{
    if (state_->window) return Error{"the shell already has a window"};
    std::unique_ptr<HeadlessWindow> window(new HeadlessWindow(state_, attributes));
    state_->window = window.get();
    return std::unique_ptr<Window>(std::move(window));
}

Result<std::string> HeadlessShell::clipboard_text()
{
    if (state_->clipboard_failing) return Error{"the clipboard is unavailable"};
    return state_->clipboard;
}

Result<void> HeadlessShell::set_clipboard_text(std::string_view text)
{
    if (state_->clipboard_failing) return Error{"the clipboard is unavailable"};
    state_->clipboard = std::string(text);
    return {};
}

void HeadlessShell::push_event(Event event) { state_->push(std::move(event)); }

// Takes physical pixels and ignores the window's minimum size. The event is queued even when there
// is no window.
void HeadlessShell::set_inner_size(PhysicalSize size)
{
    if (state_->window) state_->window->size_ = size;
    push_event(Resized{size});
}

void HeadlessShell::set_scale_factor(double scale_factor)
{
    // The window keeps its physical size; only the factor changes, and it applies to later
    // logical-to-physical conversions.
    state_->scale_factor = scale_factor;
    push_event(ScaleFactorChanged{scale_factor});
}

void HeadlessShell::set_refresh_rate(std::optional<double> hertz) { state_->refresh_rate = hertz; }

void HeadlessShell::set_clipboard_failing(bool failing) { state_->clipboard_failing = failing; }

void HeadlessShell::set_reduced_motion(std::optional<bool> reduced) { state_->reduced_motion = reduced; }

std::optional<bool> HeadlessShell::reduced_motion() const { return state_->reduced_motion; }

std::size_t HeadlessShell::run_until_idle(EventHandler& handler) { return run_iterations(handler, std::size_t(-1)); }

// Returns the number of handler calls made, at most count. For a fresh shell with a window, one
// queued event and a pending redraw, a count of 2 delivers resumed and the event; the redraw stays
// pending for the next call. A handler that requests a redraw on each redraw never goes idle, so
// it needs a finite count or exit().
std::size_t HeadlessShell::run_iterations(EventHandler& handler, std::size_t count)
{
    std::size_t delivered = 0;
    while (delivered < count && !state_->exit_requested) {
        if (!state_->resumed) {
            state_->resumed = true;
            handler.resumed(*this);
        } else if (auto item = state_->pop()) {
            if (auto* event = std::get_if<Event>(&*item))
                handler.window_event(*this, *event);
            else
                handler.user_event(*this);
        } else if (state_->window && (state_->redraw_pending || state_->redraw_deadline)) {
            if (!state_->redraw_pending) {
                // Like the real loop: events posted while waiting come first.
                std::unique_lock lock(state_->mutex);
                // True means an item arrived before the deadline: loop again to deliver it,
                // leaving the deadline set and the wait uncounted. False means the deadline passed
                // with an empty queue, so the redraw is due.
                if (state_->user_event_posted.wait_until(lock, *state_->redraw_deadline,
                                                         [&] { return !state_->queue.empty(); }))
                    continue;
            }
            // Both requests are cleared before the handler runs, merging them into one redraw
            // while keeping any new request the handler makes.
            state_->redraw_pending = false;
            state_->redraw_deadline.reset();
            handler.window_event(*this, RedrawRequested{});
        } else {
            break;
        }
        ++delivered;
    }
    return delivered;
}

bool HeadlessShell::wait_for_user_event(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(state_->mutex);
    return state_->user_event_posted.wait_for(lock, timeout, [&] {
        // Scans the whole queue because other events may sit ahead of the user event. Nothing is
        // removed; a later run still delivers it.
        for (const auto& item : state_->queue)
            if (std::holds_alternative<State::UserEvent>(item)) return true;
        return false;
    });
}

bool HeadlessShell::exit_requested() const { return state_->exit_requested; }

const HeadlessWindow* HeadlessShell::window() const { return state_->window; }

const std::deque<render::Frame>& HeadlessShell::frames() const { return state_->frames; }

std::size_t HeadlessShell::presented_count() const { return state_->presented; }

void HeadlessShell::set_frame_history(std::size_t count)
{
    // The new limit applies at once, dropping the oldest frames first; 0 empties the history.
    state_->frame_history = count;
    while (state_->frames.size() > count) state_->frames.pop_front();
}

void HeadlessShell::clear_frames() { state_->frames.clear(); }

// ---- HeadlessWindow -----------------------------------------------------------------------------------

HeadlessWindow::HeadlessWindow(std::shared_ptr<HeadlessShell::State> state, WindowAttributes attributes)
    : state_(std::move(state)), attributes_(std::move(attributes)), min_inner_size_(attributes_.min_inner_size),
      title_(attributes_.title), visible_(attributes_.visible)
{
    const double scale = state_->scale_factor;
    // Logical size to physical pixels, negatives becoming 0: a width of 100.5 at scale 1.5 is
    // 150.75, stored as 151.
    size_ = {std::uint32_t(std::lround(std::max(0.0, attributes_.inner_size.width) * scale)),
             std::uint32_t(std::lround(std::max(0.0, attributes_.inner_size.height) * scale))};
}

HeadlessWindow::~HeadlessWindow()
{
    auto& state = *state_;
    // False once the shell is gone, since its destructor cleared the pointer. Otherwise pending
    // redraws are dropped too, so a window created later does not inherit them.
    if (state.window == this) {
        state.window = nullptr;
        state.redraw_pending = false;
        state.redraw_deadline.reset();
    }
}

PhysicalSize HeadlessWindow::inner_size() const { return size_; }

double HeadlessWindow::scale_factor() const { return state_->scale_factor; }

void HeadlessWindow::set_visible(bool visible) { visible_ = visible; }

void HeadlessWindow::set_title(std::string_view title) { title_ = std::string(title); }

void HeadlessWindow::set_inner_size(LogicalSize size)
{
    // The minimum is logical, so it is applied before scaling: with a minimum of 200x100 at scale
    // 1.5, a request for 100x300 becomes 200x300, then 300x450 pixels.
    if (min_inner_size_) {
        size.width = std::max(size.width, min_inner_size_->width);
        size.height = std::max(size.height, min_inner_size_->height);
    }
    const double scale = state_->scale_factor;
    const PhysicalSize physical{std::uint32_t(std::lround(std::max(0.0, size.width) * scale)),
                                std::uint32_t(std::lround(std::max(0.0, size.height) * scale))};
    // A window whose shell is gone keeps its old size and queues nothing.
    if (state_->window != this) return;
    size_ = physical;
    state_->push(Event(Resized{physical}));
}

void HeadlessWindow::set_min_inner_size(std::optional<LogicalSize> size) { min_inner_size_ = size; }

void HeadlessWindow::request_redraw()
{
    ++redraw_requests_;
    state_->redraw_pending = true;
}

void HeadlessWindow::request_redraw_at(std::chrono::steady_clock::time_point deadline)
{
    ++redraw_requests_;
    auto& current = state_->redraw_deadline;
    // Only the earliest deadline is kept; a later one is absorbed by the redraw that comes first.
    if (!current || deadline < *current) current = deadline;
}

Result<void> HeadlessWindow::present(const render::Frame& frame)
{
    if (frame.pixels.size() != std::size_t(frame.width) * frame.height)
        return Error{"the frame's pixel count does not match its size"};
    auto& state = *state_;
    ++state.presented;
    // The frame is already counted, so a history of 0 still lets presented_count() advance without
    // storing pixels.
    if (state.frame_history == 0) return {};
    state.frames.push_back(frame);
    while (state.frames.size() > state.frame_history) state.frames.pop_front();
    return {};
}

std::optional<double> HeadlessWindow::refresh_rate() const { return state_->refresh_rate; }

}  // namespace platform::shell
