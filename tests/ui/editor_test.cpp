#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <shell/headless_shell.h>
#include <text/font_context.h>
#include <ui/editor.h>

#include "key_script.h"

using namespace std::chrono_literals;
using platform::shell::Modifiers;
using platform::text::Alignment;
using platform::text::Contexts;
using ui::Editor;
using ui::Key;

using namespace ui_test;

namespace {

class EditorTest : public ::testing::Test {
protected:
    EditorTest() { fonts.register_embedded_font(); }

    Editor make(std::string_view marked_text, std::optional<float> width = {})
    {
        Marked m = parse_marked(marked_text);
        ui::EditorStyle style;
        style.width = width;
        Editor editor = Editor::create(m.text, style);
        editor.engine.set_selection(contexts, m.anchor, m.focus);
        return editor;
    }

    std::string clipboard_text()
    {
        auto text = shell.clipboard_text();
        return text ? text.value() : "<unreadable>";
    }

    platform::text::FontContext fonts;
    platform::text::LayoutContext layouts;
    Contexts contexts{fonts, layouts};
    platform::shell::HeadlessShell shell;
    ui::ShellClipboard clipboard{shell};
};

TEST_F(EditorTest, key_table)
{
    struct Case {
        const char* before;
        std::vector<const char*> keys;
        const char* after;
        const char* clipboard_before = "old";
        const char* clipboard_after = "old";
        bool clipboard_fails = false;
    };
    const char* four_lines = "abc\nabc\nab|c\nabc";
    const Case cases[] = {
        // Enter and Space (named, or the space character) insert the same with any modifier, replacing a selection.
        {"ab|c", {"Enter", "A-Enter", "C-Enter"}, "ab\n\n\n|c"},
        {"a^bc|", {"Enter"}, "a\n|"},
        {"a|b", {"Space", "A-Space", "C-Space", "S-Space", " ", "C- "}, "a      |b"},
        // ArrowLeft: grapheme, word (Alt), line start (Control); Shift extends; Control beats Alt.
        {"ab" E_ACUTE "|", {"ArrowLeft"}, "ab|" E_ACUTE},
        {"a" E_COMBINING THUMBS_MEDIUM "|", {"ArrowLeft", "ArrowLeft"}, "a|" E_COMBINING THUMBS_MEDIUM},
        {"abc|", {"S-ArrowLeft", "S-ArrowLeft"}, "a|bc^"},
        {"a^bc|", {"ArrowLeft"}, "a|bc"},
        {"hello wor|ld", {"A-ArrowLeft"}, "hello |world"},
        {"hello wor|ld", {"A-S-ArrowLeft"}, "hello |wor^ld"},
        {"ab\ncd|e", {"C-ArrowLeft"}, "ab\n|cde"},
        {"ab\ncd|e", {"C-S-ArrowLeft"}, "ab\n|cd^e"},
        {"one two| three", {"C-A-ArrowLeft"}, "|one two three"},
        // ArrowRight mirrors it.
        {"|" FLAG_FR "x", {"ArrowRight"}, FLAG_FR "|x"},
        {"|" E_COMBINING "x", {"S-ArrowRight"}, "^" E_COMBINING "|x"},
        {"^ab|c", {"ArrowRight"}, "ab|c"},
        {"|hello world", {"A-ArrowRight"}, "hello| world"},
        {"|hello world", {"A-S-ArrowRight", "A-S-ArrowRight"}, "^hello world|"},
        {"a|bc\nde", {"C-ArrowRight"}, "abc|\nde"},
        {"a|bc\nde", {"C-S-ArrowRight"}, "a^bc|\nde"},
        {"|one two\nx", {"C-A-ArrowRight"}, "one two|\nx"},
        // ArrowUp / ArrowDown: one line (also with Alt), or to the first / last line with Control.
        {four_lines, {"ArrowUp"}, "abc\nab|c\nabc\nabc"},
        {four_lines, {"A-ArrowUp"}, "abc\nab|c\nabc\nabc"},
        {four_lines, {"S-ArrowUp"}, "abc\nab|c\nab^c\nabc"},
        {four_lines, {"C-ArrowUp"}, "ab|c\nabc\nabc\nabc"},
        {four_lines, {"C-S-ArrowUp"}, "ab|c\nabc\nab^c\nabc"},
        {"abc\nab|c\nabc\nabc", {"ArrowDown"}, four_lines},
        {"abc\nab|c\nabc\nabc", {"A-ArrowDown"}, four_lines},
        {"abc\nab|c\nabc\nabc", {"S-ArrowDown"}, "abc\nab^c\nab|c\nabc"},
        {"abc\nab|c\nabc\nabc", {"C-ArrowDown"}, "abc\nabc\nabc\nab|c"},
        {"abc\nab|c\nabc\nabc", {"C-S-ArrowDown"}, "abc\nab^c\nabc\nab|c"},
        // Home / End: line start and end (also with Alt); with Control as Control+ArrowUp / ArrowDown.
        {"abc\na|bc", {"Home"}, "abc\n|abc"},
        {"abc\na|bc", {"A-Home"}, "abc\n|abc"},
        {"abc\na|bc", {"S-Home"}, "abc\n|a^bc"},
        {"abc\na|bc", {"C-Home"}, "a|bc\nabc"},
        {"abc\na|bc", {"C-S-Home"}, "a|bc\na^bc"},
        {"a|bc\nabc", {"End"}, "abc|\nabc"},
        {"a|bc\nabc", {"A-End"}, "abc|\nabc"},
        {"a|bc\nabc", {"S-End"}, "a^bc|\nabc"},
        {"a|bc\nabc", {"C-End"}, "abc\na|bc"},
        {"a|bc\nabc", {"C-S-End"}, "a^bc\na|bc"},
        // Backspace: selection or grapheme; word with Alt; to the line start with Control.
        {"ab" E_ACUTE "|", {"Backspace"}, "ab|"},
        {"a" THUMBS_MEDIUM "|", {"Backspace"}, "a|"},
        {"a" FLAG_FR FLAG_DE "|", {"Backspace"}, "a" FLAG_FR "|"},
        {"a^bc|d", {"Backspace"}, "a|d"},
        {"hello world|", {"A-Backspace"}, "hello |"},
        {"a^bc|d", {"A-Backspace"}, "a|d"},
        {"ab\ncd|e", {"C-Backspace"}, "ab\n|e"},
        {"ab\ncd|e", {"C-A-Backspace"}, "ab\n|e"},
        {"ab\n|cd", {"C-Backspace"}, "ab\n|cd"},
        {"ab\nc|de^f", {"C-Backspace"}, "ab\n|f"},
        // Delete: selection or grapheme (also with Alt); word with Control.
        {"|" E_COMBINING "x", {"Delete"}, "|x"},
        {"|" FLAG_FR FLAG_DE, {"Delete"}, "|" FLAG_DE},
        {"|ab", {"A-Delete"}, "|b"},
        {"a^bc|d", {"Delete"}, "a|d"},
        {"|hello world", {"C-Delete"}, "| world"},
        // Every other named key does nothing, whatever the modifiers.
        {"a^b|c", {"Tab", "PageUp", "PageDown", "Escape", "F5", "Insert", "C-Tab", "S-Shift"}, "a^b|c"},
        // Character keys replace the selection with their text, whatever the modifiers but Control+C/X/V/A.
        {"a|", {"b", E_ACUTE, E_COMBINING, THUMBS_MEDIUM, FLAG_FR}, "ab" E_ACUTE E_COMBINING THUMBS_MEDIUM FLAG_FR "|"},
        {"a^bc|d", {"x"}, "ax|d"},
        {"a|", {"C-b", "A-z", "C-A-q", "S-B", "c", "x", "v", "A-v", "S-A"}, "abzqBcxvvA|"},
        {"a|", {"C-cc"}, "acc|"},
        // Control+A selects all; with Shift it collapses the selection to its focus.
        {"ab|c", {"C-a"}, "^abc|"},
        {E_ACUTE "|" THUMBS_MEDIUM, {"C-A"}, "^" E_ACUTE THUMBS_MEDIUM "|"},
        {"a|bc^", {"C-S-A"}, "a|bc"},
        {"a|bc^", {"C-S-a"}, "a|bc"},
        // Copy, cut and paste through the clipboard.
        {"a^bc|d", {"C-c"}, "a^bc|d", "old", "bc"},
        {"^" E_ACUTE THUMBS_MEDIUM "|x", {"C-c"}, "^" E_ACUTE THUMBS_MEDIUM "|x", "old", E_ACUTE THUMBS_MEDIUM},
        {"ab|c", {"C-c"}, "ab|c"},
        {"a^bc|d", {"C-x"}, "a|d", "old", "bc"},
        {"a|b" FLAG_FR "^", {"C-x"}, "a|", "old", "b" FLAG_FR},
        {"ab|c", {"C-x"}, "ab|c"},
        {"a^bc|d", {"C-v"}, "a" FLAG_DE "|d", FLAG_DE, FLAG_DE},
        {"ab|", {"C-v", "C-v"}, "abxyxy|", "xy", "xy"},
        {"a^bc|d", {"C-v"}, "a|d", "", ""},
        {"a^bc|d", {"C-x", "ArrowLeft", "C-v"}, "bc|ad", "old", "bc"},
        // A failing clipboard: nothing is copied, so nothing is cut; a paste reads as empty.
        {"a^bc|d", {"C-c"}, "a^bc|d", "old", "old", true},
        {"a^bc|d", {"C-x"}, "a^bc|d", "old", "old", true},
        {"a^bc|d", {"C-v"}, "a|d", "old", "old", true},
        {"ab|c", {"C-v"}, "ab|c", "old", "old", true},
    };
    for (const Case& c : cases) {
        std::string trace = std::string(c.before) + " +";
        for (const char* key : c.keys) trace += std::string(" ") + key;
        SCOPED_TRACE(trace);
        ASSERT_TRUE(shell.set_clipboard_text(c.clipboard_before).ok());
        shell.set_clipboard_failing(c.clipboard_fails);
        Editor editor = make(c.before);
        for (const char* key : c.keys) {
            Press press = parse_press(key);
            editor.handle_key(press.key, contexts, press.modifiers, clipboard);
        }
        shell.set_clipboard_failing(false);
        EXPECT_EQ(marked(editor), c.after);
        EXPECT_EQ(clipboard_text(), c.clipboard_after);
    }
}

TEST_F(EditorTest, keys_keep_their_modifiers_and_absent_state_counts_as_released)
{
    Editor editor = make("a^bc|");
    Modifiers control;
    control.control = true;
    editor.handle_key(Key{Key::Kind::Character, "z"}, contexts, control, clipboard);
    EXPECT_EQ(editor.modifiers, control);
    EXPECT_EQ(marked(editor), "az|");

    editor.handle_key(Key{Key::Kind::Character, "a"}, contexts, std::nullopt, clipboard);
    EXPECT_EQ(editor.modifiers, std::nullopt);
    EXPECT_EQ(marked(editor), "aza|");
    editor.handle_key(Key{Key::Kind::Named, "ArrowLeft"}, contexts, std::nullopt, clipboard);
    EXPECT_EQ(marked(editor), "az|a");
}

TEST_F(EditorTest, quick_presses_cycle_caret_word_line)
{
    // The pointer rests inside "world" on the first line.
    Editor editor = make("hello world\nnext line|");
    const auto& layout = editor.engine.layout(contexts);
    const float x = layout.x_at(0, 8) - (layout.x_at(0, 8) - layout.x_at(0, 7)) / 4;
    const float y = layout.lines()[0].metrics.top + 1;
    editor.mouse_moved(x, y, contexts);

    struct Step {
        std::chrono::milliseconds at;
        int count;
        const char* selection;
    };
    const char* caret = "hello wo|rld\nnext line";
    const char* word = "hello ^world|\nnext line";
    const char* line = "^hello world|\nnext line";
    const std::vector<std::vector<Step>> sequences = {
        // Presses 0.1 s apart: caret, word, line, then caret twice and a word again.
        {{0ms, 1, caret}, {100ms, 2, word}, {200ms, 3, line}, {300ms, 0, caret}, {400ms, 1, caret}, {500ms, 2, word}},
        // A slow second press starts over; 0.25 s is already too slow.
        {{0ms, 1, caret}, {300ms, 1, caret}},
        {{0ms, 1, caret}, {250ms, 1, caret}, {499ms, 2, word}},
        {{0ms, 1, caret}, {100ms, 2, word}, {400ms, 1, caret}, {600ms, 2, word}},
    };
    const auto start = Editor::Clock::now();
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        SCOPED_TRACE(i);
        // Each sequence starts well after the last press of the previous one.
        const auto base = start + std::chrono::seconds(10 * i);
        for (const Step& step : sequences[i]) {
            SCOPED_TRACE(step.at.count());
            editor.mouse_pressed(contexts, base + step.at);
            editor.pointer_held = false;  // released between presses
            EXPECT_EQ(editor.click_count, step.count);
            EXPECT_EQ(editor.last_click, base + step.at);
            EXPECT_EQ(marked(editor), step.selection);
        }
    }
}

