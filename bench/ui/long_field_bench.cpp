// A single-line field being edited in a picker-sized window, holding 20 characters or 100 KB: the frame
// after a keystroke and after a caret move, each a key press (dispatched to every key handler, as the
// runner does), the view, layout and drawing, and the raster of the 350 × 250 window.
//
// Compare within one run: Keystroke/102400 ÷ Keystroke/20 (typing into a long field against a short one)
// and CaretMove/102400 ÷ CaretMove/20.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>

#include <render/renderer.h>
#include <ui/app.h>
#include <ui/text_field.h>
#include <ui/window_state.h>

namespace {

struct Picker {
    std::array<ui::TextState, 3> fields;
};
using K = ui::Builders<Picker>;
using AppState = K::AppState;
using Node = K::Node;

constexpr std::uint32_t window_width = 350, window_height = 250;
// Fields take their ids from this by XOR with their index, so the middle one is field_id ^ 1; the
// Window constructor relies on that to find it.
constexpr ui::ViewId field_id = 0xf1e1d;

// The field reads its state through the first lambda, which returns a copy, and writes it back
// through the second. With 100 KB of text such copies are part of what is timed. The index is
// captured by value, as the lambdas may outlive this call.
Node field(std::size_t index)
{
    ui::TextField<Picker> f(field_id ^ index,
                            {[index](Picker& p) { return p.fields[index]; },
                             [index](Picker& p, ui::TextState t) { p.fields[index] = std::move(t); }});
    f.font_size(18)
        .align(platform::text::Alignment::Middle)
        .wrap(false)
        .text_fill({1, 1, 1, 1})
        .cursor_fill({1, 1, 1, 1})
        .selection_fill({1, 1, 1, 0.5f})
        .background_fill({0.12f, 0.12f, 0.12f, 1})
        .border({0.38f, 0.38f, 0.38f, 1}, 1, {1, 1, 1, 1})
        .corner_rounding(5)
        .padding(5)
        .on_edit([](Picker&, AppState&, std::optional<std::string>) {});
    return std::move(f).finish();
}

// Builds the whole tree anew for each draw: a black background, and on it the swatch above three
// columns, each a field over a plain strip.
Node picker_view(Picker&, AppState&)
{
    auto swatch = K::stack(
        K::view(ui::rect(ui::id()).fill({0.4f, 0.6f, 0.9f, 1}).corner_rounding(10).stroke({0.23f, 0.23f, 0.23f, 1}, 1))
            .finish(),
        K::view(ui::text(ui::id(), "oklch(0.70 0.15 250)").font_size(25).font_weight(700)).finish());
    auto strip = [](ui::ViewId id) {
        return K::view(ui::rect(id).fill({0.12f, 0.12f, 0.12f, 1}).corner_rounding(5)).finish().width(66).height(30);
    };
    auto controls =
        K::row_spaced(10, K::column_spaced(5, field(0), strip(ui::id())),
                      K::column_spaced(5, field(1), strip(ui::id())), K::column_spaced(5, field(2), strip(ui::id())));
    return K::stack(K::view(ui::rect(ui::id()).fill({0, 0, 0, 1})).finish().expand(),
                    K::column_spaced(10, std::move(swatch), std::move(controls)).pad(10, 10, 15, 10));
}

// The toolkit's state as the runner keeps it, with the middle field being edited, its caret mid-text.
struct Window {
    Picker picker;
    AppState app;
    // Bound while the members are being constructed, so app must stay declared before it.
    ui::detail::WindowState& internals = ui::detail::window_state(app);
    // A simulated clock that moves only in draw(), so time-dependent behaviour such as caret
    // blinking doesn't hang on how fast the machine runs.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    platform::render::Renderer renderer;
    platform::render::Frame frame;

