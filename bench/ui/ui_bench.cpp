// A picker-sized window (about 40 views: rects, texts, 6 SVG icons in nested rows, columns and stacks):
// the toolkit's share of a frame (build, layout, draw into the scene) against the cairo raster of that
// scene, with nothing changed since the last frame and with every colour animating.
//
// Compare within one run: Toolkit/Unchanged ÷ Raster, Frame/Unchanged ÷ Raster, Toolkit/Animating ÷
// Toolkit/Unchanged.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>

#include <render/renderer.h>
#include <ui/app.h>
#include <ui/window_state.h>

namespace {

struct Picker {
    float hue = 0;  // every colour of the window follows it
    std::string text = "oklch(0.70 0.15 120)";
};
using K = ui::Builders<Picker>;
using AppState = K::AppState;
using Node = K::Node;

constexpr std::uint32_t window_width = 350, window_height = 250;

const std::array<std::string, 6> icons = {
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><circle cx="8" cy="8" r="6" fill="none" stroke="#000" stroke-width="1.5"/><path d="M8 2a6 6 0 0 1 0 12z"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect x="2" y="4" width="12" height="8" rx="4" fill="none" stroke="#000" stroke-width="1.5"/><circle cx="6" cy="8" r="2"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><path d="M5 2h6v2h2v10H3V4h2z" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect x="5" y="5" width="9" height="9" rx="1.5" fill="none" stroke="#000" stroke-width="1.5"/><path d="M2 11V3a1 1 0 0 1 1-1h8" fill="none" stroke="#000" stroke-width="1.5"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><path d="M8 2v9M4 7l4 4 4-4M3 14h10" fill="none" stroke="#000" stroke-width="1.5" stroke-linecap="round"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><path d="M13 8a5 5 0 1 1-1.5-3.5M13 2v3h-3" fill="none" stroke="#000" stroke-width="1.5" stroke-linecap="round"/></svg>)",
};

ui::Color tone(float hue, float offset, float light)
{
    float h = hue + offset;
    return {light, 0.5f + 0.4f * std::sin(h), 0.5f + 0.4f * std::cos(h), 1};
}

// Part ids of repeated controls: the control's id XOR a per-part constant, as controls do.
Node slider(ui::ViewId id, int index, Picker& p)
{
    const float o = float(index);
    auto label = K::view(ui::text(id ^ ui::id(), std::string(1, "LCH"[index])).font_size(12).fill(tone(p.hue, o, 0.9f)))
                     .finish();
    auto field = K::stack(
        K::view(ui::rect(id ^ ui::id()).fill(tone(p.hue, o, 0.2f)).corner_rounding(4).stroke(tone(p.hue, o, 0.6f), 1))
            .on_click([](Picker&, AppState&, ui::Point, layout::Area, ui::ClickPhase) {})
            .finish(),
        K::view(ui::text(id ^ ui::id(), "0.70").font_size(12).fill(tone(p.hue, o, 0.9f))).finish());
    auto strip = K::stack(K::view(ui::rect(id ^ ui::id()).fill(tone(p.hue, o, 0.4f)).corner_rounding(6))
                              .on_drag([](Picker&, AppState&, ui::DragPhase, const ui::interaction::DragInfo&) {})
                              .finish()
                              .height(12),
                          K::view(ui::circle(id ^ ui::id()).fill(tone(p.hue, o, 0.95f))).finish().width(10).height(10));
    return K::row_spaced(6, std::move(label).width(14), std::move(field).width(60).height(22),
                         std::move(strip).expand_x());
}

Node button(ui::ViewId id, int index, Picker& p)
{
    const float o = float(index) * 0.5f;
    return K::stack(K::view(ui::rect(id ^ ui::id()).fill(tone(p.hue, o, 0.3f)).corner_rounding(8))
                        .on_hover([](Picker&, AppState&, bool) {})
                        .on_click([](Picker&, AppState&, ui::Point, layout::Area, ui::ClickPhase) {})
                        .finish(),
                    K::view(ui::svg(id ^ ui::id(), icons[std::size_t(index)]).fill(tone(p.hue, o, 0.9f)))
                        .finish()
                        .width(16)
                        .height(16))
        .width(36)
        .height(28);
}