TEST_F(EditorTest, drag_extends_selection_only_while_held)
{
    Editor editor = make("hello world|");
    const auto& layout = editor.engine.layout(contexts);
    const float y = layout.lines()[0].metrics.top + 1;
    const float at_h = layout.x_at(0, 0), at_w = layout.x_at(0, 6), at_r = layout.x_at(0, 8);

    // Not held: the pointer is recorded and the selection stays.
    editor.mouse_moved(at_w, y, contexts);
    EXPECT_EQ(editor.pointer, (ui::PointerPosition{at_w, y}));
    EXPECT_EQ(marked(editor), "hello world|");

    const auto now = Editor::Clock::now();
    editor.mouse_moved(at_h, y, contexts);
    editor.mouse_pressed(contexts, now);
    EXPECT_TRUE(editor.pointer_held);
    editor.mouse_moved(at_w, y, contexts);
    EXPECT_EQ(marked(editor), "^hello |world");
    editor.mouse_moved(at_r, y, contexts);
    EXPECT_EQ(marked(editor), "^hello wo|rld");

    // Released: moving on changes nothing.
    editor.pointer_held = false;
    editor.mouse_moved(at_h, y, contexts);
    EXPECT_EQ(marked(editor), "^hello wo|rld");

    // A move that does not change the position keeps a double click's word, even while held.
    editor.mouse_moved(at_r, y, contexts);
    editor.mouse_pressed(contexts, now + 1s);
    editor.mouse_pressed(contexts, now + 1s + 100ms);
    ASSERT_EQ(marked(editor), "hello ^world|");
    editor.mouse_moved(at_r, y, contexts);
    EXPECT_EQ(marked(editor), "hello ^world|");
}

