#include <render/path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::render {
namespace {

double distance_to_segment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double distance_to_polyline(Point p, const std::vector<Point>& line)
{
    double best = INFINITY;
    for (std::size_t i = 1; i < line.size(); ++i) best = std::min(best, distance_to_segment(p, line[i - 1], line[i]));
    return best;
}

Point cubic_at(Point p0, Point p1, Point p2, Point p3, double t)
{
    const double u = 1 - t;
    return {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
            u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
}

struct CurveCase {
    const char* name;
    Point p0, p1, p2, p3;  // a quad when `quad` (p1 control, p2 end)
    bool quad;
};

// Every point of the true curve lies within the tolerance of the polyline, and the polyline does not
// use wildly more points than needed.
TEST(PathFlatten, StaysWithinToleranceOfTheCurve)
{
    const CurveCase cases[] = {
        {"gentle quad", {0, 0}, {50, 40}, {100, 0}, {}, true},
        {"sharp quad", {0, 0}, {500, 500}, {0, 10}, {}, true},
        {"s-shaped cubic", {0, 0}, {100, 200}, {0, -200}, {100, 0}, false},
        {"cusp cubic", {0, 0}, {100, 100}, {0, 100}, {100, 0}, false},
        {"straight cubic", {0, 0}, {10, 0}, {20, 0}, {30, 0}, false},
    };
    for (const CurveCase& c : cases) {
        for (double tolerance : {1.0, 0.1, 0.01}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << tolerance);
            Path path;
            path.move_to(c.p0);
            if (c.quad)
                path.quad_to(c.p1, c.p2);
            else
                path.cubic_to(c.p1, c.p2, c.p3);
            const auto lines = path.flatten(tolerance);
            ASSERT_EQ(lines.size(), 1u);
            const auto& line = lines[0];
            EXPECT_EQ(line.front(), c.p0);
            EXPECT_EQ(line.back(), c.quad ? c.p2 : c.p3);
            double worst = 0;
            for (int i = 0; i <= 2000; ++i) {
                const double t = i / 2000.0;
                const Point on_curve = c.quad ? cubic_at(c.p0, {c.p0.x + 2.0 / 3 * (c.p1.x - c.p0.x),
                                                                c.p0.y + 2.0 / 3 * (c.p1.y - c.p0.y)},
                                                         {c.p2.x + 2.0 / 3 * (c.p1.x - c.p2.x),
                                                          c.p2.y + 2.0 / 3 * (c.p1.y - c.p2.y)},
                                                         c.p2, t)
                                              : cubic_at(c.p0, c.p1, c.p2, c.p3, t);
                worst = std::max(worst, distance_to_polyline(on_curve, line));
            }
            EXPECT_LE(worst, tolerance * 1.001);
            if (line.size() > 2) {
                EXPECT_GT(worst, tolerance / 40) << "far more segments than needed: " << line.size();
            }
        }
    }
}

TEST(PathFlatten, CircleStaysOnItsRadius)
{
    const auto lines = Path::circle(50, 50, 100).flatten(0.01);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].front(), lines[0].back()) << "a closed path flattens to a closed polyline";
    // An optimal polyline needs about pi * sqrt(r / (2 tol)) = 222 chords; a few times that is fine.
    EXPECT_LT(lines[0].size(), 1200u);
    for (Point p : lines[0]) {
        // Four cubic arcs deviate from the true circle by 0.027 % of the radius.
        EXPECT_NEAR(std::hypot(p.x - 50, p.y - 50), 100, 0.01 + 0.03);
    }
}

TEST(PathFlatten, SubpathsAndImplicitStarts)
{
    Path path;
    path.move_to({0, 0}).line_to({10, 0}).line_to({10, 10}).close();
    path.line_to({0, 10});  // continues from where the closed subpath started
    path.move_to({5, 5});   // a lone move draws nothing
    path.move_to({20, 20}).line_to({30, 20});
    const auto lines = path.flatten(0.1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
    EXPECT_EQ(lines[1], (std::vector<Point>{{0, 0}, {0, 10}}));
    EXPECT_EQ(lines[2], (std::vector<Point>{{20, 20}, {30, 20}}));
}

TEST(PathBuilders, RoundedRectShrinksOverlappingRadiiLikeCss)
{
    struct Case {
        const char* name;
        double x, y, width, height;
        CornerRadii radii;
        double expected_top_left, expected_top_right;  // radii after shrinking
        double left, top;                              // normalised origin
    };
    const Case cases[] = {
        {"fits", 0, 0, 100, 50, {10, 20, 10, 20}, 10, 20, 0, 0},
        {"top edge 12 > 10 shrinks everything by 10/12", 0, 0, 10, 40, {8, 4, 1, 1}, 8 * 10 / 12.0, 4 * 10 / 12.0, 0, 0},
        {"pill from huge radii", 0, 0, 40, 20, {100, 100, 100, 100}, 10, 10, 0, 0},
        {"negative size is normalised", 40, 20, -40, -20, {5, 5, 5, 5}, 5, 5, 0, 0},
        {"negative radius counts as its size", 0, 0, 40, 20, {-5, 5, 5, 5}, 5, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Path path = Path::rounded_rect(c.x, c.y, c.width, c.height, c.radii);
        ASSERT_GE(path.points().size(), 2u);
        // The outline starts after the top-left arc and runs to the start of the top-right arc.
        EXPECT_NEAR(path.points()[0].x, c.left + c.expected_top_left, 1e-9);
        EXPECT_NEAR(path.points()[0].y, c.top, 1e-9);
        EXPECT_NEAR(path.points()[1].x, c.left + std::abs(c.width) - c.expected_top_right, 1e-9);
        // Every flattened point stays inside the box.
        for (const auto& line : path.flatten(0.01))
            for (Point p : line) {
                EXPECT_GE(p.x, c.left - 1e-9);
                EXPECT_LE(p.x, c.left + std::abs(c.width) + 1e-9);
                EXPECT_GE(p.y, c.top - 1e-9);
                EXPECT_LE(p.y, c.top + std::abs(c.height) + 1e-9);
            }
    }
}

TEST(PathFlatten, DegenerateInputStaysBounded)
{
    Path path;
    path.move_to({0, 0}).cubic_to({1e300, 0}, {-1e300, 1e300}, {0, 1}).quad_to({NAN, 0}, {1, 1});
    const auto lines = path.flatten(1e-12);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].size(), 2u * 4096 + 1);
}

}  // namespace
}  // namespace platform::render
