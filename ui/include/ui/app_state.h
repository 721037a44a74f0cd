#pragma once
// The context the toolkit hands mutably beside the application's State to every hook and handler on the
// event-loop thread.
//
// The asynchronous runtime is only declared here: its headers cost seconds per translation unit, and
// only code that writes tasks needs them (include <runtime/runtime.h> there).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <shell/shell.h>

#include "ui/draw_context.h"
#include "ui/editor.h"
#include "ui/gesture.h"
#include "ui/picture.h"
#include "ui/shape.h"
#include "ui/text.h"

namespace asio {
class any_io_executor;
template <typename T, typename Executor>
class awaitable;
}  // namespace asio

namespace platform::runtime {
class Runtime;
}

namespace ui {

// A background task (platform::runtime::Task<void>).
using Task = asio::awaitable<void, asio::any_io_executor>;

// The user event of the event loop: "draw a frame".
struct AppEvent {};

namespace detail {
struct RedrawChannel;
class ClosingTasks;
}  // namespace detail

// Lets background tasks ask for a frame. Cheap to copy.
class RedrawTrigger {
public:
    explicit RedrawTrigger(std::shared_ptr<detail::RedrawChannel> channel) : channel_(std::move(channel)) {}

    // Waits while 10 requests are pending, then adds one. Once the receiving side is gone it
    // returns at once and sends nothing.
    Task trigger() const;
    // The same from any thread, without waiting: false, with nothing sent, while 10 requests are pending
    // (a frame is coming anyway) or once the receiving side is gone.
    bool try_trigger() const;

private:
    std::shared_ptr<detail::RedrawChannel> channel_;
};

// The text field being edited. Dropping it ends editing.
struct EditState {
    ViewId id = 0;      // the field's gesture id (text_field_gesture_id)
    layout::Area area;  // of the field's content in the last frame
    Editor editor;
    // The editing view of an unwrapped field keeps the width its text had when editing started, and its text
    // scrolls in it: growing with the text, it would push everything around it out of the window.
    float width = 0;
};

class AppStateBase;

namespace detail {
// The toolkit's own part of the window's state; defined in its internal header <ui/window_state.h>.
struct WindowState;
inline WindowState& window_state(AppStateBase& context);
}  // namespace detail

// What every hook and handler gets beside the application's State: the calls that reach the window, the
// runtime and the clipboard, and the field being edited. The runner's own per-window state (scene, gesture
// registry, animation records, caches, pointer) is the toolkit's, out of the application's reach.
class AppStateBase {
public:
    AppStateBase();
    ~AppStateBase();
    AppStateBase(const AppStateBase&) = delete;
    AppStateBase& operator=(const AppStateBase&) = delete;

    // Asks for a frame once the current events are handled; never waits. Nothing before the window exists.
    void request_redraw();
    // The system clipboard as plain text ("" when empty).
    platform::Result<std::string> clipboard_text();
    platform::Result<void> set_clipboard_text(std::string_view text);

    // Forgets every view's animation, running or at rest, and asks for a frame: that frame shows each view at
    // its place and in its colours at once, as if it were the first. For a whole new state replacing the
    // one just shown (a saved state over the defaults), where gliding from the old one would be noise.
    void settle();
    // Drops the edited field's editor, leaving its TextState alone and reporting nothing to it.
    void end_editing();

    // The window's inner size in logical pixels (0 × 0 before the window exists).
    platform::shell::LogicalSize inner_size() const;
    // Resizes the window as a user would; the next frame lays out the new size with every view in its
    // place at once. The minimum in force still holds: lower it first to shrink below it.
    void set_inner_size(platform::shell::LogicalSize size);
    void set_min_inner_size(std::optional<platform::shell::LogicalSize> size);
    // Whether the desktop asks for reduced motion; absent: no preference, or not known on this system.
    std::optional<bool> reduced_motion() const;
    // The time of the frame being made (or of the last one, between frames).
    Time now() const;
    // Asks for the next frame at the animation pace, as a gliding view does: for motion the application
    // times itself.
    void keep_animating();

    RedrawTrigger redraw_trigger() const;
    // Starts a background task on the runtime. It runs on a worker thread and must not touch State or
    // AppState; it hands results over through shared slots and asks for a frame with a RedrawTrigger.
    // Tasks spawned while the first frame is made start once it is presented: on a machine with few
    // cores their start-up work (loading libraries, opening connections) would otherwise delay the window.
    void spawn(Task task);
    // As `spawn`, for work that must not be lost when the window closes (saving): closing waits for such
    // tasks, a bounded time, before the runtime stops.
    void spawn_finished_before_close(Task task);

    // The frame's scene in logical pixels, for draw nodes.
    DrawContext draw_context();
    // The keyboard's modifiers as the window last reported them (absent before its first report).
    const std::optional<platform::shell::Modifiers>& modifiers() const;

    std::optional<EditState> editing;  // at most one field is edited at a time
    // Set by a key handler that has acted on the key being dispatched; text fields then leave it alone.
    // Cleared before each key press is dispatched.
    bool key_taken = false;

private:
    friend detail::WindowState& detail::window_state(AppStateBase& context);
    std::unique_ptr<detail::WindowState> window_;
};

template <class State>
struct AppState : AppStateBase {
};

}  // namespace ui
