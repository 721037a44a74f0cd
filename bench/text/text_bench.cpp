/*
 * Times text layout and editing: laying out a short string, wrapping about 2 KB of prose, and
 * editing or moving the caret in that same text. Each benchmark sets up its own Engine before the
 * timed loop, so registering the font is not measured. The editors are handed the engine's font
 * and layout contexts with the calls that need them, and each iteration ends by reading a size or
 * the caret geometry so the work can't be optimised away.
 */
#include <benchmark/benchmark.h>

#include <string>

#include <text/editor.h>
#include <text/font_context.h>
#include <text/layout.h>

using namespace platform::text;

namespace {

struct Engine {
    Engine() { fonts.register_embedded_font(); }
    FontContext fonts;
    LayoutContext layouts;
};

// About 2 KB of prose with the odd accent, as a long wrapped field would hold.
std::string paragraph()
{
    std::string text;
    const char* sentence = "The quick brown fox jumps over the lazy dog, then naps in the caf\xC3\xA9 until noon. ";
    while (text.size() < 2048) text += sentence;
    // Whole 80-byte sentences are added, so 26 of them make 2080 bytes and the two-byte accent is
    // never cut.
    return text;
}

void shape_short_string(benchmark::State& state)
{
    Engine engine;
    Style style;
    style.size = 16;
    for (auto _ : state) {
        Layout layout = engine.layouts.build(engine.fonts, "oklch(0.62 0.18 254)", style, 10000, Alignment::Middle);
        benchmark::DoNotOptimize(layout.width());
    }
}
BENCHMARK(shape_short_string);

void wrap_2kb_paragraph(benchmark::State& state)
{
    Engine engine;
    std::string text = paragraph();
    for (auto _ : state) {
        Layout layout = engine.layouts.build(engine.fonts, text, Style{}, 300, Alignment::Justified);
        benchmark::DoNotOptimize(layout.height());
    }
}
BENCHMARK(wrap_2kb_paragraph);

// One key press in a 2 KB field: the edit plus what drawing it needs (layout, caret).
void editor_key_on_2kb(benchmark::State& state)
{
    Engine engine;
    Contexts contexts{engine.fonts, engine.layouts};
    PlainEditor editor(Style{}, paragraph());
    editor.set_width(300);
    editor.set_selection(contexts, 1000, 1000);
    bool insert = true;
    for (auto _ : state) {
        if (insert)
            editor.insert_or_replace_selection("x");
        else
            editor.delete_backward(contexts);
        // Alternating keeps the text from growing with the iteration count, which would make later
        // iterations dearer.
        insert = !insert;
        benchmark::DoNotOptimize(editor.cursor_geometry(contexts, 2));
    }
}
BENCHMARK(editor_key_on_2kb);

void editor_caret_move_on_2kb(benchmark::State& state)
{
    Engine engine;
    Contexts contexts{engine.fonts, engine.layouts};
    PlainEditor editor(Style{}, paragraph());
    editor.set_width(300);
    editor.set_selection(contexts, 1000, 1000);
    editor.refresh_layout(contexts);
    bool right = true;
    for (auto _ : state) {
        if (right)
            editor.move_word_right(contexts, Mode::Extend);
        else
            editor.move_down(contexts);
        right = !right;
        // Goes back to the start when the focus is within 200 bytes of the end (past 1880 of
        // 2080), so the caret doesn't get stuck there and make the moves trivial.
        if (editor.selection().focus + 200 > editor.text().size()) editor.set_selection(contexts, 0, 0);
        benchmark::DoNotOptimize(editor.cursor_geometry(contexts, 2));
    }
}
BENCHMARK(editor_caret_move_on_2kb);

}  // namespace
