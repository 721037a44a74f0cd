// parse_color as the clipboard and the saved state use it: a mix of inputs, including the "#" retry and
// failures. Goal: at most 1 µs per call.
#include <app/color_modes.h>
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

}  // namespace
