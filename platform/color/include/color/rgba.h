#pragma once
// The one colour value of the program: the colour model converts into it, the renderer's display list
// draws with it, and the toolkit animates it.

namespace platform::color {

// sRGB, 0..1 nominal, not premultiplied.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Channel by channel, other × ratio + self × (1 − ratio), unclamped: this is the blend the animation
// library finds by argument-dependent lookup, so hover and press colours can glide between two colours.
inline Rgba interpolated(const Rgba& self, const Rgba& other, float ratio)
{
    auto mix = [ratio](float a, float b) { return b * ratio + a * (1.0f - ratio); };
    return {mix(self.r, other.r), mix(self.g, other.g), mix(self.b, other.b), mix(self.a, other.a)};
}

}  // namespace platform::color
