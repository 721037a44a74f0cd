#include "ui/app_state.h"

#include <runtime/channel.h>
#include <runtime/runtime.h>

#include "redraw_channel.h"

namespace ui {

Task RedrawTrigger::trigger() const
{
    if (!channel_) co_return;
    co_await channel_->sender.send(AppEvent{});
}

bool RedrawTrigger::try_trigger() const { return channel_ && channel_->sender.try_send(AppEvent{}); }

AppStateBase::AppStateBase() { font_context.register_embedded_font(); }

AppStateBase::~AppStateBase() = default;

void AppStateBase::spawn(Task task)
{
    if (holding_tasks_)
        held_tasks_.push_back(std::move(task));
    else
        runtime->spawn(std::move(task));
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

std::optional<platform::Error> AppStateBase::set_clipboard_text(std::string_view text)
{
    if (!shell_) return platform::Error{"no window shell"};
    return shell_->set_clipboard_text(text);
}

}  // namespace ui
