#include "render/path.h"

#include <algorithm>
#include <cmath>

namespace platform::render {

namespace {

// Cubic Bézier handle length for a quarter circle of radius 1.
constexpr double kappa = 0.5522847498307936;

// Segments are capped so a huge or degenerate curve cannot blow up memory.
constexpr double max_segments = 4096;

double length(Point p) { return std::hypot(p.x, p.y); }

// Uniform subdivision into n chords deviates from a curve by at most max|B''| / (8 n²).
std::size_t segments_for(double second_derivative_bound, double tolerance)
{
    double n = std::ceil(std::sqrt(second_derivative_bound / (8 * tolerance)));
    if (!std::isfinite(n) || n < 1) return 1;
    return std::size_t(std::min(n, max_segments));
}

}  // namespace

Path& Path::move_to(Point p)
{
    verbs_.push_back(Verb::Move);
    points_.push_back(p);
    return *this;
}

Path& Path::line_to(Point p)
{
    verbs_.push_back(Verb::Line);
    points_.push_back(p);
    return *this;
}

Path& Path::quad_to(Point control, Point end)
{
    verbs_.push_back(Verb::Quad);
    points_.push_back(control);
    points_.push_back(end);
    return *this;
}

Path& Path::cubic_to(Point control1, Point control2, Point end)
{
    verbs_.push_back(Verb::Cubic);
    points_.push_back(control1);
    points_.push_back(control2);
    points_.push_back(end);
    return *this;
}

Path& Path::close()
{
    verbs_.push_back(Verb::Close);
    return *this;
}

Path Path::rect(double x, double y, double width, double height)
{
    Path path;
    path.move_to({x, y}).line_to({x + width, y}).line_to({x + width, y + height}).line_to({x, y + height}).close();
    return path;
}

Path Path::rounded_rect(double x, double y, double width, double height, CornerRadii radii)
{
    if (width < 0) x += width, width = -width;
    if (height < 0) y += height, height = -height;
    double tl = std::abs(radii.top_left), tr = std::abs(radii.top_right);
    double br = std::abs(radii.bottom_right), bl = std::abs(radii.bottom_left);
    // 10 × 10 with radii 8 and 4 on the top edge: 12 > 10, so every radius shrinks by 10/12.
    double factor = 1;
    auto limit = [&](double side, double a, double b) {
        if (a + b > side) factor = std::min(factor, side / (a + b));
    };
    limit(width, tl, tr);
    limit(width, bl, br);
    limit(height, tl, bl);
    limit(height, tr, br);
    tl *= factor, tr *= factor, br *= factor, bl *= factor;
    if (tl + tr + br + bl == 0) return rect(x, y, width, height);

    const double right = x + width, bottom = y + height;
    Path path;
    path.move_to({x + tl, y});
    path.line_to({right - tr, y});
    if (tr > 0) path.cubic_to({right - tr * (1 - kappa), y}, {right, y + tr * (1 - kappa)}, {right, y + tr});
    path.line_to({right, bottom - br});
    if (br > 0)
        path.cubic_to({right, bottom - br * (1 - kappa)}, {right - br * (1 - kappa), bottom}, {right - br, bottom});
    path.line_to({x + bl, bottom});
    if (bl > 0) path.cubic_to({x + bl * (1 - kappa), bottom}, {x, bottom - bl * (1 - kappa)}, {x, bottom - bl});
    path.line_to({x, y + tl});
    if (tl > 0) path.cubic_to({x, y + tl * (1 - kappa)}, {x + tl * (1 - kappa), y}, {x + tl, y});
    path.close();
    return path;
}

Path Path::circle(double cx, double cy, double r)
{
    r = std::abs(r);
    const double k = r * kappa;
    Path path;
    path.move_to({cx + r, cy});
    path.cubic_to({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r});
    path.cubic_to({cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy});
    path.cubic_to({cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r});
    path.cubic_to({cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy});
    path.close();
    return path;
}

std::vector<std::vector<Point>> Path::flatten(double tolerance) const
{
    if (!(tolerance > 0)) tolerance = 0.01;
    std::vector<std::vector<Point>> polylines;
    Point current{}, start{};
    const Point* p = points_.data();
    auto open = [&]() -> std::vector<Point>& {
        // Drawing without a preceding move starts at the current point, as in cairo.
        if (polylines.empty() || polylines.back().empty()) {
            if (polylines.empty()) polylines.emplace_back();
            polylines.back().push_back(current);
            start = current;
        }
        return polylines.back();
    };
    for (Verb verb : verbs_) {
        switch (verb) {
        case Verb::Move:
            if (!polylines.empty() && polylines.back().size() == 1) polylines.back().clear();
            if (polylines.empty() || !polylines.back().empty()) polylines.emplace_back();
            current = start = *p++;
            polylines.back().push_back(current);
            break;
        case Verb::Line:
            open().push_back(*p);
            current = *p++;
            break;
        case Verb::Quad: {
            auto& line = open();
            const Point c = p[0], e = p[1];
            p += 2;
            // B''(t) = 2 (p0 - 2 p1 + p2), constant.
            const double bound = 2 * length({current.x - 2 * c.x + e.x, current.y - 2 * c.y + e.y});
            const std::size_t n = segments_for(bound, tolerance);
            for (std::size_t i = 1; i <= n; ++i) {
                const double t = double(i) / double(n), u = 1 - t;
                line.push_back({u * u * current.x + 2 * u * t * c.x + t * t * e.x,
                                u * u * current.y + 2 * u * t * c.y + t * t * e.y});
            }
            line.back() = e;
            current = e;
            break;
        }
        case Verb::Cubic: {
            auto& line = open();
            const Point c1 = p[0], c2 = p[1], e = p[2];
            p += 3;
            // B''(t) = 6 ((1 - t) (p0 - 2 p1 + p2) + t (p1 - 2 p2 + p3)), bounded by its endpoints.
            const double bound = 6 * std::max(length({current.x - 2 * c1.x + c2.x, current.y - 2 * c1.y + c2.y}),
                                              length({c1.x - 2 * c2.x + e.x, c1.y - 2 * c2.y + e.y}));
            const std::size_t n = segments_for(bound, tolerance);
            for (std::size_t i = 1; i <= n; ++i) {
                const double t = double(i) / double(n), u = 1 - t;
                const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                line.push_back({a * current.x + b * c1.x + c * c2.x + d * e.x,
                                a * current.y + b * c1.y + c * c2.y + d * e.y});
            }
            line.back() = e;
            current = e;
            break;
        }
        case Verb::Close:
            if (!polylines.empty() && !polylines.back().empty()) {
                // A closed polyline ends where it started; the next drawing starts a new one there.
                polylines.back().push_back(start);
                polylines.emplace_back();
            }
            current = start;
            break;
        }
    }
    std::erase_if(polylines, [](const std::vector<Point>& line) { return line.size() < 2; });
    return polylines;
}

}  // namespace platform::render
