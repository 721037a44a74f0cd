#include "ui/app_state.h"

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
    explicit ClosingTaskCount(std::shared_ptr<detail::ClosingTasks> tasks) : tasks_(std::move(tasks)) { tasks_->add(); }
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

Task counted(Task task, [[maybe_unused]] ClosingTaskCount count) { co_await std::move(task); }

}  // namespace

Task RedrawTrigger::trigger() const
{
    if (!channel_) co_return;
    co_await channel_->sender.send(AppEvent{});
}

bool RedrawTrigger::try_trigger() const { return channel_ && channel_->sender.try_send(AppEvent{}); }

AppStateBase::AppStateBase() : closing_tasks_(std::make_shared<detail::ClosingTasks>())
{
    font_context.register_embedded_font();
}

AppStateBase::~AppStateBase() = default;

void AppStateBase::spawn(Task task)
{
    if (holding_tasks_)
        held_tasks_.push_back(std::move(task));
    else
        runtime->spawn(std::move(task));
}

void AppStateBase::spawn_finished_before_close(Task task)
{
    spawn(counted(std::move(task), ClosingTaskCount(closing_tasks_)));
}

void AppStateBase::request_redraw()
{
    if (window_) window_->request_redraw();
}

void AppStateBase::settle()
{
    animation_bank.records.clear();
    animations.clear();
    request_redraw();
}

platform::Result<std::string> AppStateBase::clipboard_text()
{
    if (!shell_) return platform::Error{"no window shell"};
    return shell_->clipboard_text();
}

platform::Result<void> AppStateBase::set_clipboard_text(std::string_view text)
{
    if (!shell_) return platform::Error{"no window shell"};
    return shell_->set_clipboard_text(text);
}

}  // namespace ui
