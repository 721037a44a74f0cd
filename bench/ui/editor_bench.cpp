#include <benchmark/benchmark.h>

#include <string>

#include <text/font_context.h>
#include <ui/editor.h>

namespace {

using platform::text::Contexts;

struct Engine {
    Engine() { fonts.register_embedded_font(); }
    platform::text::FontContext fonts;
    platform::text::LayoutContext layouts;
    Contexts contexts{fonts, layouts};
};

// Keys never reach the clipboard here.
struct NoClipboard final : ui::Clipboard {
    std::optional<std::string> get() override { return std::nullopt; }
    bool set(std::string_view) override { return false; }
};

// What one frame of the editing view asks of the editor after an event: layout, selection and caret.
void draw_inputs(ui::Editor& editor, Contexts contexts)
{
    benchmark::DoNotOptimize(editor.engine.layout(contexts).height());
    benchmark::DoNotOptimize(editor.engine.selection_geometry(contexts).size());
    benchmark::DoNotOptimize(editor.engine.cursor_geometry(contexts, 2).x);
}

// The baseline for the key press: laying out the same 20 characters from scratch.
void layout_20_chars(benchmark::State& state)
{
    Engine engine;
    platform::text::Style style;
    style.size = 16;
    for (auto _ : state) {
        auto layout = engine.layouts.build(engine.fonts, "oklch(0.62 0.18 254)", style);
        benchmark::DoNotOptimize(layout.width());
    }
}
BENCHMARK(layout_20_chars);

// A key press in a 20-character field: the edit, the re-layout and the drawing geometry. Typing and
// Backspace alternate so the field keeps its length.
void key_press_20_chars(benchmark::State& state)
{
    Engine engine;
    NoClipboard clipboard;
    ui::EditorStyle style;
    style.font_size = 16;
    ui::Editor editor = ui::Editor::create("oklch(0.62 0.18 254)", style);
    editor.engine.set_selection(engine.contexts, 10, 10);
    const ui::Key keys[] = {{ui::Key::Kind::Character, "7"}, {ui::Key::Kind::Named, "Backspace"}};
    std::size_t i = 0;
    for (auto _ : state) {
        editor.handle_key(keys[i++ % 2], engine.contexts, std::nullopt, clipboard);
        draw_inputs(editor, engine.contexts);
    }
}
BENCHMARK(key_press_20_chars);

// A pointer move while dragging over a 200-character field wrapped to 180 px (ten lines).
void drag_move_200_chars(benchmark::State& state)
{
    Engine engine;
    std::string text;
    while (text.size() < 200) text += "Quick brown caf\xC3\xA9 fox ";
    text.resize(200);
    ui::EditorStyle style;
    style.font_size = 16;
    style.width = 180;
    ui::Editor editor = ui::Editor::create(text, style);
    const float height = editor.engine.layout(engine.contexts).height();
    editor.mouse_moved(1, 1, engine.contexts);
    editor.mouse_pressed(engine.contexts, ui::Editor::Clock::now());
    // Sweep the pointer over the whole field so every move changes the selection.
    float t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 0.01f;
        editor.mouse_moved(180 * t, height * t, engine.contexts);
        draw_inputs(editor, engine.contexts);
    }
    state.counters["lines"] = double(editor.engine.layout(engine.contexts).lines().size());
}
BENCHMARK(drag_move_200_chars);

}  // namespace
