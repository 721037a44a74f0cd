// Text fields through the real runner: starting and ending editing, keys with the window's modifiers and
// clipboard, clicks and drags on the text, two fields side by side, and what the editing view draws.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <ui/text_field.h>

#include "harness.h"
#include "key_script.h"

using namespace ui_test;
using layout::Area;

namespace {

struct Form {
    std::array<ui::TextState, 2> fields;
    std::vector<std::string> log;  // on_edit calls: "0:text" or "0 end"
    bool end_on_enter = true;
    bool end_on_escape = true;
    bool overlay = false;  // a clickable rectangle over the right end of field 0
    int overlay_clicks = 0;
};
using H = Harness<Form>;
using K = H::K;
using Log = std::vector<std::string>;

constexpr ui::ViewId field_ids[] = {0x1000, 0x2000};
const ui::Color caret_fill{1, 0, 0, 1};
const ui::Color selection_fill{0, 0, 1, 1};
const ui::Color grey{0.2f, 0.2f, 0.2f, 1};
const ui::Color editing_border{0, 1, 0, 1};

Area field_area(int i) { return {10, 10 + 50.0f * float(i), 180, 30}; }

ui::TextFieldStyle field_style(const Form& form)
{
    ui::TextFieldStyle style;
    style.text_fill = {1, 1, 1, 1};
    style.cursor_fill = caret_fill;
    style.selection_fill = selection_fill;
    style.background_fill = grey;
    style.border = ui::TextFieldStyle::Border{grey, 1, editing_border};
    style.padding = 4;
    style.wrap = true;  // the content spans the field's width
    style.end_on_enter = form.end_on_enter;
    style.end_on_escape = form.end_on_escape;
    return style;
}

H::Node form_view(Form& form, H::AppState&)
{
    std::vector<H::Node> layers;
    for (int i = 0; i < 2; ++i) {
        ui::TextField<Form> field(field_ids[i], {[i](Form& f) { return f.fields[i]; },
                                                 [i](Form& f, ui::TextState t) { f.fields[i] = std::move(t); }});
        field.style(field_style(form)).on_edit([i](Form& f, H::AppState&, std::optional<std::string> text) {
            f.log.push_back(std::to_string(i) + (text ? ":" + *text : " end"));
        });
        layers.push_back(placed(std::move(field).finish(), field_area(i)));
    }
    if (form.overlay) {
        auto over = K::view(ui::rect(ui::id()).fill(editing_border))
                        .on_click([](Form& f, H::AppState&, ui::Point, Area, ui::ClickPhase phase) {
                            if (phase == ui::ClickPhase::Pressed) ++f.overlay_clicks;
                        })
                        .finish();
        layers.push_back(placed(std::move(over), {160, 10, 30, 30}));
    }
    return layout::stack(std::move(layers)).expand();
}

H form(std::string text0 = "", std::string text1 = "", double scale = 1)
{
    Form f;
    f.fields[0].text = std::move(text0);
    f.fields[1].text = std::move(text1);
    return H(std::move(f), form_view, {.width = 200, .height = 110, .scale = scale, .configure = {}});
}

platform::text::Contexts contexts(H& h) { return {h.window().font_context, h.window().layout_context}; }

ui::Editor& editor(H& h) { return h.app_state().editing->editor; }

// Clicks into field i (at its content's vertical middle, `x` from its left edge) at `ms`.
void click_field(H& h, int i, double x = 20, double ms = 1000)
{
    h.at(ms);
    const Area a = field_area(i);
    h.click_at(a.x + x, a.y + a.height / 2);
}

// Sends a scripted key with its modifiers, as the window shell does.
void type(H& h, std::string_view written)
{
    Press press = parse_press(written);
    h.send(platform::shell::ModifiersChanged{press.modifiers});
    h.key(press.key.kind == Key::Kind::Named ? platform::shell::LogicalKey::named(press.key.value)
                                             : platform::shell::LogicalKey::character(press.key.value));
    h.send(platform::shell::ModifiersChanged{});
}

// The window x of the caret stop at `offset` on the first line of the edited field.
double caret_x(H& h, std::size_t offset)
{
    const auto& layout = editor(h).engine.layout(contexts(h));
    return h.app_state().editing->area.x + editor(h).origin_x + layout.x_at(0, offset);
}

std::string clipboard(H& h)
{
    auto text = h.app_state().clipboard_text();
    return text ? text.value() : "<unreadable>";
}

}  // namespace

