#pragma once
// Editing scripts for tests: text with its selection marked, and key presses written as "C-S-ArrowLeft".

#include <optional>
#include <string>
#include <string_view>

#include <shell/shell.h>
#include <ui/editor.h>

namespace ui_test {

using platform::shell::Modifiers;
using ui::Editor;
using ui::Key;

#define E_ACUTE "\xC3\xA9"                                // é
#define E_COMBINING "e\xCC\x81"                           // e + combining acute
#define THUMBS_MEDIUM "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"  // thumbs up + skin tone
#define FLAG_FR "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"
#define FLAG_DE "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"

// Text with its selection marked: '|' is the focus (the caret), '^' the anchor when it differs.
struct Marked {
    std::string text;
    std::size_t anchor = 0, focus = 0;
};

inline Marked parse_marked(std::string_view marked)
{
    Marked out;
    std::optional<std::size_t> anchor;
    for (char c : marked) {
        if (c == '|')
            out.focus = out.text.size();
        else if (c == '^')
            anchor = out.text.size();
        else
            out.text += c;
    }
    out.anchor = anchor.value_or(out.focus);
    return out;
}

inline std::string marked(const Editor& editor)
{
    const auto& selection = editor.engine.selection();
    std::string out = editor.text();
    // Insert the later marker first so the earlier offset stays valid.
    if (selection.anchor > selection.focus) out.insert(selection.anchor, "^");
    out.insert(selection.focus, "|");
    if (selection.anchor < selection.focus) out.insert(selection.anchor, "^");
    return out;
}

// "C-S-ArrowLeft": Control, Alt and Shift prefixes; a remainder of several ASCII letters and digits that
// starts with a capital is a named key, anything else is the text of a character key.
struct Press {
    Key key;
    Modifiers modifiers;
};

inline Press parse_press(std::string_view written)
{
    Press press;
    while (written.size() > 2 && written[1] == '-') {
        if (written[0] == 'C')
            press.modifiers.control = true;
        else if (written[0] == 'A')
            press.modifiers.alt = true;
        else if (written[0] == 'S')
            press.modifiers.shift = true;
        else
            break;
        written.remove_prefix(2);
    }
    bool named = written.size() > 1 && written[0] >= 'A' && written[0] <= 'Z';
    for (char c : written)
        named = named && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    press.key = {named ? Key::Kind::Named : Key::Kind::Character, std::string(written)};
    return press;
}

}  // namespace ui_test
