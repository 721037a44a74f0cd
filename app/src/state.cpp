#include "app/state.h"

namespace app {
namespace {

// What each kind of change does besides showing the colour.
struct ChangeRule {
    bool clamps = false;        // components brought into their ranges
    bool rewrites = true;       // the field texts and the colour text follow
    bool finished = false;      // due for saving, an undo step
    bool users = true;          // the user's colour now, once it differs
    bool always_users = false;  // the user's colour even when it is the same (a paste chose it)
};

ChangeRule rule(ColorChange change)
{
    switch (change) {
    case ColorChange::Dragging:
    case ColorChange::Previewing:
        return {};
    case ColorChange::Typing:
        return {.rewrites = false};
    case ColorChange::Stepping:
        return {.clamps = true};
    case ColorChange::Drag:
    case ColorChange::Pick:
    case ColorChange::Mode:
    case ColorChange::Undo:
        return {.finished = true};
    case ColorChange::Edit:
        return {.clamps = true, .finished = true};
    case ColorChange::Paste:
        return {.finished = true, .always_users = true};
    case ColorChange::Kept:
        return {.finished = true, .users = false};
    case ColorChange::Load:
        return {.users = false};
    }
    return {};
}

// Moves the settled colour onto `to` and makes the newest step of `from` the settled one.
std::optional<ColorValue> shift(ColorHistory& history, std::deque<ColorValue>& from, std::deque<ColorValue>& to)
{
    if (from.empty()) return std::nullopt;
    to.push_back(history.settled);
    if (to.size() > ColorHistory::capacity) to.pop_front();
    history.settled = from.back();
    from.pop_back();
    return history.settled;
}

}  // namespace

void State::change(ColorValue color, ColorChange change)
{
    const ChangeRule r = rule(change);
    if (r.clamps) color = clamped(color);
    if (r.always_users || (r.users && color != color_)) color_changed_by_user = true;
    color_ = color;
    if (r.rewrites) derive_texts();
    if (change == ColorChange::Load) history = ColorHistory{color_, {}, {}};
    if (!r.finished) return;
    save_due_ = true;
    if (color_ != history.settled) {
        history.undo.push_back(history.settled);
        if (history.undo.size() > ColorHistory::capacity) history.undo.pop_front();
        history.redo.clear();
        history.settled = color_;
    }
}

bool State::undo()
{
    const auto target = shift(history, history.undo, history.redo);
    if (target) change(*target, ColorChange::Undo);
    return target.has_value();
}

bool State::redo()
{
    const auto target = shift(history, history.redo, history.undo);
    if (target) change(*target, ColorChange::Undo);
    return target.has_value();
}

void State::flip_theme()
{
    dark_mode = !dark_mode;
    theme_changed_by_user = true;
    save_due_ = true;
}

void State::derive_texts()
{
    const auto texts = component_texts(color_);
    for (std::size_t i = 0; i < 3; ++i) component_fields[i].text = texts[i];
    text_ = color_text(color_);
}

}  // namespace app
