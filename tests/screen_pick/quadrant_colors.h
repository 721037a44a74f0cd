#pragma once
// The colours of the quadrants window: top left, top right, bottom left, bottom right. No two share a
// channel value, so a channel read from the wrong place or order shows.
struct QuadrantColor {
    int r, g, b;
};
inline constexpr QuadrantColor quadrant_colors[4] = {{200, 30, 40}, {20, 180, 60}, {50, 70, 220}, {240, 230, 10}};
