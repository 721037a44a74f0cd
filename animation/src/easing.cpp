#include <animation/easing.h>

#include <cmath>
#include <iterator>
#include <numbers>

namespace animation {

namespace {

float squared(float v) { return v * v; }
float cubed(float v) { return v * v * v; }
float power4(float v) { return squared(squared(v)); }
float power5(float v) { return power4(v) * v; }

constexpr float pi = std::numbers::pi_v<float>;
constexpr float c1 = 1.70158f;
constexpr float c2 = c1 * 1.525f;
constexpr float c3 = c1 + 1.0f;
constexpr float c4 = 2.0f * pi / 3.0f;
constexpr float c5 = 2.0f * pi / 4.5f;

float ease_out_bounce(float x)
{
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (x < 1.0f / d) {
        return n * x * x;
    }
    if (x < 2.0f / d) {
        x -= 1.5f / d;
        return n * x * x + 0.75f;
    }
    if (x < 2.5f / d) {
        x -= 2.25f / d;
        return n * x * x + 0.9375f;
    }
    x -= 2.625f / d;
    return n * x * x + 0.984375f;
}

}  // namespace

// Every "x < 0.5" test sends x = 0.5 to the second branch. The endpoint tests of the exponential and elastic
// curves compare the float exactly, and only at the endpoints each formula names.
float value(const Easing& easing, float x)
{
    switch (easing.kind()) {
    case Easing::Linear:  // x
        return x;
    case Easing::EaseIn:  // 1 − cos(xπ/2)
        return 1.0f - std::cos(x * pi / 2.0f);
    case Easing::EaseOut:  // sin(xπ/2)
        return std::sin(x * pi / 2.0f);
    case Easing::EaseInOut:  // −(cos(πx) − 1)/2
        return -(std::cos(pi * x) - 1.0f) / 2.0f;
    case Easing::EaseInQuad:  // x²
        return x * x;
    case Easing::EaseOutQuad:  // 1 − (1 − x)²
        return 1.0f - (1.0f - x) * (1.0f - x);
    case Easing::EaseInOutQuad:  // x < 0.5: 2x²; else 1 − (2 − 2x)²/2
        return x < 0.5f ? 2.0f * x * x : 1.0f - squared(2.0f - 2.0f * x) / 2.0f;
    case Easing::EaseInCubic:  // x³
        return x * x * x;
    case Easing::EaseOutCubic:  // 1 − (1 − x)³
        return 1.0f - cubed(1.0f - x);
    case Easing::EaseInOutCubic:  // x < 0.5: 4x³; else 1 − (2 − 2x)³/2
        return x < 0.5f ? 4.0f * x * x * x : 1.0f - cubed(2.0f - 2.0f * x) / 2.0f;
    case Easing::EaseInQuart:  // x⁴
        return x * x * x * x;
    case Easing::EaseOutQuart:  // 1 − (1 − x)⁴
        return 1.0f - power4(1.0f - x);
    case Easing::EaseInOutQuart:  // x < 0.5: 8x⁴; else 1 − (2 − 2x)⁴/2
        return x < 0.5f ? 8.0f * x * x * x * x : 1.0f - power4(2.0f - 2.0f * x) / 2.0f;
    case Easing::EaseInQuint:  // x⁵
        return x * x * x * x * x;
    case Easing::EaseOutQuint:  // 1 − (1 − x)⁵
        return 1.0f - power5(1.0f - x);
    case Easing::EaseInOutQuint:  // x < 0.5: 16x⁵; else 1 − (2 − 2x)⁵/2
        return x < 0.5f ? 16.0f * x * x * x * x * x : 1.0f - power5(2.0f - 2.0f * x) / 2.0f;
    case Easing::EaseInExpo:  // x = 0: 0; else 2^(10x − 10)
        return x == 0.0f ? 0.0f : std::exp2(10.0f * x - 10.0f);
    case Easing::EaseOutExpo:  // x = 1: 1; else 1 − 2^(−10x)
        return x == 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * x);
    case Easing::EaseInOutExpo:  // x = 0: 0; x = 1: 1; x < 0.5: 2^(20x − 10)/2; else (2 − 2^(10 − 20x))/2
        if (x == 0.0f) {
            return 0.0f;
        }
        if (x == 1.0f) {
            return 1.0f;
        }
        return x < 0.5f ? std::exp2(20.0f * x - 10.0f) / 2.0f : (2.0f - std::exp2(10.0f - 20.0f * x)) / 2.0f;
    case Easing::EaseInCirc:  // 1 − √(1 − x²)
        return 1.0f - std::sqrt(1.0f - x * x);
    case Easing::EaseOutCirc:  // √(1 − (x − 1)²)
        return std::sqrt(1.0f - (x - 1.0f) * (x - 1.0f));
    case Easing::EaseInOutCirc:  // x < 0.5: (1 − √(1 − (2x)²))/2; else (√(1 − (2 − 2x)²) + 1)/2
        return x < 0.5f ? (1.0f - std::sqrt(1.0f - (2.0f * x) * (2.0f * x))) / 2.0f
                        : (std::sqrt(1.0f - (2.0f - 2.0f * x) * (2.0f - 2.0f * x)) + 1.0f) / 2.0f;
    case Easing::EaseInBack:  // c3x³ − c1x²
        return c3 * x * x * x - c1 * x * x;
    case Easing::EaseOutBack:  // 1 + c3(x − 1)³ + c1(x − 1)²
        return 1.0f + c3 * cubed(x - 1.0f) + c1 * squared(x - 1.0f);
    case Easing::EaseInOutBack:  // x < 0.5: (2x)²((c2 + 1)2x − c2)/2; else ((2x − 2)²((c2 + 1)(2x − 2) + c2) + 2)/2
        return x < 0.5f ? (squared(2.0f * x) * ((c2 + 1.0f) * 2.0f * x - c2)) / 2.0f
                        : (squared(2.0f * x - 2.0f) * ((c2 + 1.0f) * (2.0f * x - 2.0f) + c2) + 2.0f) / 2.0f;
    case Easing::EaseInElastic:  // x = 0: 0; x = 1: 1; else −2^(10x − 10) sin((10x − 10.75)c4)
        if (x == 0.0f) {
            return 0.0f;
        }
        if (x == 1.0f) {
            return 1.0f;
        }
        return -std::exp2(10.0f * x - 10.0f) * std::sin((10.0f * x - 10.75f) * c4);
    case Easing::EaseOutElastic:  // x = 0: 0; x = 1: 1; else 2^(−10x) sin((10x − 0.75)c4) + 1
        if (x == 0.0f) {
            return 0.0f;
        }
        if (x == 1.0f) {
            return 1.0f;
        }
        return std::exp2(-10.0f * x) * std::sin((10.0f * x - 0.75f) * c4) + 1.0f;
    case Easing::EaseInOutElastic:  // x = 0: 0; x = 1: 1; x < 0.5: −2^(20x − 10) sin((20x − 11.125)c5)/2;
                                    // else 2^(10 − 20x) sin((20x − 11.125)c5)/2 + 1
        if (x == 0.0f) {
            return 0.0f;
        }
        if (x == 1.0f) {
            return 1.0f;
        }
        return x < 0.5f ? -(std::exp2(20.0f * x - 10.0f) * std::sin((20.0f * x - 11.125f) * c5)) / 2.0f
                        : std::exp2(10.0f - 20.0f * x) * std::sin((20.0f * x - 11.125f) * c5) / 2.0f + 1.0f;
    case Easing::EaseInBounce:  // 1 − EaseOutBounce(1 − x)
        return 1.0f - ease_out_bounce(1.0f - x);
    case Easing::EaseOutBounce:  // n = 7.5625, d = 2.75: four parabolas joined at 1/d, 2/d and 2.5/d
        return ease_out_bounce(x);
    case Easing::EaseInOutBounce:  // x < 0.5: (1 − EaseOutBounce(1 − 2x))/2; else (1 + EaseOutBounce(2x − 1))/2
        return x < 0.5f ? (1.0f - ease_out_bounce(1.0f - 2.0f * x)) / 2.0f
                        : (1.0f + ease_out_bounce(2.0f * x - 1.0f)) / 2.0f;
    case Easing::Custom:  // the carried function at x
        return easing.function() != nullptr ? (*easing.function())(x) : x;
    }
    return x;
}

const char* name(Easing::Kind kind)
{
    static constexpr const char* names[] = {
        "Linear",          "EaseIn",        "EaseOut",        "EaseInOut",        "EaseInQuad",   "EaseOutQuad",
        "EaseInOutQuad",   "EaseInCubic",   "EaseOutCubic",   "EaseInOutCubic",   "EaseInQuart",  "EaseOutQuart",
        "EaseInOutQuart",  "EaseInQuint",   "EaseOutQuint",   "EaseInOutQuint",   "EaseInExpo",   "EaseOutExpo",
        "EaseInOutExpo",   "EaseInCirc",    "EaseOutCirc",    "EaseInOutCirc",    "EaseInBack",   "EaseOutBack",
        "EaseInOutBack",   "EaseInElastic", "EaseOutElastic", "EaseInOutElastic", "EaseInBounce", "EaseOutBounce",
        "EaseInOutBounce", "Custom",
    };
    static_assert(std::size(names) == Easing::Custom + 1);
    return kind <= Easing::Custom ? names[kind] : "?";
}

}  // namespace animation
