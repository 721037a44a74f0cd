/*
 * Checks a text editor through byte offsets: caret moves, deletions, insertions, selections,
 * wrapping, pointer hits and the rectangles drawn for caret and selection. A fixture registers the
 * embedded font and hands out editors with a given text, width and selection; a test then acts on
 * one and compares its selection, text or layout with expected values. The font and layout
 * contexts live in the fixture, not in the editor, and are passed in call by call. Towards the
 * end, edited editors are compared glyph by glyph and caret by caret with a fresh layout of the
 * same text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <text/editor.h>
#include <text/font_context.h>

using namespace platform::text;

namespace {

// Multi-byte fixtures, with their sizes in bytes.
#define E_ACUTE "\xC3\xA9"                                                                 // é, 2
// The accent is a code point of its own, so a caret step by code point would stop at byte 1,
// between the letter and its accent; by grapheme the first stop is 3.
#define E_COMBINING "e\xCC\x81"                                                            // e + U+0301, 3
#define THUMBS_MEDIUM "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"                                   // thumbs up + skin tone, 8
#define FLAG_FR "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"                                         // 8
#define FLAG_DE "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"                                         // 8
#define FAMILY "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"  // ZWJ sequence, 18

// A new fixture is made for each test, so fonts and layout state do not carry over from one test
// to the next.
class TextEditor : public ::testing::Test {
protected:
    // Runs after the members below are constructed and before the test body, so the font is
    // registered by the time a test measures or lays out text.
    TextEditor() { fonts.register_embedded_font(); }

    // Offsets are in bytes. The width is set before the selection, so the selection is placed in
    // an editor that already has its final settings; without a width the text does not wrap.
    PlainEditor editor(std::string_view text, std::size_t anchor, std::size_t focus, std::optional<float> width = {})
    {
        PlainEditor e(Style{}, std::string(text));
        e.set_width(width);
        e.set_selection(contexts, anchor, focus);
        return e;
    }
    // Anchor and focus at the same offset make a collapsed selection, which is a plain caret.
    PlainEditor editor(std::string_view text, std::size_t caret) { return editor(text, caret, caret); }
    // Measures unwrapped text in the default style, the same style the editors get, so the results
    // can serve as wrap widths and expected offsets. The full width also counts spaces at the end
    // of the text.
    float width(std::string_view text) { return layouts.build(fonts, text, Style{}).full_width(); }

    FontContext fonts;
    LayoutContext layouts;
    // Initialized from the two members above. Members are constructed in the order they are
    // declared, so this one has to stay last.
    Contexts contexts{fonts, layouts};
};

TEST_F(TextEditor, moves_by_grapheme)
{
    struct Case {
        const char* text;
        // Starts at the first stop past 0. In é t é, with 2, 1 and 2 bytes, the stops are 2, 3 and
        // 5.
        std::vector<std::size_t> stops;  // after 0
    };
    // CR LF counts as one step: from 1, before the CR, the caret goes to 3 and does not stop at 2.
    // The two flags are four regional indicators in a row and must pair up as 8 and 16.
    const Case cases[] = {
        {"abc", {1, 2, 3}},          {E_ACUTE "t" E_ACUTE, {2, 3, 5}}, {E_COMBINING "x", {3, 4}},
        {THUMBS_MEDIUM "!", {8, 9}}, {FLAG_FR FLAG_DE, {8, 16}},       {FAMILY "a", {18, 19}},
        {"a\r\nb", {1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PlainEditor e = editor(c.text, 0);
        for (std::size_t stop : c.stops) {
            e.move_right(contexts);
            EXPECT_EQ(e.selection().focus, stop);
        }
        // One step more at the end of the text must leave the caret where it is.
        e.move_right(contexts);
        EXPECT_EQ(e.selection().focus, c.stops.back());
        // Skips the last stop because the caret already stands there, then walks back through the
        // others in reverse. For "abc" it expects 2, then 1.
        for (auto stop = c.stops.rbegin() + 1; stop != c.stops.rend(); ++stop) {
            e.move_left(contexts);
            EXPECT_EQ(e.selection().focus, *stop);
        }
        // The first of these steps goes from the first stop to 0, the second shows that the caret
        // stays at 0.
        e.move_left(contexts);
        e.move_left(contexts);
        EXPECT_EQ(e.selection().focus, 0u);
        EXPECT_TRUE(e.selection().collapsed());
    }
}

TEST_F(TextEditor, moves_by_word)
{
    // hello , space w ö r l d space space f o o
    std::string_view text = "hello, w"
                            "\xC3\xB6"
                            "rld  foo";
    struct Case {
        bool right;
        std::size_t from, to;
    };
    // The words are at 0-5, 7-13 and 15-18; ö takes bytes 8 and 9. Moving right stops at a word's
    // end and skips spaces and punctuation before it: from 5 over ", " to 13. Moving left stops at
    // a word's start: from 14, between the two spaces, to 7.
    const Case cases[] = {
        {true, 0, 5},   {true, 5, 13}, {true, 13, 18}, {true, 18, 18}, {true, 2, 5},   {false, 18, 15},
        {false, 15, 7}, {false, 7, 0}, {false, 3, 0},  {false, 0, 0},  {false, 14, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.right ? "right from " : "left from ") << c.from);
        PlainEditor e = editor(text, c.from);
        if (c.right)
            e.move_word_right(contexts);
        else
            e.move_word_left(contexts);
        EXPECT_EQ(e.selection().focus, c.to);
    }
}

TEST_F(TextEditor, edits)
{
    using Op = std::function<void(PlainEditor&, Contexts)>;
    Op back = [](PlainEditor& e, Contexts c) { e.delete_backward(c); };
    Op forward = [](PlainEditor& e, Contexts c) { e.delete_forward(c); };
    Op word_back = [](PlainEditor& e, Contexts c) { e.delete_word_backward(c); };
    Op word_forward = [](PlainEditor& e, Contexts c) { e.delete_word_forward(c); };
    // Captures the string by value, because the returned operation runs after this call's
    // parameter is gone.
    auto insert = [](std::string s) { return Op([s](PlainEditor& e, Contexts) { e.insert_or_replace_selection(s); }); };
    struct Case {
        const char* name;
        const char* text;
        std::size_t anchor, focus;
        Op op;
        const char* result;
        // A single offset is enough, since each edit has to leave a collapsed selection; anchor
        // and focus are both compared with it.
        std::size_t caret;
    };
    // A deletion at a caret takes a whole grapheme: 9 goes back to 1 over the 8-byte emoji. With a
    // selection, each delete removes just the selected bytes, whatever its direction: word back
    // over 2-6 of "abcd efg" leaves "abfg" and takes no further word. The caret counts the bytes
    // really stored, so "a\xFF" ends at 4, as the bad byte turns into the three bytes of U+FFFD.
    const Case cases[] = {
        {"back", "abc", 3, 3, back, "ab", 2},
        {"back at start", "abc", 0, 0, back, "abc", 0},
        {"forward at end", "abc", 3, 3, forward, "abc", 3},
        {"back over skin tone", "a" THUMBS_MEDIUM, 9, 9, back, "a", 1},
        {"back over combining accent", "x" E_COMBINING, 4, 4, back, "x", 1},
        {"forward over a flag", FLAG_FR FLAG_DE, 8, 8, forward, FLAG_FR, 8},
        {"forward over ZWJ sequence", FAMILY "a", 0, 0, forward, "a", 0},
        {"back over CR LF", "a\r\nb", 3, 3, back, "ab", 1},
        {"word back", "h" E_ACUTE "llo w\xC3\xB6rld", 13, 13, word_back, "h" E_ACUTE "llo ", 7},
        {"word back over spaces", "one two  ", 9, 9, word_back, "one ", 4},
        {"word forward", "hello world", 0, 0, word_forward, " world", 0},
        {"word forward from space", "hello world", 5, 5, word_forward, "hello", 5},
        {"selection, back", "abcd", 1, 3, back, "ad", 1},
        {"selection, forward", "abcd", 3, 1, forward, "ad", 1},
        {"selection, word back", "abcd efg", 2, 6, word_back, "abfg", 2},
        {"insert", "ac", 1, 1, insert("b"), "abc", 2},
        {"insert multi-byte", "ac", 1, 1, insert(THUMBS_MEDIUM), "a" THUMBS_MEDIUM "c", 9},
        {"replace selection", "a" E_ACUTE "c", 1, 3, insert("bb"), "abbc", 3},
        {"invalid UTF-8 becomes U+FFFD", "", 0, 0, insert("a\xFF"), "a\xEF\xBF\xBD", 4},
        {"empty insert deletes", "abc", 0, 3, insert(""), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainEditor e = editor(c.text, c.anchor, c.focus);
        c.op(e, contexts);
        EXPECT_EQ(e.text(), c.result);
        EXPECT_EQ(e.selection().anchor, c.caret);
        EXPECT_EQ(e.selection().focus, c.caret);
    }
}

TEST_F(TextEditor, selection_extends_collapses_and_reports_text)
{
    // Bytes: a at 0, é at 1-2, c at 3, d at 4, end at 5. Two extending steps move the focus to 1
    // and then 3 while the anchor stays at 0.
    PlainEditor e = editor("a" E_ACUTE "cd", 0);
    e.move_right(contexts, Mode::Extend);
    e.move_right(contexts, Mode::Extend);
    EXPECT_EQ(e.selection().anchor, 0u);
    EXPECT_EQ(e.selection().focus, 3u);
    EXPECT_EQ(e.selected_text(), "a" E_ACUTE);

    e.move_left(contexts);  // collapses to the start, no step
    EXPECT_EQ(e.selection().focus, 0u);
    EXPECT_TRUE(e.selection().collapsed());

    // The focus is already at 3, so a step after collapsing would show up as 4.
    e.set_selection(contexts, 1, 3);
    e.move_right(contexts);  // collapses to the end
    EXPECT_EQ(e.selection().focus, 3u);
    EXPECT_TRUE(e.selection().collapsed());

    // The caret ends up behind the text, which shows that selecting everything puts the focus at
    // the end.
    e.select_all();
    EXPECT_EQ(e.selected_text(), e.text());
    e.collapse_selection();
    EXPECT_EQ(e.selection().anchor, e.text().size());

    // A backward selection, with the anchor behind the focus.
    e.set_selection(contexts, 5, 4);
    e.collapse_selection();  // to the focus, not the start
    EXPECT_EQ(e.selection().anchor, 4u);

    e.set_selection(contexts, 99, 2);  // clamped; 2 splits the é and moves back to its start
    EXPECT_EQ(e.selection().anchor, 5u);
    EXPECT_EQ(e.selection().focus, 1u);
}

TEST_F(TextEditor, vertical_moves_remember_x)
{
    // Lines: "abcdef" 0-6, "ab" 7-9, "abcdef" 10-16.
    PlainEditor e = editor("abcdef\nab\nabcdef", 5);
    // Column 5 does not exist on the second line, so the caret stops at its end, 9. The third line
    // starts at 10 and the remembered x brings the caret back to column 5, offset 15.
    const std::size_t expected[] = {9, 15};
    for (std::size_t stop : expected) {
        e.move_down(contexts);
        EXPECT_EQ(e.selection().focus, stop);
    }
    e.move_down(contexts);  // last line: stays
    EXPECT_EQ(e.selection().focus, 15u);
    // Extending keeps both the anchor and the remembered x: the focus goes to 9 on the short line,
    // and the plain move after it still finds column 5 on the first line.
    e.move_up(contexts, Mode::Extend);
    EXPECT_EQ(e.selection().focus, 9u);
    EXPECT_EQ(e.selection().anchor, 15u);
    e.move_up(contexts);
    EXPECT_EQ(e.selection().focus, 5u);

    // A line count past either end stops at the last or first line and still keeps the column: 15,
    // then 5.
    e.move_lines(contexts, 1000);
    EXPECT_EQ(e.selection().focus, 15u);
    e.move_lines(contexts, -1000);
    EXPECT_EQ(e.selection().focus, 5u);

    // The step right goes from 5 to 6, and that becomes the new x. The short line gives 9 again,
    // but the third line now gives 10 + 6 = 16.
    e.move_right(contexts);  // a horizontal move forgets the remembered x
    e.move_down(contexts);
    e.move_down(contexts);
    EXPECT_EQ(e.selection().focus, 16u);
}

TEST_F(TextEditor, line_start_and_end_on_soft_wrapped_lines)
{
    // Lines: "aaa " 0-4, "bbb " 4-8, "ccc" 8-11.
    PlainEditor e = editor("aaa bbb ccc", 5, 5, width("aaa bbb") - 0.5f);
    // The reference is used to the end of the test. Only the selection changes from here on, not
    // the text, width or style.
    const Layout& layout = e.layout(contexts);
    ASSERT_EQ(layout.lines().size(), 3u);

    // Offset 8 is both the end of the second line and the start of the third. Upstream affinity
    // ties the caret to the second.
    e.move_to_line_end(contexts);
    EXPECT_EQ(e.selection().focus, 8u);
    EXPECT_EQ(e.selection().affinity, Affinity::Upstream);
    Rect caret = e.cursor_geometry(contexts, 2);
    EXPECT_FLOAT_EQ(caret.y, layout.lines()[1].metrics.top);  // still drawn on the second line
    // The caret is 2 wide and centred on its position, so its left edge lies 1 before it.
    EXPECT_NEAR(caret.x + 1, layout.x_at(1, 8), 1e-4);

    // Starts from the upstream caret at 8, so the line start is that of the second line, 4. Taken
    // as downstream, 8 would already be a line start and nothing would be selected.
    e.move_to_line_start(contexts, Mode::Extend);
    EXPECT_EQ(e.selection().focus, 4u);
    EXPECT_EQ(e.selected_text(), "bbb ");

    e.set_selection(contexts, 8, 8);  // downstream: the start of the third line
    EXPECT_FLOAT_EQ(e.cursor_geometry(contexts, 2).y, layout.lines()[2].metrics.top);
}

TEST_F(TextEditor, layout_follows_edits_and_settings)
{
    PlainEditor e = editor("abc", 3);
    // Copies the number, as the layout it comes from is replaced after the edit.
    float before = e.layout(contexts).width();
    e.insert_or_replace_selection(" def");
    // An edit only marks the layout as out of date; the next call to layout() brings it up to
    // date.
    EXPECT_TRUE(e.layout_out_of_date());
    EXPECT_GT(e.layout(contexts).width(), before);
    // "abc def" now breaks after its space, which may hang past the width, into "abc " and "def".
    e.set_width(width("abc"));
    EXPECT_EQ(e.layout(contexts).lines().size(), 2u);
    e.set_alignment(Alignment::Right);
    EXPECT_FALSE(e.layout_out_of_date());  // realigned without shaping again
    EXPECT_NEAR(e.layout(contexts).lines()[1].metrics.offset, width("abc") - width("def"), 1e-3);
}

TEST_F(TextEditor, pointer_operations)
{
    std::string_view text = "hello world\nsecond line";
    PlainEditor e = editor(text, 0);
    // Pointer moves change only the selection, so this layout can supply the coordinates for the
    // whole test.
    const Layout& layout = e.layout(contexts);
    float first = layout.lines()[0].metrics.top + 2;
    float second = layout.lines()[1].metrics.top + 2;

    // The small shifts put the pointer just beside a caret position, on either side, and the
    // nearest position has to win. Offset 15 is column 3 of the second line, which starts at 12.
    e.move_to_point(contexts, layout.x_at(0, 2) + 0.2f, first);
    EXPECT_EQ(e.selection().focus, 2u);
    EXPECT_TRUE(e.selection().collapsed());
    e.extend_selection_to_point(contexts, layout.x_at(1, 15) - 0.2f, second);
    EXPECT_EQ(e.selection().anchor, 2u);
    EXPECT_EQ(e.selection().focus, 15u);

    e.select_word_at_point(contexts, layout.x_at(0, 8) + 0.5f, first);
    EXPECT_EQ(e.selected_text(), "world");
    // The nearest caret position here is 5, at the space, yet the word under the pointer must be
    // chosen.
    e.select_word_at_point(contexts, layout.x_at(0, 5) - 0.5f, first);  // right half of the last 'o'
    EXPECT_EQ(e.selected_text(), "hello");
    // Far to the right of the line, the last word on it is taken.
    e.select_word_at_point(contexts, 1e4f, second);
    EXPECT_EQ(e.selected_text(), "line");

    e.select_line_at_point(contexts, 3, second);
    EXPECT_EQ(e.selected_text(), "second line");
    // The line break at 11 is not part of the selected text.
    e.select_line_at_point(contexts, 3, first);
    EXPECT_EQ(e.selected_text(), "hello world");
}

TEST_F(TextEditor, selection_and_caret_geometry)
{
    // The lines start at 0, 3 and 4. The selection 1-6 takes in "b", both line breaks and "cd",
    // and gives one rectangle per line.
    PlainEditor e = editor("ab\n\ncd", 1, 6);
    const Layout& layout = e.layout(contexts);
    std::vector<Rect> rects = e.selection_geometry(contexts);
    ASSERT_EQ(rects.size(), 3u);
    float line = layout.lines()[0].metrics.line_height;
    float sliver = Style{}.size / 4;  // shows a selected line break
    EXPECT_NEAR(rects[0].x, layout.x_at(0, 1), 1e-4);
    EXPECT_NEAR(rects[0].x + rects[0].width, layout.x_at(0, 2) + sliver, 1e-4);
    // The empty line has no text to cover, so its rectangle consists of the sliver for its line
    // break alone.
    EXPECT_EQ(rects[1], (Rect{0, line, sliver, line}));
    // No sliver here: the last line has no line break to show.
    EXPECT_NEAR(rects[2].width, layout.x_at(2, 6), 1e-4);
    EXPECT_FLOAT_EQ(rects[2].y, 2 * line);

    e.collapse_selection();
    EXPECT_TRUE(e.selection_geometry(contexts).empty());
    Rect caret = e.cursor_geometry(contexts, 2);
    EXPECT_NEAR(caret.x, layout.x_at(2, 6) - 1, 1e-4);
    EXPECT_FLOAT_EQ(caret.height, line);

    // An empty text still has one line of the default height, 14, for the caret. Its x is -1
    // because half of the 2-wide caret lies left of 0.
    PlainEditor empty = editor("", 0);
    EXPECT_EQ(empty.cursor_geometry(contexts, 2), (Rect{-1, 0, 2, 14}));
    // Deleting from an empty text has nothing to remove and must leave it empty.
    empty.delete_backward(contexts);
    empty.delete_word_forward(contexts);
    EXPECT_EQ(empty.text(), "");
}

// What a layout shows: every line's place and text range and every glyph's id and position.
void expect_same_layout(const Layout& got, const Layout& want, const std::string& what)
{
    // The counts are asserted, not just expected, because the loops index both layouts by the same
    // numbers. An ASSERT returns from this function only, so a caller that should stop has to
    // check for failure itself.
    ASSERT_EQ(got.lines().size(), want.lines().size()) << what;
    EXPECT_NEAR(got.width(), want.width(), 1e-3) << what;
    EXPECT_NEAR(got.full_width(), want.full_width(), 1e-3) << what;
    for (std::size_t i = 0; i < want.lines().size(); ++i) {
        const Line& g = got.lines()[i];
        const Line& w = want.lines()[i];
        EXPECT_EQ(g.text_start, w.text_start) << what << " line " << i;
        EXPECT_EQ(g.text_end, w.text_end) << what << " line " << i;
        EXPECT_EQ(g.content_end, w.content_end) << what << " line " << i;
        EXPECT_EQ(g.hard_break, w.hard_break) << what << " line " << i;
        EXPECT_NEAR(g.metrics.offset, w.metrics.offset, 1e-3) << what << " line " << i;
        EXPECT_NEAR(g.metrics.advance, w.metrics.advance, 1e-3) << what << " line " << i;
        ASSERT_EQ(g.runs.size(), w.runs.size()) << what << " line " << i;
        for (std::size_t r = 0; r < w.runs.size(); ++r) {
            const auto& gg = g.runs[r].command.glyphs;
            const auto& wg = w.runs[r].command.glyphs;
            ASSERT_EQ(gg.size(), wg.size()) << what << " line " << i;
            for (std::size_t k = 0; k < wg.size(); ++k) {
                EXPECT_EQ(gg[k].id, wg[k].id) << what << " line " << i << " glyph " << k;
                EXPECT_NEAR(gg[k].x, wg[k].x, 1e-2) << what << " line " << i << " glyph " << k;
            }
        }
    }
    // Goes through every byte offset, the end and the insides of multi-byte characters included.
    // Both layouts are asked for x on the same line, so a wrong line shows up as its own failure.
    for (std::size_t offset = 0; offset <= want.text_size(); ++offset) {
        const std::size_t line = want.line_at(offset);
        EXPECT_EQ(got.line_at(offset), line) << what << " offset " << offset;
        EXPECT_NEAR(got.x_at(line, offset), want.x_at(line, offset), 1e-2) << what << " offset " << offset;
    }
}

// An unwrapped editor lays out again only around an edit; what it shows must be what laying out the whole
// text shows, wherever the edit falls: inside kerning pairs and ligatures, next to line breaks and tabs,
// across multi-byte characters, at either end, and replacing everything.
TEST_F(TextEditor, an_edit_lays_out_as_the_whole_text_would)
{
    struct Case {
        const char* text;
        std::size_t anchor, focus;
        const char* typed;  // nullptr: Backspace
    };
    // Offset 33 lies one past the 32 bytes of the first text and is clamped to its end. Backspace
    // at 9 removes the line break at 8, so "two" and "three" join into one line.
    const Case cases[] = {
        {"AVAVA WAVE To Ty office affluent", 2, 2, "V"},
        {"AVAVA WAVE To Ty office affluent", 23, 23, "f"},
        {"AVAVA WAVE To Ty office affluent", 19, 19, nullptr},
        {"AVAVA WAVE To Ty office affluent", 0, 0, "T"},
        {"AVAVA WAVE To Ty office affluent", 33, 33, "y."},
        {"AVAVA WAVE To Ty office affluent", 0, 33, "new"},
        {"one\r\ntwo\nthree\tfour", 4, 4, "x"},
        {"one\r\ntwo\nthree\tfour", 3, 3, "\n"},
        {"one\r\ntwo\nthree\tfour", 9, 9, nullptr},
        {"one\r\ntwo\nthree\tfour", 4, 9, "\t"},
        {"caf" E_ACUTE " na" E_COMBINING "ve " THUMBS_MEDIUM " " FLAG_FR FLAG_DE, 5, 5, E_ACUTE},
        {"caf" E_ACUTE " na" E_COMBINING "ve " THUMBS_MEDIUM " " FLAG_FR FLAG_DE, 19, 19, nullptr},
        {"1234567890", 5, 5, "\xD7\xA9"},  // Hebrew into digits: the text's script changes
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc", 0, 2, "x"},
        {"", 0, 0, "a"},
        {"a", 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        PlainEditor e = editor(c.text, c.anchor, c.focus);
        // Gives the editor a layout before the edit. Without this call there would be nothing to
        // update, and the comparison would set one full layout against another.
        e.layout(contexts);
        if (c.typed)
            e.insert_or_replace_selection(c.typed);
        else
            e.delete_backward(contexts);
        const std::string what = std::string(c.text) + " at " + std::to_string(c.anchor);
        expect_same_layout(e.layout(contexts), layouts.build(fonts, e.text(), Style{}), what);
    }

    // Long runs of typing, deleting and pasting, checked after every step: on one line, and with tabs and
    // line breaks.
    for (const char* words : {"Type AVA office flow Wave 0.125 ", "Type AVA office\tflow Wave 0.125 "}) {
        // The phrase is 32 bytes long, so 13 copies, 416 bytes, are put together.
        std::string text;
        while (text.size() < 400) text += words;
        PlainEditor e = editor(text, 200);
        // The last entry depends on the phrase: a line break for the one with a tab, two spaces
        // for the other, so that text stays on a single line.
        const char* inserts[] = {"f", "i", " ", "V", "To", E_ACUTE, "ffl", std::strchr(words, '\t') ? "\n" : "  "};
        for (std::size_t step = 0; step < 60; ++step) {
            e.layout(contexts);
            // Spreads the edits over the text without random numbers, so a failing step can be
            // repeated. The +1 lets an edit fall at the very end. Step 4 edits at 388; at step 5
            // the text has 413 bytes, and 485 % 414 gives 71.
            const std::size_t at = (step * 97) % (e.text().size() + 1);
            // Every fifth step selects up to 7 bytes; an end past the text is clamped.
            e.set_selection(contexts, at, at + (step % 5 == 0 ? 7 : 0));
            // Every third step deletes and the others insert. As 3 and 8 share no factor, each
            // insert gets its turn.
            if (step % 3 == 2)
                e.delete_backward(contexts);
            else
                e.insert_or_replace_selection(inserts[step % 8]);
            expect_same_layout(e.layout(contexts), layouts.build(fonts, e.text(), Style{}),
                               std::string(words) + " step " + std::to_string(step));
            // Each step builds on the text left by the one before, so the run ends at the first
            // step that differs.
            if (HasFailure()) return;
        }
    }
}

// Without a width, lines break only after line breaks, found without the line break iterator; a width too
// large to matter breaks them with it.
TEST_F(TextEditor, unwrapped_lines_break_where_the_line_break_iterator_breaks_them)
{
    // Covers LF, CR LF, CR, vertical tab, form feed, U+0085, U+2028 and U+2029. The literals are
    // split because a hex escape takes in all hex digits after it: "\x0b" followed directly by b
    // would be read as one escape.
    for (const char* text : {"a\nb", "a\r\nb", "a\rb", "a\r\rb", "a\n", "\n\n",
                             "a\x0b"
                             "b\x0c"
                             "c",
                             "a\xC2\x85"
                             "b",
                             "a\xE2\x80\xA8"
                             "b\xE2\x80\xA9"
                             "c",
                             "a\n\r\nb\r"}) {
        expect_same_layout(layouts.build(fonts, text, Style{}), layouts.build(fonts, text, Style{}, 1e9f), text);
    }
}

}  // namespace
