// The per-frame cost of animated values: every view animates five values per frame, every shape up to ten.

#include <animation/animated.h>
#include <animation/easing.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstddef>

namespace {

using namespace std::chrono_literals;
using animation::Animated;
using animation::Easing;

// One query of a float half way through a 200 ms EaseOut transition, on the real clock's time type.
void animate_float_mid_transition(benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    Animated<float> width(0.0f, Easing::EaseOut, 200.0f);
    animation::transition(width, 100.0f, t0);
    auto now = t0 + 100ms;
    for (auto _ : state) {
        benchmark::DoNotOptimize(width);
        benchmark::DoNotOptimize(now);
        benchmark::DoNotOptimize(animation::animate(width, now));
    }
}
BENCHMARK(animate_float_mid_transition);

// The frame's "is anything still moving" question.
void in_progress_mid_transition(benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    Animated<float> width(0.0f, Easing::EaseOut, 200.0f);
    animation::transition(width, 100.0f, t0);
    auto now = t0 + 100ms;
    for (auto _ : state) {
        benchmark::DoNotOptimize(width);
        benchmark::DoNotOptimize(now);
        benchmark::DoNotOptimize(animation::in_progress(width, now));
    }
}
BENCHMARK(in_progress_mid_transition);

// Each curve over 64 points spread across 0..1, so every branch of the piecewise curves is taken.
void value_of_curve(benchmark::State& state)
{
    const auto kind = static_cast<Easing::Kind>(state.range(0));
    const Easing easing = kind == Easing::Custom ? Easing::custom([](float x) { return x * x; }) : Easing(kind);
    std::array<float, 64> xs;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        xs[i] = static_cast<float>(i) / static_cast<float>(xs.size() - 1);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(animation::value(easing, xs[i]));
        i = (i + 1) % xs.size();
    }
    state.SetLabel(animation::name(kind));
}
BENCHMARK(value_of_curve)->DenseRange(0, Easing::Custom);

}  // namespace

BENCHMARK_MAIN();
