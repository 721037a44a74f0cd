#pragma once
// What an animated value needs: a float form for the timing arithmetic, and blending for what is drawn.
//
// Both are free functions found by argument-dependent lookup, so another module adds a type by declaring, in
// the type's own namespace:
//     float float_form(const Channel& c);                                  // its float form
//     Channel interpolated(const Channel& self, const Channel& other, float ratio);
// Ratios outside 0..1 occur (the Back and Elastic curves overshoot); each type decides how to treat them.

#include <concepts>

namespace animation {

// other × ratio + self × (1 − ratio): exact at both ends, and extrapolates past them.
inline float interpolated(float self, float other, float ratio) { return other * ratio + self * (1.0f - ratio); }

inline float float_form(float value) { return value; }
inline float float_form(bool value) { return value ? 1.0f : 0.0f; }

template <class T>
concept Interpolable = requires(const T& value, float ratio)
{
    {
        interpolated(value, value, ratio)
        } -> std::same_as<T>;
};

// A type that can be held by `Animated`: comparable, copyable, with a float form.
template <class T>
concept Animatable = std::copyable<T> && std::equality_comparable<T> && requires(const T& value)
{
    {
        float_form(value)
        } -> std::same_as<float>;
};

}  // namespace animation
