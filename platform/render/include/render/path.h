#pragma once
// Vector paths and 2D affine transforms, in the units of whoever builds them.

#include <array>
#include <cstdint>
#include <vector>

namespace platform::render {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Maps (x, y) to (xx*x + xy*y + x0, yx*x + yy*y + y0), the cairo_matrix_t convention.
struct Affine {
    double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;

    static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Affine scale(double s) { return scale(s, s); }
    static Affine skew_x(double tangent) { return {1, 0, tangent, 1, 0, 0}; }

    // (a * b) applies b first, then a.
    friend Affine operator*(const Affine& a, const Affine& b)
    {
        return {a.xx * b.xx + a.xy * b.yx, a.yx * b.xx + a.yy * b.yx,        a.xx * b.xy + a.xy * b.yy,
                a.yx * b.xy + a.yy * b.yy, a.xx * b.x0 + a.xy * b.y0 + a.x0, a.yx * b.x0 + a.yy * b.y0 + a.y0};
    }
    Point apply(Point p) const { return {xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }
    friend bool operator==(const Affine&, const Affine&) = default;
};

enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

// Corner radii clockwise from the top left.
struct CornerRadii {
    double top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
};

class Path {
public:
    Path& move_to(Point p);
    Path& line_to(Point p);
    Path& quad_to(Point control, Point end);
    Path& cubic_to(Point control1, Point control2, Point end);
    Path& close();

    static Path rect(double x, double y, double width, double height);
    // Radii are shrunk proportionally where adjacent ones would overlap, as CSS does.
    static Path rounded_rect(double x, double y, double width, double height, CornerRadii radii);
    // Every corner a quarter ellipse with radii rx × ry, each clamped to half its side, as SVG's rect
    // does; square corners when either is zero.
    static Path rounded_rect(double x, double y, double width, double height, double rx, double ry);
    static Path circle(double center_x, double center_y, double radius);
    static Path ellipse(double center_x, double center_y, double radius_x, double radius_y);

    const std::vector<Verb>& verbs() const { return verbs_; }
    const std::vector<Point>& points() const { return points_; }  // 1 per Move/Line, 2 per Quad, 3 per Cubic
    bool empty() const { return verbs_.empty(); }
    friend bool operator==(const Path&, const Path&) = default;

private:
    std::vector<Verb> verbs_;
    std::vector<Point> points_;
};

}  // namespace platform::render
