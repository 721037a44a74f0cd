// parse_color as the clipboard and the saved state use it: a mix of inputs, including the "#" retry and
// failures. Goal: at most 1 µs per call. Every copy form's text of one colour together: at most 20 µs.
#include <app/color_modes.h>
#include <app/formats.h>
#include <benchmark/benchmark.h>
#include <color/parse.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> inputs = {
    "#ff8800",
    "ff8800",
    "rgb(255 136 0)",
    "rgba(255, 136, 0, 0.5)",
    "oklch(0.70 0.15 120)",
    "oklch(70% 0.15 120deg / 50%)",
    "hsl(120 100% 50%)",
    "color(srgb 1 0.5 0)",
    "rebeccapurple",
    "  LightGoldenrodYellow  ",
    "not a colour",
    "",
};

void parse_color_mix(benchmark::State& bench)
{
    std::size_t i = 0;
    for (auto _ : bench) {
        auto parsed = app::parse_color(inputs[i]);
        benchmark::DoNotOptimize(parsed);
        i = i + 1 == inputs.size() ? 0 : i + 1;
    }
}
BENCHMARK(parse_color_mix);

void css_parse_mix(benchmark::State& bench)
{
    std::size_t i = 0;
    for (auto _ : bench) {
        auto color = platform::color::parse(inputs[i]);
        benchmark::DoNotOptimize(color);
        i = i + 1 == inputs.size() ? 0 : i + 1;
    }
}
BENCHMARK(css_parse_mix);

void update_text(benchmark::State& bench)
{
    const auto color = app::ColorValue::oklch(0.7f, 0.15f, 120.4f);
    for (auto _ : bench) {
        auto text = app::color_text(color);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(update_text);

// Inside sRGB, then outside it, where gamut mapping's binary search runs (the far one takes the most steps).
const app::ColorValue form_colors[] = {
    app::ColorValue::rgb(0.2f, 0.4f, 0.6f),
    app::ColorValue::oklch(0.7f, 0.2f, 30),
    app::ColorValue::oklch(0.7f, 0.4f, 30),
};
const char* const form_color_names[] = {"srgb", "p3_red", "far_red"};

void all_forms(benchmark::State& bench)
{
    const app::ColorValue& color = form_colors[bench.range(0)];
    bench.SetLabel(form_color_names[bench.range(0)]);
    for (auto _ : bench) {
        auto texts = app::form_texts(color);
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(all_forms)->DenseRange(0, 2);

}  // namespace
