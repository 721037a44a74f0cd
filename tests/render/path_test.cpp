#include <render/path.h>

#include "path_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::render {
namespace {

using testing_support::points_on;

TEST(PathBuilders, CirclesAndEllipsesStayOnTheirOutline)
{
    struct Case {
        Path path;
        double rx, ry;
    };
    const Case cases[] = {
        {Path::circle(50, 50, 100), 100, 100},
        {Path::circle(50, 50, -100), 100, 100},
        {Path::ellipse(50, 50, 100, 20), 100, 20},
    };
    for (const Case& c : cases) {
        const auto points = points_on(c.path);
        EXPECT_EQ(points.front(), points.back()) << "the outline is closed";
        for (Point p : points) {
            // Four cubic arcs deviate from the true ellipse by 0.027 % of the radius.
            EXPECT_NEAR(std::hypot((p.x - 50) / c.rx, (p.y - 50) / c.ry), 1, 0.0003) << c.rx << " x " << c.ry;
        }
    }
}

// SVG's rect: one elliptical radius for every corner, clamped to half of each side.
TEST(PathBuilders, EllipticalCornersAreClampedToHalfTheSides)
{
    const Path path = Path::rounded_rect(10, 20, 100, 40, 80, 5);
    ASSERT_GE(path.points().size(), 3u);
    EXPECT_EQ(path.points()[0], (Point{60, 20}));  // rx clamped to 50: the top edge is all corner
    EXPECT_EQ(path.points()[1], (Point{60, 20}));
    EXPECT_EQ(path.points()[4], (Point{110, 25}));  // the arc ends ry = 5 below the top
    for (Point p : points_on(path)) {
        EXPECT_GE(p.x, 10 - 1e-9);
        EXPECT_LE(p.x, 110 + 1e-9);
        EXPECT_GE(p.y, 20 - 1e-9);
        EXPECT_LE(p.y, 60 + 1e-9);
    }
    EXPECT_EQ(Path::rounded_rect(0, 0, 10, 10, 3, 0).verbs(), Path::rect(0, 0, 10, 10).verbs());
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
        {"top edge 12 > 10 shrinks everything by 10/12",
         0,
         0,
         10,
         40,
         {8, 4, 1, 1},
         8 * 10 / 12.0,
         4 * 10 / 12.0,
         0,
         0},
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
        // Every point of the outline stays inside the box.
        for (Point p : points_on(path)) {
            EXPECT_GE(p.x, c.left - 1e-9);
            EXPECT_LE(p.x, c.left + std::abs(c.width) + 1e-9);
            EXPECT_GE(p.y, c.top - 1e-9);
            EXPECT_LE(p.y, c.top + std::abs(c.height) + 1e-9);
        }
    }
}

}  // namespace
}  // namespace platform::render
