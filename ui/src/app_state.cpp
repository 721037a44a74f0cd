/*
 * Gives handlers and drawables their way into the window's state, a WindowState that AppStateBase
 * owns and AppCore also works on. Tasks go to the window's runtime, or wait in a list while the
 * first frame is made. A frame can be asked of the window directly, or from a task through a
 * RedrawTrigger, whose channel AppCore relays to the event loop. Before the shell and window are
 * set, their queries give empty values or errors and window requests do nothing.
 */
#include "ui/app_state.h"

#include "ui/window_state.h"

#include <runtime/channel.h>
#include <runtime/runtime.h>

#include "closing_tasks.h"
#include "redraw_channel.h"

namespace ui {

namespace {

// Holds one count of a closing task until it is destroyed: when the task has ended, or when the runtime
// drops its frame unstarted or suspended.
class ClosingTaskCount {
public:
    // Counts at construction, not when the task first runs, so a close that comes before the task
    // starts still waits for it.
    explicit ClosingTaskCount(std::shared_ptr<detail::ClosingTasks> tasks) : tasks_(std::move(tasks)) { tasks_->add(); }
    // The move leaves the source null, so one add() is matched by one remove() however often the
    // count moves on its way into the coroutine.
    ClosingTaskCount(ClosingTaskCount&& other) noexcept : tasks_(std::move(other.tasks_)) {}
    ClosingTaskCount(const ClosingTaskCount&) = delete;
    ClosingTaskCount& operator=(const ClosingTaskCount&) = delete;
    ClosingTaskCount& operator=(ClosingTaskCount&&) = delete;
    ~ClosingTaskCount()
    {
        if (tasks_) tasks_->remove();
    }

private:
    std::shared_ptr<detail::ClosingTasks> tasks_;
};

// Taken by value, the count lives in the coroutine's frame and goes with it; the body need not
// touch it.
Task counted(Task task, [[maybe_unused]] ClosingTaskCount count) { co_await std::move(task); }

}  // namespace

Task RedrawTrigger::trigger() const
{
    if (!channel_) co_return;
    co_await channel_->sender.send(AppEvent{});
}

bool RedrawTrigger::try_trigger() const { return channel_ && channel_->sender.try_send(AppEvent{}); }

AppStateBase::AppStateBase() : window_(std::make_unique<detail::WindowState>())
{
    window_->closing_tasks = std::make_shared<detail::ClosingTasks>();
    window_->font_context.register_embedded_font();
}

AppStateBase::~AppStateBase() = default;

void AppStateBase::spawn(Task task)
{
    // AppCore::frame() spawns the held tasks, in this order, at the end of the first frame.
    if (window_->holding_tasks)
        window_->held_tasks.push_back(std::move(task));
    else
        window_->runtime->spawn(std::move(task));
}

void AppStateBase::spawn_finished_before_close(Task task)
{
    spawn(counted(std::move(task), ClosingTaskCount(window_->closing_tasks)));
}

void AppStateBase::request_redraw()
{
    if (window_->window) window_->window->request_redraw();
}

void AppStateBase::settle()
{
    window_->animation_bank.records.clear();
    window_->animations.clear();
    request_redraw();
}

void AppStateBase::end_editing()
{
    editing.reset();
    window_->pointer_capture = nullptr;
}

platform::shell::LogicalSize AppStateBase::inner_size() const
{
    if (!window_->window) return {};
    const auto size = window_->window->inner_size();
    const double scale = window_->window->scale_factor();
    return {size.width / scale, size.height / scale};
}

void AppStateBase::set_inner_size(platform::shell::LogicalSize size)
{
    if (!window_->window) return;
    window_->window->set_inner_size(size);
    window_->resize_asked = true;
    window_->window->request_redraw();
}

void AppStateBase::set_min_inner_size(std::optional<platform::shell::LogicalSize> size)
{
    if (window_->window) window_->window->set_min_inner_size(size);
}

std::optional<bool> AppStateBase::reduced_motion() const
{
    return window_->shell ? window_->shell->reduced_motion() : std::nullopt;
}

// The instant the current frame began, so all that one frame draws agrees on the time; between
// frames it stays at the last frame's.
Time AppStateBase::now() const { return window_->now; }

// Holds for one check: animation_in_progress() clears it, so a view that still moves asks again in
// each frame.
void AppStateBase::keep_animating() { window_->keep_animating = true; }

RedrawTrigger AppStateBase::redraw_trigger() const { return RedrawTrigger(window_->redraw_channel); }

DrawContext AppStateBase::draw_context() { return DrawContext(window_->scene, window_->scale_factor); }

const std::optional<platform::shell::Modifiers>& AppStateBase::modifiers() const { return window_->modifiers; }

platform::Result<std::string> AppStateBase::clipboard_text()
{
    if (!window_->shell) return platform::Error{"no window shell"};
    return window_->shell->clipboard_text();
}

platform::Result<void> AppStateBase::set_clipboard_text(std::string_view text)
{
    if (!window_->shell) return platform::Error{"no window shell"};
    return window_->shell->set_clipboard_text(text);
}

}  // namespace ui
