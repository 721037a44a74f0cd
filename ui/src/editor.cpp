/*
 * Turns keys and pointer events into calls on a text engine that holds the text, the selection and
 * the layout. Keys go through handle_key(), which keeps the held modifiers and then splits named
 * keys from typed text. The pointer methods share the pointer's position, the click count and
 * origin_x, the text's horizontal offset in the field, which scroll_into_view() sets. A press
 * carries no position, so mouse_moved() must have recorded it first.
 */
#include "ui/editor.h"

#include <algorithm>
#include <limits>

#include <text/font_context.h>

namespace ui {

using platform::shell::Modifiers;
using platform::text::Contexts;
using platform::text::Mode;

std::optional<std::string> ShellClipboard::get()
{
    auto text = shell_.clipboard_text();
    if (!text) return std::nullopt;
    return std::move(text.value());
}

bool ShellClipboard::set(std::string_view text) { return shell_.set_clipboard_text(text).ok(); }

Editor Editor::create(std::string text, const EditorStyle& style)
{
    platform::text::Style engine_style;
    engine_style.family = style.font_family.value_or(std::string(platform::text::default_family));
    engine_style.size = style.font_size;
    engine_style.weight = style.font_weight;
    engine_style.line_height = style.line_height;
    engine_style.brush = style.text_fill;
    // Lets a word wider than the field break inside itself instead of running over the edge.
    engine_style.overflow_wrap = platform::text::OverflowWrap::Anywhere;
    platform::text::PlainEditor engine(std::move(engine_style), std::move(text));
    engine.set_alignment(style.alignment);
    engine.set_width(style.width);
    return Editor(std::move(engine));
}

void Editor::handle_key(const Key& key, Contexts contexts, std::optional<Modifiers> held, Clipboard& clipboard)
{
    // Stored because both handlers below read it from the member; an absent value counts as no
    // modifier held.
    modifiers = held;
    if (key.kind == Key::Kind::Named)
        handle_named_key(key.value, contexts);
    else
        handle_character(key.value, clipboard);
}

void Editor::handle_named_key(std::string_view name, Contexts contexts)
{
    const Modifiers held = modifiers.value_or(Modifiers{});
    // Shift turns each caret movement below into an extension of the selection.
    const Mode mode = held.shift ? Mode::Extend : Mode::Move;
    // Control wins over Alt when both are held.
    const bool control = held.control;
    const bool alt = !control && held.alt;
    // Saturates in the engine: the first or the last line.
    constexpr long all_lines = std::numeric_limits<long>::max();

    if (name == "Enter") {
        engine.insert_or_replace_selection("\n");
    } else if (name == "Space") {
        engine.insert_or_replace_selection(" ");
    } else if (name == "ArrowLeft") {
        if (control)
            engine.move_to_line_start(contexts, mode);
        else if (alt)
            engine.move_word_left(contexts, mode);
        else
            engine.move_left(contexts, mode);
    } else if (name == "ArrowRight") {
        if (control)
            engine.move_to_line_end(contexts, mode);
        else if (alt)
            engine.move_word_right(contexts, mode);
        else
            engine.move_right(contexts, mode);
    } else if (name == "ArrowUp" || name == "ArrowDown") {
        // Control multiplies this by the largest long; its negative also fits, so going up cannot
        // overflow.
        const long direction = name == "ArrowUp" ? -1 : 1;
        engine.move_lines(contexts, control ? direction * all_lines : direction, mode);
    } else if (name == "Home") {
        if (control)
            engine.move_lines(contexts, -all_lines, mode);
        else
            engine.move_to_line_start(contexts, mode);
    } else if (name == "End") {
        if (control)
            engine.move_lines(contexts, all_lines, mode);
        else
            engine.move_to_line_end(contexts, mode);
    } else if (name == "Backspace") {
        if (control) {
            engine.move_to_line_start(contexts, Mode::Extend);
            // Only what was extended over goes; at the line start there is nothing to delete.
            if (!engine.selection().collapsed()) engine.delete_backward(contexts);
        } else if (alt) {
            engine.delete_word_backward(contexts);
        } else {
            engine.delete_backward(contexts);
        }
    } else if (name == "Delete") {
        if (control)
            engine.delete_word_forward(contexts);
        else
            engine.delete_forward(contexts);
    }
    // Every other named key (Tab, PageUp, F5, ...) does nothing.
}

void Editor::handle_character(std::string_view text, Clipboard& clipboard)
{
    const Modifiers held = modifiers.value_or(Modifiers{});
    if (held.control && (text == "c" || text == "x")) {
        if (engine.selection().collapsed()) return;
        // A failed copy copies nothing, so a failed cut must not delete either.
        const bool copied = clipboard.set(engine.selected_text());
        // Replacing the selection with empty text deletes it.
        if (text == "x" && copied) engine.insert_or_replace_selection({});
    } else if (held.control && text == "v") {
        // An unreadable clipboard pastes nothing, which still replaces the selection.
        engine.insert_or_replace_selection(clipboard.get().value_or(std::string()));
    } else if (held.control && (text == "a" || text == "A")) {
        if (held.shift)
            engine.collapse_selection();
        else
            engine.select_all();
    } else {
        engine.insert_or_replace_selection(text);
    }
}

void Editor::mouse_pressed(Contexts contexts, Clock::time_point now)
{
    // Timed from the previous click, not the first of the series. Quick clicks count 1, 2, 3, 0,
    // 1: the second selects a word, the third a line, the fourth and fifth place the caret, and
    // the sixth selects a word again.
    if (last_click && now - *last_click < multi_click_interval)
        click_count = std::uint8_t((click_count + 1) % 4);
    else
        click_count = 1;
    last_click = now;
    pointer_held = true;

    // From the field's coordinates to the text's: with the text shifted by -30, a pointer at 50 is
    // at 80 in the text.
    const float x = pointer.x - origin_x;
    switch (click_count) {
    case 2:
        engine.select_word_at_point(contexts, x, pointer.y);
        break;
    case 3:
        engine.select_line_at_point(contexts, x, pointer.y);
        break;
    default:
        engine.move_to_point(contexts, x, pointer.y);
        break;
    }
}

void Editor::mouse_moved(float x, float y, Contexts contexts)
{
    const PointerPosition previous = pointer;
    pointer = {x, y};
    // A move that reports the same position is ignored, so the word or line a press has just
    // selected stays as it is.
    if (pointer_held && pointer != previous) engine.extend_selection_to_point(contexts, x - origin_x, y);
}

void Editor::scroll_into_view(float width, float caret_width, Contexts contexts)
{
    using platform::text::Alignment;
    const auto& layout = engine.layout(contexts);
    // The larger of the two widths decides whether the text fits, while the alignment below uses
    // the layout's width alone.
    const float extent = std::max(layout.width(), layout.full_width());
    float origin = origin_x;
    if (extent <= width) {
        const Alignment a = engine.alignment();
        const float share = a == Alignment::Middle ? 0.5f : a == Alignment::End || a == Alignment::Right ? 1.0f : 0.0f;
        // Text that fits is placed by its alignment, whatever the earlier offset: a width of 120
        // in a field of 200 starts at 40 when centred, at 80 when aligned to the end.
        origin = (width - layout.width()) * share;
    } else {
        // Keeps the earlier offset as far as it leaves no gap at either side: an extent of 300 in
        // a width of 200 allows -100 to 0.
        origin = std::clamp(origin, width - extent, 0.0f);
    }
    // The caret's centre stays inside the view; half of it may stand over the edge, as at the text's ends.
    const float caret = engine.cursor_geometry(contexts, caret_width).x + caret_width / 2;
    // Applied last, so the caret's visibility wins over the placement above. With the caret at 250
    // in a width of 200, an origin of 0 becomes -50. The max() keeps the upper bound from falling
    // below the lower one, which std::clamp requires, even for a negative width.
    origin = std::clamp(origin, -caret, std::max(-caret, width - caret));
    origin_x = origin;
}

}  // namespace ui
