#include "app/eyedropper.h"

#include <screen_pick/waker.h>
#include <spdlog/spdlog.h>

#include "app/actions.h"
#include "app/controls.h"

namespace app {

namespace screen_pick = platform::screen_pick;

struct PickSession {
    PickSession(std::unique_ptr<screen_pick::ScreenPicker> picker, ui::RedrawTrigger redraw, ColorValue before)
        : picker(std::move(picker)), waker([redraw] { redraw.try_trigger(); }), before(before)
    {
    }

    std::unique_ptr<screen_pick::ScreenPicker> picker;
    screen_pick::Waker waker;
    ColorValue before;  // restored when the pick is cancelled or fails
    std::optional<screen_pick::Magnifier> magnifier;
};

namespace {

// The screen's colour as the current mode writes it; the screen has no alpha.
ColorValue in_current_mode(const State& state, screen_pick::Color picked)
{
    return in_mode(ColorValue::rgb(picked.r, picked.g, picked.b, 1), state.mode());
}

}  // namespace

bool picking(const State& state) { return state.pick != nullptr; }

const screen_pick::Magnifier* pick_magnifier(const State& state)
{
    return state.pick && state.pick->magnifier ? &*state.pick->magnifier : nullptr;
}

void start_pick(State& state, Context& context)
{
    if (state.pick) return;
    auto opened = screen_pick::ScreenPicker::open();
    if (!opened) {
        show_error(state, context, opened.error().message);
        return;
    }
    auto session = std::make_shared<PickSession>(std::move(opened.value()), context.redraw_trigger(), state.color());
    if (auto started = session->picker->start(); !started.ok()) {
        show_error(state, context, started.error().message);
        return;
    }
    spdlog::debug("screen pick started");
    state.pick = std::move(session);
    poll_pick(state, context);  // the first Moved, where the pointer already is
}

void poll_pick(State& state, Context& context)
{
    const std::shared_ptr<PickSession> session = state.pick;  // alive until this returns, even once ended
    if (!session) return;
    if (apply_pick_events(state, context, session->picker->poll()))
        session->waker.arm(session->picker->fd(), session->picker->timeout());
}

void cancel_pick(State& state, Context& context)
{
    if (!state.pick) return;
    state.pick->picker->stop();
    apply_pick_events(state, context, {screen_pick::Cancelled{}});
}

bool apply_pick_events(State& state, Context& context, std::vector<screen_pick::Event> events)
{
    if (!state.pick) return false;
    for (auto& event : events) {
        if (auto* moved = std::get_if<screen_pick::Moved>(&event)) {
            state.change(in_current_mode(state, moved->color), ColorChange::Previewing);
            state.pick->magnifier = std::move(moved->magnifier);
            continue;
        }
        const ColorValue before = state.pick->before;
        state.pick.reset();                        // the session is over: the picker has released the screen
        state.controls.set(control_id::pick, {});  // the pointer left it unseen while the screen was held
        context.request_redraw();
        if (auto* picked = std::get_if<screen_pick::Picked>(&event)) {
            state.change(in_current_mode(state, picked->color), ColorChange::Pick);
        } else {
            state.change(before, ColorChange::Previewing);
            if (auto* failed = std::get_if<screen_pick::Failed>(&event))
                show_error(state, context, failed->error.message);
        }
        return false;
    }
    if (!events.empty()) context.request_redraw();  // none: a frame of its own, which must not ask for another
    return true;
}

}  // namespace app