TEST(TextField, KeysEditWithTheWindowModifiersAndClipboardAndReportEveryKey)
{
    struct Case {
        const char* before;
        std::vector<const char*> keys;
        const char* after;
        const char* clipboard_before = "old";
        const char* clipboard_after = "old";
    };
    const Case cases[] = {
        {"ab|c", {"Enter", "C-Enter"}, "ab\n\n|c"},  // with end_on_enter false
        {"a|b", {"Space", "A-Space"}, "a  |b"},
        {"a" E_COMBINING THUMBS_MEDIUM "|", {"ArrowLeft", "S-ArrowLeft"}, "a|" E_COMBINING "^" THUMBS_MEDIUM},
        {"hello wor|ld", {"A-ArrowLeft", "A-S-ArrowRight"}, "hello ^world|"},
        {"ab\ncd|e", {"C-A-ArrowLeft"}, "ab\n|cde"},
        {"a|bc\nde", {"C-S-ArrowRight"}, "a^bc|\nde"},
        {"abc\nab|c\nabc", {"ArrowUp", "S-ArrowDown", "S-ArrowDown"}, "ab^c\nabc\nab|c"},
        {"abc\nab|c\nabc", {"C-ArrowUp"}, "ab|c\nabc\nabc"},
        {"abc\nab|c\nabc", {"C-S-ArrowDown"}, "abc\nab^c\nab|c"},
        {"abc\na|bc", {"Home", "S-End"}, "abc\n^abc|"},
        {"a|bc\nabc", {"C-End"}, "abc\na|bc"},
        {"a" FLAG_FR FLAG_DE "|", {"Backspace"}, "a" FLAG_FR "|"},
        {"hello world|", {"A-Backspace"}, "hello |"},
        {"ab\ncd|e", {"C-Backspace"}, "ab\n|e"},
        {"|" E_COMBINING "x", {"Delete"}, "|x"},
        {"|hello world", {"C-Delete"}, "| world"},
        {"a^b|c", {"Tab", "PageUp", "PageDown", "F5"}, "a^b|c"},
        {"a|", {"b", E_ACUTE, "C-b", "S-B", THUMBS_MEDIUM}, "ab" E_ACUTE "bB" THUMBS_MEDIUM "|"},
        {"ab|c", {"C-a"}, "^abc|"},
        {"a|bc^", {"C-S-A"}, "a|bc"},
        {"a^b" E_ACUTE "|d", {"C-c", "End", "C-v"}, "ab" E_ACUTE "db" E_ACUTE "|", "old", "b" E_ACUTE},
        {"a^bc|d", {"C-x"}, "a|d", "old", "bc"},
        {"ab|c", {"C-c", "C-x"}, "ab|c"},  // nothing selected: clipboard untouched
        {"a^bc|d", {"C-v"}, "a|d", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        const Marked m = parse_marked(c.before);
        H h = form(m.text);
        h.state().end_on_enter = false;
        ASSERT_TRUE(h.app_state().set_clipboard_text(c.clipboard_before).ok());
        click_field(h, 0);
        editor(h).engine.set_selection(contexts(h), m.anchor, m.focus);
        for (const char* key : c.keys) type(h, key);

        EXPECT_EQ(marked(editor(h)), c.after);
        EXPECT_EQ(clipboard(h), c.clipboard_after);
        // Every key is reported, moves too, with the text as it is after the key.
        ASSERT_EQ(h.state().log.size(), c.keys.size());
        EXPECT_EQ(h.state().log.back(), "0:" + parse_marked(c.after).text);
        EXPECT_EQ(h.state().fields[0], (ui::TextState{m.text, true})) << "the field never stores the text itself";
    }
}

TEST(TextField, ClickStartsEditingWithTheCaretAtTheClickAndEnterOrEscapeEnds)
{
    for (const char* end_key : {"Enter", "Escape"}) {
        SCOPED_TRACE(end_key);
        H h = form("hello world");
        EXPECT_FALSE(h.app_state().editing);
        click_field(h, 0, 6);  // just inside the content's left edge
        ASSERT_TRUE(h.app_state().editing);
        EXPECT_EQ(h.app_state().editing->id, ui::text_field_gesture_id(field_ids[0]));
        EXPECT_TRUE(h.state().fields[0].editing);
        EXPECT_EQ(marked(editor(h)), "|hello world") << "the starting click places the caret too";
        h.at(1500);
        h.move(caret_x(h, 6) + 1, 25);
        h.press();
        h.release();
        EXPECT_EQ(marked(editor(h)), "hello |world");

        type(h, "X");
        type(h, end_key);
        EXPECT_FALSE(h.app_state().editing);
        EXPECT_EQ(h.state().fields[0], (ui::TextState{"hello world", false}));
        EXPECT_EQ(h.state().log, (Log{"0:hello Xworld", "0 end"}));
    }
}

TEST(TextField, EnterOrEscapeWithoutEndingIsAKeyLikeAnyOther)
{
    H h = form("ab");
    h.state().end_on_enter = false;
    h.state().end_on_escape = false;
    h.frame(500);
    click_field(h, 0, 170);  // right of the text: caret at the end
    type(h, "Escape");
    type(h, "Enter");
    EXPECT_TRUE(h.app_state().editing);
    EXPECT_EQ(h.state().log, (Log{"0:ab", "0:ab\n"}));
}

TEST(TextField, QuickClicksSelectWordThenLineThenPlaceTheCaretAgain)
{
    H h = form("one two three");
    click_field(h, 0, 6, 1000);
    const double x = caret_x(h, 5) + 1;  // inside "two"
    struct Step {
        double ms;
        const char* selection;
    };
    const Step steps[] = {
        {2000, "one t|wo three"},  // slow: caret
        {2100, "one ^two| three"}, {2200, "^one two three|"}, {2300, "one t|wo three"},
        {2400, "one t|wo three"},  {2500, "one ^two| three"},
    };
    for (const Step& s : steps) {
        h.at(s.ms);
        h.click_at(x, 25);
        EXPECT_EQ(marked(editor(h)), s.selection) << s.ms;
    }
}

TEST(TextField, DragSelectsAndLeavingTheFieldWhileHeldKeepsEditing)
{
    H h = form("hello world");
    click_field(h, 0, 6);
    h.at(2000);
    h.move(caret_x(h, 0) + 0.5, 25);
    h.press();
    const auto frames = h.presented();
    h.move(caret_x(h, 5), 25);
    EXPECT_EQ(marked(editor(h)), "^hello| world");
    EXPECT_EQ(h.presented(), frames + 1) << "no handler ran, yet the new selection is drawn";
    h.move(caret_x(h, 8), 25);
    EXPECT_EQ(marked(editor(h)), "^hello wo|rld");
    h.move(caret_x(h, 11) + 30, 100);  // out of the field, below: the last line's end
    EXPECT_EQ(marked(editor(h)), "^hello world|");
    h.release();  // outside, but the press began on the field
    ASSERT_TRUE(h.app_state().editing);
    h.move(caret_x(h, 2), 25);  // released: moving selects nothing
    EXPECT_EQ(marked(editor(h)), "^hello world|");
    EXPECT_EQ(h.state().log, Log{});
}

TEST(TextField, ReleaseOutsideOfAPressThatBeganElsewhereEndsEditingWithoutReporting)
{
    H h = form("abc");
    h.state().overlay = true;
    h.frame(500);
    click_field(h, 0, 6);
    ASSERT_TRUE(h.app_state().editing);

    h.at(2000);
    h.move(175, 25);  // on the overlay, inside the field's area: no click outside
    h.press();
    EXPECT_EQ(h.state().overlay_clicks, 1);
    EXPECT_TRUE(h.app_state().editing) << "a press alone never ends editing";
    h.move(100, 100);
    h.release();
    EXPECT_FALSE(h.app_state().editing);
    EXPECT_EQ(h.state().log, Log{});
    EXPECT_EQ(h.state().fields[0], (ui::TextState{"abc", true})) << "the binding is left alone";

    // Editing without an editor: the text is not shown and a click starts nothing.
    h.frame(3000);
    for (double x = 14; x < 60; ++x)
        for (double y = 18; y < 32; ++y) ASSERT_LT(red(h.pixel(x, y)), 100) << x << "," << y;
    click_field(h, 0, 6, 4000);
    EXPECT_FALSE(h.app_state().editing);
}

TEST(TextField, TwoFieldsKeysOnlyReachTheEditedOneAndClickingTheOtherEndsItFirst)
{
    H h = form("first", "second");
    click_field(h, 1, 6);
    type(h, "x");
    type(h, "Enter");
    EXPECT_EQ(h.state().log, (Log{"1:xsecond", "1 end"}));
    EXPECT_EQ(h.state().fields[0], (ui::TextState{"first", false}));

    h.state().log.clear();
    click_field(h, 0, 6, 2000);
    click_field(h, 1, 6, 3000);
    EXPECT_EQ(h.state().log, (Log{"0 end"}));
    EXPECT_FALSE(h.state().fields[0].editing);
    EXPECT_TRUE(h.state().fields[1].editing);
    EXPECT_EQ(h.app_state().editing->id, ui::text_field_gesture_id(field_ids[1]));
}

TEST(TextField, EditingViewDrawsCaretSelectionAndBorderInTheirColours)
{
    constexpr std::uint32_t caret_red = 0xffff0000u, selection_blue = 0xff0000ffu;
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // Empty: a 2-wide caret at the content's left edge, over its full height.
        H h = form("", "a    b", scale);
        click_field(h, 0, 6);
        h.frame(2000);
        const Area a = h.app_state().editing->area;
        ASSERT_GT(a.height, 10);
        const double mid = a.y + a.height / 2;
        EXPECT_EQ(h.pixel(a.x - 0.75, mid), caret_red);
        EXPECT_EQ(h.pixel(a.x + 0.25, mid), caret_red);
        EXPECT_NE(h.pixel(a.x + 1.25, mid), caret_red);
        EXPECT_NE(h.pixel(a.x - 1.75, mid), caret_red);
        EXPECT_EQ(h.pixel(a.x, a.y + 1.25), caret_red);
        EXPECT_EQ(h.pixel(a.x, a.y + a.height - 1.25), caret_red);
        EXPECT_NE(h.pixel(a.x, a.y - 0.75), caret_red);
        EXPECT_NE(h.pixel(a.x, a.y + a.height + 0.25), caret_red);
        const std::uint32_t border = h.pixel(field_area(0).x + 0.25, mid);
        EXPECT_GT(green(border), 150) << "the border's editing colour";
        EXPECT_LT(red(border), 60);

        // Two of the four spaces of the other field selected, the caret after them.
        click_field(h, 1, 6, 3000);
        editor(h).engine.set_selection(contexts(h), 1, 3);
        h.frame(4000);
        const Area b = h.app_state().editing->area;
        const double line = b.y + b.height / 2;
        EXPECT_EQ(h.pixel((caret_x(h, 1) + caret_x(h, 3)) / 2 - 0.5, line), selection_blue);
        EXPECT_EQ(h.pixel(caret_x(h, 3) - 0.5, line), caret_red);
        EXPECT_EQ(h.pixel(caret_x(h, 3) + 2.5, line), 0xff333333u) << "unselected space: the background";
        EXPECT_LT(green(h.pixel(field_area(0).x + 0.25, mid)), 100) << "field 0's border back to normal";
    }
}

