/*
 * Stores a path as two lists, the verbs and the points they consume in order, and builds the
 * closed shapes on top of the basic appending calls. Both rounded rectangles first turn negative
 * sizes into positive ones and fit the radii to the sides, then share one corner routine or fall
 * back to a plain rectangle. Curved shapes come out as cubic quarter arcs, so they add no verb of
 * their own.
 */
#include "render/path.h"

#include <algorithm>
#include <cmath>

namespace platform::render {

namespace {

// Cubic Bézier handle length for a quarter circle of radius 1.
constexpr double kappa = 0.5522847498307936;

// A rectangle whose corners are quarter ellipses, radii clockwise from the top left as (horizontal,
// vertical), already fitted to the sides. A corner with a zero radius is square.
Path corners_path(double x, double y, double width, double height, const Point (&r)[4])
{
    const Point tl = r[0], tr = r[1], br = r[2], bl = r[3];
    // k is how far a handle stays from the square corner, as a share of the radius: for radius 10
    // it lies about 4.48 from the corner and 5.52 from the arc's end.
    const double right = x + width, bottom = y + height, k = 1 - kappa;
    Path path;
    path.move_to({x + tl.x, y});
    path.line_to({right - tr.x, y});
    // Both parts of a radius must be zero together, as the callers ensure: the line before then
    // already ends on the corner itself when the curve is skipped.
    if (tr.x > 0 && tr.y > 0) path.cubic_to({right - tr.x * k, y}, {right, y + tr.y * k}, {right, y + tr.y});
    path.line_to({right, bottom - br.y});
    if (br.x > 0 && br.y > 0)
        path.cubic_to({right, bottom - br.y * k}, {right - br.x * k, bottom}, {right - br.x, bottom});
    path.line_to({x + bl.x, bottom});
    if (bl.x > 0 && bl.y > 0) path.cubic_to({x + bl.x * k, bottom}, {x, bottom - bl.y * k}, {x, bottom - bl.y});
    path.line_to({x, y + tl.y});
    if (tl.x > 0 && tl.y > 0) path.cubic_to({x, y + tl.y * k}, {x + tl.x * k, y}, {x + tl.x, y});
    path.close();
    return path;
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

// Adds no point, so code walking both lists must not advance in the points here.
Path& Path::close()
{
    verbs_.push_back(Verb::Close);
    return *this;
}

// Sizes are used as given: a single negative one reverses the winding.
Path Path::rect(double x, double y, double width, double height)
{
    Path path;
    path.move_to({x, y}).line_to({x + width, y}).line_to({x + width, y + height}).line_to({x, y + height}).close();
    return path;
}

Path Path::rounded_rect(double x, double y, double width, double height, CornerRadii radii)
{
    // The origin moves before the sign flips: x 10 with width -4 becomes x 6 with width 4.
    if (width < 0) x += width, width = -width;
    if (height < 0) y += height, height = -height;
    double tl = std::abs(radii.top_left), tr = std::abs(radii.top_right);
    double br = std::abs(radii.bottom_right), bl = std::abs(radii.bottom_left);
    // 10 × 10 with radii 8 and 4 on the top edge: 12 > 10, so every radius shrinks by 10/12.
    double factor = 1;
    // One factor, the smallest over the four sides, scales all radii and so keeps their
    // proportions. A side of 0 gives factor 0 and square corners.
    auto limit = [&](double side, double a, double b) {
        if (a + b > side) factor = std::min(factor, side / (a + b));
    };
    limit(width, tl, tr);
    limit(width, bl, br);
    limit(height, tl, bl);
    limit(height, tr, br);
    tl *= factor, tr *= factor, br *= factor, bl *= factor;
    if (tl + tr + br + bl == 0) return rect(x, y, width, height);

    const Point radii_xy[4] = {{tl, tl}, {tr, tr}, {br, br}, {bl, bl}};
    return corners_path(x, y, width, height, radii_xy);
}

Path Path::rounded_rect(double x, double y, double width, double height, double rx, double ry)
{
    if (width < 0) x += width, width = -width;
    if (height < 0) y += height, height = -height;
    // Each axis is clamped separately: 20 × 10 with radii 15 and 3 gives 10 and 3. Sizes must be
    // non-negative by now, since clamp needs ordered bounds.
    rx = std::clamp(std::abs(rx), 0.0, width / 2), ry = std::clamp(std::abs(ry), 0.0, height / 2);
    if (rx == 0 || ry == 0) return rect(x, y, width, height);
    const Point radii[4] = {{rx, ry}, {rx, ry}, {rx, ry}, {rx, ry}};
    return corners_path(x, y, width, height, radii);
}

Path Path::circle(double cx, double cy, double r) { return ellipse(cx, cy, r, r); }

Path Path::ellipse(double cx, double cy, double rx, double ry)
{
    // Dropping the signs keeps the winding the same as that of a rectangle with positive sizes.
    rx = std::abs(rx), ry = std::abs(ry);
    const double kx = rx * kappa, ky = ry * kappa;
    Path path;
    path.move_to({cx + rx, cy});
    path.cubic_to({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    path.cubic_to({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    path.cubic_to({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    path.cubic_to({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    path.close();
    return path;
}

}  // namespace platform::render