    // Brings the window into the state to be measured by the route a user would take: draw, click
    // the middle field, then place the caret.
    explicit Window(std::size_t chars)
    {
        const std::string words = "0.70 0.15 250 ";
        std::string text;
        while (text.size() < chars) text += words;
        // The filler is plain ASCII, so it can be cut at any byte; 20 gives "0.70 0.15 250 0.70
        // 0".
        text.resize(chars);
        for (auto& f : picker.fields) f.text = "0.5";
        picker.fields[1].text = text;
        // Drawing registers the gesture handlers; without this first pass the loop below would
        // find no field to click.
        draw(16);
        // Walks a copy, because the handler is given app and may change the list while it runs.
        for (const auto& entry : std::vector<ui::GestureEntry>(internals.gestures)) {
            if (entry.id != ui::text_field_gesture_id(field_id ^ 1) || !entry.handler.interaction_type.click) continue;
            internals.cursor_position = ui::Point{entry.area.x + 2.0, entry.area.y + 2.0};
            entry.handler.interaction_handler(&picker, app,
                                              ui::interaction::Click{*internals.cursor_position, entry.area, {}});
        }
        // Without an active editor the benchmarks would time a window that ignores the keys, so
        // stop here.
        if (!app.editing) std::abort();
        // Start and end are equal, so this is a bare caret: at 10 for 20 characters, at 51200 for
        // 102400.
        app.editing->editor.engine.set_selection({internals.font_context, internals.layout_context}, chars / 2,
                                                 chars / 2);
        // Renders a few frames ahead of timing, so first-use costs in the renderer and layout stay
        // out of the figures.
        for (int i = 0; i < 3; ++i) frame_after(300);
    }
    void draw(int elapsed_ms)
    {
        now += std::chrono::milliseconds(elapsed_ms);
        internals.now = now;
        // Scene and gestures are emptied first since drawing adds to them; otherwise each frame
        // would also carry the content and handlers of earlier ones.
        internals.scene.reset();
        internals.gestures.clear();
        layout::Layout<Picker, AppState>::draw(K::dynamic(picker_view), {0, 0, window_width, window_height}, picker,
                                               app);
    }
    void frame_after(int elapsed_ms)
    {
        draw(elapsed_ms);
        renderer.render(internals.scene, window_width, window_height, {0, 0, 0, 1}, frame);
    }
    // Uses the handlers left by the latest draw, so a frame has to come between keys for them to
    // match the current state.
    void key(const ui::Key& key)
    {
        for (const auto& entry : std::vector<ui::GestureEntry>(internals.gestures))
            if (entry.handler.interaction_type.key && entry.handler.interaction_handler)
                entry.handler.interaction_handler(&picker, app, ui::interaction::KeyPress{key});
    }
};

// Typing and erasing one character in turn keeps the text's length.
void Keystroke(benchmark::State& bench)
{
    Window w(std::size_t(bench.range(0)));
    const ui::Key typed{ui::Key::Kind::Character, "1"}, erase{ui::Key::Kind::Named, "Backspace"};
    bool type = true;
    for (auto _ : bench) {
        w.key(type ? typed : erase);
        type = !type;
        // Advances the simulated clock by 16 ms, about one frame at 60 Hz; nothing sleeps.
        w.frame_after(16);
        benchmark::DoNotOptimize(w.frame.pixels.data());
    }
    // Shows that the keys reached the field: the count is the starting length, or one more if the
    // last key typed.
    bench.counters["chars"] = double(w.app.editing->editor.text().size());
}
BENCHMARK(Keystroke)->Arg(20)->Arg(100 * 1024)->Unit(benchmark::kMillisecond);

// The caret steps left and back, for example 10, 9, 10, so it stays mid-text and the text is
// unchanged. Set against Keystroke, this shows what editing adds to a frame.
void CaretMove(benchmark::State& bench)
{
    Window w(std::size_t(bench.range(0)));
    const ui::Key left{ui::Key::Kind::Named, "ArrowLeft"}, right{ui::Key::Kind::Named, "ArrowRight"};
    bool go_left = true;
    for (auto _ : bench) {
        w.key(go_left ? left : right);
        go_left = !go_left;
        w.frame_after(16);
        benchmark::DoNotOptimize(w.frame.pixels.data());
    }
}
BENCHMARK(CaretMove)->Arg(20)->Arg(100 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
