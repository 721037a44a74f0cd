#pragma once
// View identity, what gesture handlers receive, and the per-view area and visibility animation.

#include <cstdint>
#include <memory>
#include <source_location>
#include <string_view>
#include <unordered_map>
#include <variant>

#include <animation/animated.h>
#include <layout/constraints.h>

#include "ui/shape.h"
#include "ui/window_event.h"

namespace ui {

// FNV-1a over the bytes with a basis one digit short of the usual one, then a and b folded in whole.
constexpr std::uint64_t const_hash(std::string_view bytes, std::uint32_t a, std::uint32_t b)
{
    constexpr std::uint64_t prime = 1099511628211ull;
    std::uint64_t h = 1469598103934665603ull;
    for (char c : bytes) h = (h ^ std::uint64_t(static_cast<unsigned char>(c))) * prime;
    h = (h ^ std::uint64_t(a)) * prime;
    h = (h ^ std::uint64_t(b)) * prime;
    return h;
}

// The id of the view declared where this is called: a constant that depends only on the source location.
// Controls give each part `id ^ ui::id()` from the place that builds the part.
consteval ViewId id(std::source_location at = std::source_location::current())
{
    return const_hash(at.file_name(), at.line(), at.column());
}

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

enum class ClickPhase : std::uint8_t { Pressed = 0, Cancelled = 1, Released = 2 };

namespace interaction {
struct DragStart {
    Point relative;  // press point minus the area's origin
    Point absolute;
};
struct DragInfo {
    float distance = 0;  // from the press point to the current point
    Point start_relative, current_relative, start_absolute, current_absolute;
    Point delta;  // since the previous pointer event of the press
};
struct Drag : DragInfo {};
struct DragEnd : DragInfo {};
struct Click {
    Point position;
    layout::Area area;
    ClickPhase phase = ClickPhase::Pressed;
};
struct ClickOutside : Click {};
struct Hover {
    bool inside = false;
};
struct KeyPress {
    ui::Key key;
};
struct Scroll {
    float x = 0, y = 0;  // logical pixels
};
struct Appear {};
}  // namespace interaction

using Interaction = std::variant<interaction::DragStart, interaction::Drag, interaction::DragEnd, interaction::Click,
                                 interaction::ClickOutside, interaction::Hover, interaction::KeyPress,
                                 interaction::Scroll, interaction::Appear>;

// Which kinds a handler wants; `drag` covers DragStart, Drag and DragEnd.
struct InteractionType {
    bool click = false, click_outside = false, drag = false, hover = false, key = false, scroll = false, appear = false;
};

class AppStateBase;

// A shared callback (State, AppState, Interaction). The State type is erased here so that the
// registry and dispatch are plain compiled code; `make<State>` restores it in a thunk.
class HandlerCallback {
public:
    HandlerCallback() = default;

    template <class State, class AppStateT, class F>
    static HandlerCallback make(F function)
    {
        HandlerCallback callback;
        callback.function_ = std::make_shared<const F>(std::move(function));
        callback.thunk_ = [](const void* f, void* state, AppStateBase& context, const Interaction& interaction) {
            (*static_cast<const F*>(f))(*static_cast<State*>(state), static_cast<AppStateT&>(context), interaction);
        };
        return callback;
    }

    explicit operator bool() const { return thunk_ != nullptr; }
    void operator()(void* state, AppStateBase& context, const Interaction& interaction) const
    {
        thunk_(function_.get(), state, context, interaction);
    }

private:
    std::shared_ptr<const void> function_;
    void (*thunk_)(const void*, void*, AppStateBase&, const Interaction&) = nullptr;
};

struct GestureHandler {
    InteractionType interaction_type;
    HandlerCallback interaction_handler;  // empty: registered but never called
};

// One handler of a drawn view, with the area where the view was shown.
struct GestureEntry {
    ViewId id = 0;
    layout::Area area;
    GestureHandler handler;
};

struct ViewAnimation {
    animation::Animated<bool, Time> visible;
    animation::Animated<float, Time> x, y, width, height;
};

// Per-view area and visibility animation, by view id. Records stay for the program's life.
struct AnimationBank {
    std::unordered_map<ViewId, ViewAnimation> records;

    bool in_progress(Time now) const;
};

}  // namespace ui
