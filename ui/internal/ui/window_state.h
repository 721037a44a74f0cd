#pragma once
// The toolkit's own per-window state: what the runner, the dispatch and the drawables keep between frames.
// Only the toolkit's sources, its tests and its benchmarks include this (target tw_ui_internal); application
// code reaches the window through AppStateBase.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <render/scene.h>
#include <shell/shell.h>
#include <text/font_context.h>
#include <text/layout.h>

#include "ui/app_state.h"

namespace ui::detail {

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

// What the pointer does, for the pointer capture.
struct PointerEvent {
    enum class Kind : std::uint8_t {
        Moved,     // before the hover and drag handlers see the move
        Pressed,   // after the press's target has taken it
        Released,  // before the press's handlers see the release
        Closing,   // the window closes: what the pointer began ends as a press outside it would end it
    };
    Kind kind = Kind::Moved;
    Point position;                 // logical pixels
    std::optional<ViewId> pressed;  // the view that took the current press, if any
    Time time;                      // of the event
};
// Sees every pointer event beside the gesture handlers while it is set (the edited text field's editor
// follows the pointer through it). `state` is the application's State, for the handlers it may call.
// Returns whether a frame must follow.
using PointerCapture = bool (*)(void* state, AppStateBase& context, const PointerEvent& event);

// How often the caches had to do the work they exist to avoid.
struct CacheCounts {
    std::uint64_t text_layouts_built = 0;
    std::uint64_t pictures_loaded = 0;
};

struct WindowState {
    std::unique_ptr<platform::runtime::Runtime> runtime;
    platform::render::Scene scene;  // physical pixels; draw through AppStateBase::draw_context()
    Time now = std::chrono::steady_clock::now();
    std::shared_ptr<RedrawChannel> redraw_channel;  // where RedrawTriggers send
    double scale_factor = 1.0;
    bool resized = false;         // true during the first frame after the inner size changed
    bool keep_animating = false;  // asked for during the frame (AppStateBase::keep_animating)
    // The application resized the window: the size may land after the frame it asked for, so its Resized
    // event asks for one more. A resize by the user draws on the system's own redraw.
    bool resize_asked = false;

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
    PointerCapture pointer_capture = nullptr;

    CacheCounts cache_counts;

    // Tasks, and the window they ask frames of.
    std::shared_ptr<ClosingTasks> closing_tasks;
    bool holding_tasks = false;
    std::vector<Task> held_tasks;
    platform::shell::Shell* shell = nullptr;
    platform::shell::Window* window = nullptr;
};

inline WindowState& window_state(AppStateBase& context) { return *context.window_; }

// Strictly inside: a point on an edge is outside.
inline bool inside(const layout::Area& a, Point p)
{
    return p.x > double(a.x) && p.y > double(a.y) && p.y < double(a.y) + double(a.height) &&
           p.x < double(a.x) + double(a.width);
}

inline layout::Area grown(const layout::Area& a, float by)
{
    return {a.x - by, a.y - by, a.width + 2 * by, a.height + 2 * by};
}

inline platform::text::Contexts text_contexts(WindowState& window)
{
    return {window.font_context, window.layout_context};
}

}  // namespace ui::detail
