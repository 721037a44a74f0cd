#pragma once
// The update button's click flow and the periodic check, as tasks on the runtime.

#include <filesystem>
#include <memory>
#include <optional>

#include <runtime/async_mutex.h>
#include <runtime/runtime.h>
#include <ui/app_state.h>
#include <update/auto_update.h>

namespace app {

using UpdateSlot = platform::runtime::Slot<update::UpdateStatus>;

// What one run of the flow needs; cheap to copy.
struct UpdateRun {
    UpdateSlot status;
    ui::RedrawTrigger redraw;
    // The running executable as found at start-up (after an install the system names the deleted file).
    std::optional<std::filesystem::path> executable;
    // Null: the build's version server and settings. Tests point it at a local server.
    std::shared_ptr<const update::UpdaterSettings> settings;
};

// A click: restarts into an installed build, or starts a check. Does nothing while a run is checking,
// downloading or installing, so two runs never replace the executable at once.
platform::runtime::Task<void> update_button_clicked(UpdateRun run);

// Runs the updater, reporting every status into the slot and asking for a frame after each.
platform::runtime::Task<void> check_for_updates(UpdateRun run);

// At once, then every `period` (4 hours in the product), a run as if the button had been clicked.
platform::runtime::Task<void> periodic_update_check(UpdateRun run,
                                                    platform::runtime::Clock::duration period = std::chrono::hours(4));

}  // namespace app
