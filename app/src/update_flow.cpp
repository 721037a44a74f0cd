/*
 * Runs update checks as coroutines and shares their progress through a locked status slot. A click
 * or a timer tick marks the slot as checking and then starts the updater, whose callback stores
 * each status and triggers a redraw. The stored status also keeps clicks and ticks from starting a
 * second run while one is under way.
 */
#include "app/update_flow.h"

#include <exe/executable.h>
#include <spdlog/spdlog.h>

#include "app/update_text.h"

namespace app {

namespace runtime = platform::runtime;
using update::UpdateStatus;

namespace {

runtime::Task<void> report(UpdateSlot slot, ui::RedrawTrigger redraw, UpdateStatus status)
{
    // The window shortens an error to fit; the log keeps all of it.
    if (status.kind == UpdateStatus::Kind::Error)
        spdlog::debug("update status: {} ({})", update_status_text(status, false), status.message);
    else
        spdlog::debug("update status: {}", update_status_text(status, false));
    {
        // The guard's scope ends before the redraw is awaited, so the slot is not held meanwhile.
        auto held = co_await slot.lock();
        *held = std::move(status);
    }
    co_await redraw.trigger();
}

}  // namespace

runtime::Task<void> check_for_updates(UpdateRun run)
{
    const update::AutoUpdater updater =
        run.settings ? update::AutoUpdater(*run.settings) : update::AutoUpdater::create();
    update::StatusCallback callback = [slot = run.status, redraw = run.redraw](UpdateStatus status) {
        return report(slot, redraw, std::move(status));
    };
    co_await updater.check_and_install_updates_with_callback(std::move(callback));
}

runtime::Task<void> update_button_clicked(UpdateRun run)
{
    auto held = co_await run.status.lock();
    using Kind = UpdateStatus::Kind;
    // Tested and set under one lock, so two clicks cannot both start a run.
    switch (held->kind) {
    case Kind::Checking:
    case Kind::Downloading:
    case Kind::Installing:
        co_return;  // one run at a time
    case Kind::Installed: {
        // On success the process ends here, with the lock still held: nothing else may run.
        const platform::Error error = run.executable ? platform::exe::restart(*run.executable)
                                                     : platform::Error{"the executable's path is unknown"};
        spdlog::error("Failed to restart application: {}", error.message);
        co_return;
    }
    default:
        break;
    }
    *held = UpdateStatus::checking();
    {
        // Moving the guard into this scope frees the slot here; report takes the same lock during
        // the run.
        auto release = std::move(held);
    }
    co_await run.redraw.trigger();
    co_await check_for_updates(std::move(run));
}

runtime::Task<void> periodic_update_check(UpdateRun run, runtime::Clock::duration period)
{
    runtime::Interval interval(co_await asio::this_coro::executor, period);
    for (;;) {
        co_await interval.tick();
        // Awaited to its end before the next tick; each round passes a copy, because the callee
        // moves from its own.
        co_await update_button_clicked(run);
    }
}

}  // namespace app
