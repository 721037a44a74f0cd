#pragma once
// The toolkit's per-window state, handed mutably beside the application's State to every hook and
// handler on the event-loop thread.

#include <chrono>
#include <memory>

#include <render/scene.h>
#include <runtime/channel.h>
#include <runtime/runtime.h>

namespace ui {

// The user event of the event loop: "draw a frame".
struct AppEvent {};

// Lets background tasks ask for a frame. Cheap to copy.
class RedrawTrigger {
public:
    explicit RedrawTrigger(platform::runtime::Sender<AppEvent> sender) : sender_(std::move(sender)) {}

    // Waits while 10 requests are pending, then adds one. Once the receiving side is gone it
    // returns at once and sends nothing.
    platform::runtime::Task<void> trigger() const;

private:
    platform::runtime::Sender<AppEvent> sender_;
};

// The core fields. Fields that depend on the application's State live in AppState<State>.
struct AppStateBase {
    std::unique_ptr<platform::runtime::Runtime> runtime;
    platform::render::Scene scene;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    platform::runtime::Sender<AppEvent> redraw_sender;
    double scale_factor = 1.0;
    bool resized = false;  // true during the first frame after the inner size changed

    RedrawTrigger redraw_trigger() const { return RedrawTrigger(redraw_sender); }

    // Starts a background task on the runtime. It runs on a worker thread and must not touch State or
    // AppState; it hands results over through shared slots and asks for a frame with a RedrawTrigger.
    void spawn(platform::runtime::Task<void> task) { runtime->spawn(std::move(task)); }
};

template <class State>
struct AppState : AppStateBase {};

}  // namespace ui