Node toggle(ui::ViewId id, int index, Picker& p, const char* label)
{
    const float o = float(index) + 4;
    auto track = K::stack(K::view(ui::rect(id ^ ui::id()).fill(tone(p.hue, o, 0.3f)).corner_rounding(8))
                              .on_click([](Picker&, AppState&, ui::Point, layout::Area, ui::ClickPhase) {})
                              .finish(),
                          K::view(ui::circle(id ^ ui::id()).fill(tone(p.hue, o, 0.9f))).finish().width(12).height(12));
    return K::row_spaced(4, std::move(track).width(30).height(16),
                         K::view(ui::text(id ^ ui::id(), label).font_size(11).fill(tone(p.hue, o, 0.8f))).finish());
}

Node picker_view(Picker& p, AppState&)
{
    auto swatch = K::stack(
        K::view(ui::rect(ui::id()).fill(tone(p.hue, 0, 0.7f)).corner_rounding(10)).finish(),
        K::view(ui::text(ui::id(), p.text).font_size(18).font_weight(500).fill(tone(p.hue, 1, 0.1f))).finish());
    std::vector<Node> sliders;
    for (int i = 0; i < 3; ++i) sliders.push_back(slider(ui::id() ^ std::uint64_t(i), i, p));
    std::vector<Node> buttons;
    for (int i = 0; i < 6; ++i) buttons.push_back(button(ui::id() ^ std::uint64_t(i), i, p));
    auto status =
        K::row_spaced(8, K::view(ui::text(ui::id(), "Up to date").font_size(11).fill(tone(p.hue, 2, 0.6f))).finish(),
                      K::space(), K::view(ui::text(ui::id(), "").font_size(11).fill(tone(p.hue, 2.5f, 0.6f))).finish(),
                      K::view(ui::text(ui::id(), "0.5.2").font_size(11).fill(tone(p.hue, 2.7f, 0.5f))).finish());
    auto toggles = K::row_spaced(12, toggle(ui::id(), 0, p, "Dark"), toggle(ui::id(), 1, p, "OKLCH"));
    auto content = K::column_spaced(8, std::move(swatch).height(70), K::column_spaced(6, std::move(sliders)),
                                    std::move(toggles), K::row_spaced(6, std::move(buttons)), std::move(status));
    return K::stack(K::view(ui::rect(ui::id()).fill(tone(p.hue, 3, 0.05f))).finish().expand(),
                    std::move(content).pad(10));
}

// The toolkit's state as the runner keeps it, driven without a window: one frame = view, layout, draw.
struct Window {
    Picker picker;
    AppState app;
    ui::detail::WindowState& internals = ui::detail::window_state(app);
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    platform::render::Renderer renderer;
    platform::render::Frame frame;

    Window()
    {
        for (int i = 0; i < 3; ++i) draw(16);  // caches filled, first animations over
        raster();
        draw(1000);
    }
    void draw(int elapsed_ms)
    {
        now += std::chrono::milliseconds(elapsed_ms);
        internals.now = now;
        internals.scene.reset();
        internals.gestures.clear();
        layout::Layout<Picker, AppState>::draw(K::dynamic(picker_view), {0, 0, window_width, window_height}, picker,
                                               app);
    }
    void raster() { renderer.render(internals.scene, window_width, window_height, {0, 0, 0, 1}, frame); }
    std::size_t views() const { return internals.animation_bank.records.size(); }
};

void Toolkit_Unchanged(benchmark::State& bench)
{
    Window w;
    for (auto _ : bench) {
        w.draw(16);
        benchmark::DoNotOptimize(w.internals.scene.commands().data());
    }
    bench.counters["views"] = double(w.views());
}
BENCHMARK(Toolkit_Unchanged);

// Every colour retargets every frame, so every colour animation runs all the time.
void Toolkit_Animating(benchmark::State& bench)
{
    Window w;
    for (auto _ : bench) {
        w.picker.hue += 0.05f;
        w.draw(16);
        benchmark::DoNotOptimize(w.internals.scene.commands().data());
    }
}
BENCHMARK(Toolkit_Animating);

void Raster(benchmark::State& bench)
{
    Window w;
    for (auto _ : bench) {
        w.raster();
        benchmark::DoNotOptimize(w.frame.pixels.data());
    }
}
BENCHMARK(Raster);

void Frame_Unchanged(benchmark::State& bench)
{
    Window w;
    for (auto _ : bench) {
        w.draw(16);
        w.raster();
        benchmark::DoNotOptimize(w.frame.pixels.data());
    }
}
BENCHMARK(Frame_Unchanged);

void Frame_Animating(benchmark::State& bench)
{
    Window w;
    for (auto _ : bench) {
        w.picker.hue += 0.05f;
        w.draw(16);
        w.raster();
        benchmark::DoNotOptimize(w.frame.pixels.data());
    }
}
BENCHMARK(Frame_Animating);

}  // namespace