TEST_F(EditorTest, created_for_a_field)
{
    ui::EditorStyle style;
    style.font_size = 20;
    style.font_weight = 700;
    style.line_height = 2;
    style.text_fill = {0.2f, 0.4f, 0.6f, 1};
    style.alignment = Alignment::Middle;
    style.width = 60;
    Editor editor = Editor::create("abcdefghijklmnopqrstuvwxyz", style);

    const auto& engine_style = editor.engine.style();
    EXPECT_EQ(engine_style.family, "Rubik");
    EXPECT_EQ(engine_style.brush, style.text_fill);
    EXPECT_EQ(engine_style.weight, 700);
    EXPECT_EQ(editor.text(), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(editor.engine.selection().focus, editor.text().size());

    // The one long word breaks anywhere to fit, and the lines are centred at twice the font size.
    const auto& layout = editor.engine.layout(contexts);
    ASSERT_GT(layout.lines().size(), 2u);
    for (const auto& line : layout.lines()) {
        EXPECT_LE(line.metrics.advance, 60);
        EXPECT_FLOAT_EQ(line.metrics.line_height, 40);
    }
    const auto& last = layout.lines().back().metrics;
    EXPECT_NEAR(last.offset, (60 - last.advance) / 2, 0.01);

    // Without a width the text stays on one line.
    style.width.reset();
    style.font_family = "Other";
    Editor unwrapped = Editor::create("abcdefghijklmnopqrstuvwxyz", style);
    EXPECT_EQ(unwrapped.engine.style().family, "Other");
    EXPECT_EQ(unwrapped.engine.layout(contexts).lines().size(), 1u);
}

}  // namespace
