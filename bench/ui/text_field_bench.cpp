// A text field being edited, driven without a window: a key press (dispatched to every key handler, as the
// runner does) followed by the frame it asks for (view, layout with the edited text re-laid out, drawing
// into the scene), and a drag-selection move over a long wrapped field followed by its frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <ui/app.h>
#include <ui/text_field.h>
#include <ui/window_state.h>

namespace {

struct Form {
    ui::TextState field;
};
using K = ui::Builders<Form>;
using AppState = K::AppState;
using Node = K::Node;

constexpr float window_width = 350, window_height = 250;
constexpr ui::ViewId field_id = 0x5eed;

Node form_view(Form&, AppState&)
{
    ui::TextField<Form> field(
        field_id, {[](Form& f) { return f.field; }, [](Form& f, ui::TextState t) { f.field = std::move(t); }});
    field.font_size(14).text_fill({1, 1, 1, 1}).background_fill({0.2f, 0.2f, 0.2f, 1}).padding(4).wrap(true);
    field.on_edit([](Form&, AppState&, std::optional<std::string>) {});
    return K::column(K::space().height(20), std::move(field).finish().width(window_width - 40).pad(20, 20, 0, 0),
                     K::space());
}

struct Window {
    Form form;
    AppState app;
    ui::detail::WindowState& internals = ui::detail::window_state(app);
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

    explicit Window(std::string text)
    {
        form.field.text = std::move(text);
        draw(16);
        // The click that starts editing, as the dispatch delivers it, then the press that places the caret.
        const auto registry = internals.gestures;
        for (const auto& entry : registry) {
            if (entry.id != ui::text_field_gesture_id(field_id) || !entry.handler.interaction_type.click) continue;
            internals.cursor_position = ui::Point{entry.area.x + 2.0, entry.area.y + 2.0};
            entry.handler.interaction_handler(&form, app,
                                              ui::interaction::Click{*internals.cursor_position, entry.area, {}});
        }
        if (!app.editing) std::abort();
        app.editing->editor.mouse_pressed(contexts(), now);
        for (int i = 0; i < 3; ++i) draw(300);
    }
    platform::text::Contexts contexts() { return {internals.font_context, internals.layout_context}; }
    void draw(int elapsed_ms)
    {
        now += std::chrono::milliseconds(elapsed_ms);
        internals.now = now;
        internals.scene.reset();
        internals.gestures.clear();
        layout::Layout<Form, AppState>::draw(K::dynamic(form_view), {0, 0, window_width, window_height}, form, app);
    }
    void key(const ui::Key& key)
    {
        const auto registry = internals.gestures;
        for (const auto& entry : registry)
            if (entry.handler.interaction_type.key && entry.handler.interaction_handler)
                entry.handler.interaction_handler(&form, app, ui::interaction::KeyPress{key});
    }
};

// Typing and erasing one character in turn keeps the field at 20 characters.
void TextField_KeyPressAndFrame(benchmark::State& bench)
{
    Window w("#7146e8 oklch(0.5 0.");
    const ui::Key typed{ui::Key::Kind::Character, "1"}, erase{ui::Key::Kind::Named, "Backspace"};
    bool type = true;
    for (auto _ : bench) {
        w.key(type ? typed : erase);
        type = !type;
        w.draw(16);
        benchmark::DoNotOptimize(w.internals.scene.commands().data());
    }
    bench.counters["chars"] = double(w.app.editing->editor.text().size());
}
BENCHMARK(TextField_KeyPressAndFrame);

// 200 characters that wrap to five lines in the field.
std::string long_text()
{
    std::string text;
    while (text.size() < 200) text += "colour picker ";
    text.resize(200);
    return text;
}

// Where the pointer is at drag step `step`, relative to the content: back and forth over the lines.
ui::PointerPosition drag_point(const layout::Area& area, int step)
{
    return {10 + float((step * 37) % int(area.width - 20)), 2 + float((step * 7) % int(area.height - 4))};
}

// The pointer held since the press at the start; every move changes the selection and asks for a frame.
void TextField_DragMoveAndFrame(benchmark::State& bench)
{
    Window w(long_text());
    const layout::Area area = w.app.editing->area;
    int step = 0;
    for (auto _ : bench) {
        const ui::PointerPosition p = drag_point(area, step++);
        w.internals.cursor_position = ui::Point{area.x + p.x, area.y + p.y};
        w.app.editing->editor.mouse_moved(p.x, p.y, w.contexts());
        w.draw(16);
        benchmark::DoNotOptimize(w.internals.scene.commands().data());
    }
    bench.counters["lines"] = double(w.app.editing->editor.engine.layout(w.contexts()).lines().size());
}
BENCHMARK(TextField_DragMoveAndFrame);

// The move alone: hit-testing the layout and extending the selection.
void TextField_DragMove(benchmark::State& bench)
{
    Window w(long_text());
    const layout::Area area = w.app.editing->area;
    int step = 0;
    for (auto _ : bench) {
        const ui::PointerPosition p = drag_point(area, step++);
        w.app.editing->editor.mouse_moved(p.x, p.y, w.contexts());
        benchmark::DoNotOptimize(w.app.editing->editor.engine.selection());
    }
}
BENCHMARK(TextField_DragMove);

}  // namespace