namespace {

// An unwrapped field as wide as its text, in a row beside a clickable square, as fields sit among controls.
H::Node row_view(Form& form, H::AppState&)
{
    ui::TextField<Form> field(field_ids[0], {[](Form& f) { return f.fields[0]; },
                                             [](Form& f, ui::TextState t) { f.fields[0] = std::move(t); }});
    ui::TextFieldStyle style = field_style(form);
    style.wrap = false;
    field.style(style).on_edit([](Form& f, H::AppState&, std::optional<std::string> text) {
        f.log.push_back(text ? "0:" + text->substr(0, 8) : "0 end");
    });
    auto square = K::view(ui::rect(ui::id()).fill(editing_border))
                      .on_click([](Form& f, H::AppState&, ui::Point, Area, ui::ClickPhase phase) {
                          if (phase == ui::ClickPhase::Pressed) ++f.overlay_clicks;
                      })
                      .finish()
                      .width(30)
                      .height(30);
    return K::stack(K::view(ui::rect(ui::id()).fill({0, 0, 0, 1})).finish().expand(),
                    K::row_spaced(10, std::move(field).finish(), std::move(square)));
}

}  // namespace

// A long text keeps the field at the width it had, scrolled so that the caret shows; clicks, drags and keys
// work on the scrolled text, and nothing beside the field moves.
TEST(TextField, AnUnwrappedFieldKeepsItsWidthAndScrollsItsTextToTheCaret)
{
    Form f;
    f.fields[0].text = "0.125";
    H h(std::move(f), row_view, {.width = 200, .height = 60, .scale = 1, .configure = {}});
    h.frame(500);
    const auto area_of = [&](ui::ViewId id) {
        for (const auto& entry : h.gestures())
            if (entry.id == id) return entry.area;
        ADD_FAILURE() << "no view " << id;
        return Area{};
    };
    const ui::ViewId gesture = ui::text_field_gesture_id(field_ids[0]);
    const Area field = area_of(gesture);
    const Area square = area_of(h.gestures().front().id == gesture ? h.gestures().back().id : h.gestures().front().id);
    ASSERT_NE(field.x, square.x);

    h.at(1000);
    h.click_at(field.x + field.width - 1, field.y + field.height / 2);
    ASSERT_TRUE(h.app_state().editing);
    std::string long_text;
    for (int i = 0; i < 100; ++i) long_text += "0123456789";
    ASSERT_TRUE(h.app_state().set_clipboard_text(long_text).ok());
    type(h, "C-v");
    h.frame(1100);
    h.frame(1500);
    EXPECT_EQ(editor(h).text(), "0.125" + long_text);
    EXPECT_EQ(h.app_state().editing->area.width, field.width) << "the field keeps its width";
    EXPECT_EQ(area_of(gesture).x, field.x);
    const Area square_now = h.gestures().front().id == gesture ? h.gestures().back().area : h.gestures().front().area;
    EXPECT_EQ(square_now.x, square.x) << "the square beside the field stays";

    // The caret at the end, in view at the field's right edge; the text is cut at the field's edges.
    const auto red_columns = [&](double from, double to) {
        int count = 0;
        for (double x = from; x < to; ++x) {
            const std::uint32_t p = h.pixel(x, field.y + field.height / 2);
            count += red(p) > 180 && green(p) < 60;
        }
        return count;
    };
    EXPECT_GT(red_columns(field.x + field.width - 4, field.x + field.width + 2), 0) << "the caret at the right edge";
    EXPECT_EQ(red_columns(0, field.x + field.width - 4), 0);
    for (double x = field.x + field.width + 6; x < square.x - 1; ++x)
        EXPECT_EQ(h.pixel(x, field.y + field.height / 2), 0xff000000u) << "no text beyond the field at " << x;

    // Home scrolls back to the start; a click in the middle of the field places the caret under it.
    type(h, "Home");
    h.frame(1600);
    EXPECT_GT(red_columns(field.x - 2, field.x + 2), 0) << "the caret at the left edge";
    type(h, "End");
    h.frame(1700);
    h.at(2000);
    const double middle = field.x + field.width / 2;
    h.click_at(middle, field.y + field.height / 2);
    const std::size_t caret = editor(h).engine.selection().focus;
    EXPECT_GT(caret, long_text.size() - 10) << "a character near the end, as scrolled";
    EXPECT_NEAR(caret_x(h, caret), middle, 6);

    // A drag from there to the left edge and beyond selects what it passes, scrolling the text as it goes.
    h.at(3000);
    h.move(middle, field.y + field.height / 2);
    h.press();
    double origin = editor(h).origin_x;
    for (int step = 0; step < 5; ++step) {
        h.move(field.x - 5 - step, field.y + field.height / 2);
        h.frame(3100 + 16 * step);
    }
    h.release();
    const auto& selection = editor(h).engine.selection();
    EXPECT_EQ(selection.anchor, caret);
    EXPECT_LT(selection.focus, caret);
    EXPECT_GT(editor(h).origin_x, origin) << "scrolled towards the start";
    EXPECT_NEAR(caret_x(h, selection.focus), field.x, 3) << "the selection's end at the edge it was dragged to";
    EXPECT_TRUE(h.app_state().editing);
}
