#pragma once
// The toolkit's per-window state, handed mutably beside the application's State to every hook and
// handler on the event-loop thread.
//
// The asynchronous runtime is only declared here: its headers cost seconds per translation unit, and
// only code that writes tasks needs them (include <runtime/runtime.h> there).

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <render/scene.h>
#include <shell/shell.h>
#include <text/font_context.h>
#include <text/layout.h>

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

using AnimationEntry = std::variant<AnimatedRect, AnimatedText, AnimatedCircle>;

// A layout stored for (content, width its lines are aligned in, width its lines break at).
struct TextLayoutEntry {
    std::string content;
    float width = 0;
    float break_width = 0;
    LayoutPtr layout;
};
// A view's stored layouts: the two latest drawn, and the latest measured for the layout engine, which
// is kept apart so that measuring never evicts what drawing needs.
struct TextLayouts {
    std::vector<TextLayoutEntry> drawn;
    std::optional<TextLayoutEntry> measured;
};

// The active left-button press: which view took it, where it began, where the pointer was last.
struct Press {
    ViewId id = 0;
    Point start;
    Point last;
};

// The text field being edited. Dropping it ends editing.
struct EditState {
    ViewId id = 0;      // the field's gesture id
    layout::Area area;  // of the field's content in the last frame
    Editor editor;
    std::any binding;  // the field's Binding<State, TextState>; the field's handlers hold their own copy
    // The editing view of an unwrapped field keeps the width its text had when editing started, and its text
    // scrolls in it: growing with the text, it would push everything around it out of the window.
    float width = 0;
};

// How often the caches had to do the work they exist to avoid.
struct CacheCounts {
    std::uint64_t text_layouts_built = 0;
    std::uint64_t pictures_loaded = 0;
};

class AppCore;

struct AppStateBase {
    AppStateBase();
    ~AppStateBase();
    AppStateBase(const AppStateBase&) = delete;
    AppStateBase& operator=(const AppStateBase&) = delete;

    std::unique_ptr<platform::runtime::Runtime> runtime;
    platform::render::Scene scene;  // physical pixels; draw through draw_context()
    Time now = std::chrono::steady_clock::now();
    std::shared_ptr<detail::RedrawChannel> redraw_channel;  // where RedrawTriggers send
    double scale_factor = 1.0;
    bool resized = false;  // true during the first frame after the inner size changed

    // Views and their animation.
    std::vector<GestureEntry> gestures;  // the last drawn frame's handlers, in draw order
    std::unordered_set<ViewId> appeared;
    AnimationBank animation_bank;
    std::unordered_map<ViewId, AnimationEntry> animations;

    // Text.
    platform::text::FontContext font_context;
    platform::text::LayoutContext layout_context;
    std::unordered_map<ViewId, TextLayouts> text_layouts;  // emptied when the scale changes

    // Pictures, by document text and by image key.
    std::unordered_map<std::string, CachedPicture> svg_cache;
    std::unordered_map<std::uint64_t, CachedPicture> image_cache;

    // Input.
    std::optional<Point> cursor_position;  // logical pixels; absent until the pointer first moves
    std::optional<Press> press;
    std::optional<platform::shell::Modifiers> modifiers;
    std::optional<EditState> editing;  // at most one field is edited at a time
    // Set by a key handler that has acted on the key being dispatched; text fields then leave it alone.
    // Cleared before each key press is dispatched.
    bool key_taken = false;

    CacheCounts cache_counts;

    // The scene in logical pixels.
    DrawContext draw_context() { return DrawContext(scene, scale_factor); }

    // ---- For handlers and hooks (event-loop thread) -------------------------------------------------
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
    void end_editing() { editing.reset(); }

    RedrawTrigger redraw_trigger() const { return RedrawTrigger(redraw_channel); }
    // Starts a background task on the runtime. It runs on a worker thread and must not touch State or
    // AppState; it hands results over through shared slots and asks for a frame with a RedrawTrigger.
    // Tasks spawned while the first frame is made start once it is presented: on a machine with few
    // cores their start-up work (loading libraries, opening connections) would otherwise delay the window.
    void spawn(Task task);
    // As `spawn`, for work that must not be lost when the window closes (saving): closing waits for such
    // tasks, a bounded time, before the runtime stops.
    void spawn_finished_before_close(Task task);

private:
    friend class AppCore;
    std::shared_ptr<detail::ClosingTasks> closing_tasks_;
    bool holding_tasks_ = false;
    std::vector<Task> held_tasks_;
    platform::shell::Shell* shell_ = nullptr;
    platform::shell::Window* window_ = nullptr;
};

template <class State>
struct AppState : AppStateBase {
};

}  // namespace ui
