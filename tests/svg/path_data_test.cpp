#include <svg/svg.h>

#include "path_points.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform::svg {
namespace {

using render::Point;
using render::Verb;

struct Expected {
    std::vector<Verb> verbs;
    std::vector<Point> points;
};

TEST(PathData, CommandsAndTheirShorthands)
{
    using enum Verb;
    struct Case {
        const char* data;
        Expected expected;
    };
    const Case cases[] = {
        {"", {}},
        {"M1 2L3 4H5V6Z", {{Move, Line, Line, Line, Close}, {{1, 2}, {3, 4}, {5, 4}, {5, 6}}}},
        {"m1 2l3 4h5v6z", {{Move, Line, Line, Line, Close}, {{1, 2}, {4, 6}, {9, 6}, {9, 12}}}},
        // Pairs after a move are lines, relative after a relative move.
        {"M1 1 2 2 3 3", {{Move, Line, Line}, {{1, 1}, {2, 2}, {3, 3}}}},
        {"m1 1 2 2", {{Move, Line}, {{1, 1}, {3, 3}}}},
        // Numbers run together: signs and second decimal points start new numbers, exponents do not.
        {"M.5.5L-1-2e1", {{Move, Line}, {{0.5, 0.5}, {-1, -20}}}},
        {"M 1,2 , 3,4", {{Move, Line}, {{1, 2}, {3, 4}}}},
        {"M+1e+1 1E-1", {{Move}, {{10, 0.1}}}},
        // Drawing after a close starts from the closed subpath's start.
        {"M1 1L5 1zl0 4", {{Move, Line, Close, Line}, {{1, 1}, {5, 1}, {1, 5}}}},
        {"M0 0C1 1 2 2 3 3S5 5 6 6", {{Move, Cubic, Cubic}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}}},
        // S after something other than a curve uses the current point as its first control.
        {"M0 0L3 3S5 5 6 6", {{Move, Line, Cubic}, {{0, 0}, {3, 3}, {3, 3}, {5, 5}, {6, 6}}}},
        {"M0 0Q1 2 2 0T4 0t2 0", {{Move, Quad, Quad, Quad}, {{0, 0}, {1, 2}, {2, 0}, {3, -2}, {4, 0}, {5, 2}, {6, 0}}}},
        {"M0 0q1 2 2 0", {{Move, Quad}, {{0, 0}, {1, 2}, {2, 0}}}},
        // A zero radius makes the arc a line; an arc to its own start draws nothing.
        {"M0 0A0 5 0 0 1 4 4A5 5 0 0 1 4 4", {{Move, Line}, {{0, 0}, {4, 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const auto path = parse_path_data(c.data);
        ASSERT_TRUE(path) << path.error().message;
        EXPECT_EQ(path.value().verbs(), c.expected.verbs);
        EXPECT_EQ(path.value().points(), c.expected.points);
    }
}

TEST(PathData, ArcsFollowTheirCircle)
{
    struct Case {
        const char* data;
        double cx, cy, r;
        double extreme_y;  // the arc passes through (cx, extreme_y)
    };
    const Case cases[] = {
        {"M0 0A10 10 0 0 1 20 0", 10, 0, 10, -10},   // clockwise on screen: over the top
        {"M0 0A10 10 0 0 0 20 0", 10, 0, 10, 10},    // counter-clockwise: under
        {"M0 0a10 10 0 0120 0", 10, 0, 10, -10},     // flags written together
        {"M0 0A1 1 0 0 1 20 0", 10, 0, 10, -10},     // radius too small: scaled up to reach
        {"M0 0A10 10 0 1 1 10 10", 10, 0, 10, -10},  // large arc: three quarters, through the top
        {"M0 0A10 10 0 0 1 10 10", 0, 10, 10, 0},    // small arc: one quarter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const auto path = parse_path_data(c.data);
        ASSERT_TRUE(path) << path.error().message;
        double closest = INFINITY;
        for (Point p : platform::render::testing_support::points_on(*path, 256)) {
            EXPECT_NEAR(std::hypot(p.x - c.cx, p.y - c.cy), c.r, 0.01);
            closest = std::min(closest, std::hypot(p.x - c.cx, p.y - c.extreme_y));
        }
        EXPECT_LT(closest, 0.1);
    }
}

TEST(PathData, MalformedDataIsAnErrorWithItsOffset)
{
    struct Case {
        const char* data;
        const char* message;
    };
    const Case cases[] = {
        {"L1 1", "malformed path data at offset 0: path data must start with a move command"},
        {"1 1", "malformed path data at offset 0: path data must start with a move command"},
        {"M1", "malformed path data at offset 2: expected a number"},
        {"M1 2 X3", "malformed path data at offset 5: unknown command"},
        {"M1 2L1e999 0", "malformed path data at offset 5: expected a number"},
        {"M1,,2", "malformed path data at offset 3: expected a number"},
        {"M1 2z3", "malformed path data at offset 5: close path takes no numbers"},
        {"M0 0A1 1 0 2 1 3 3", "malformed path data at offset 11: expected an arc flag (0 or 1)"},
        {"M0 0 L 1 .", "malformed path data at offset 9: expected a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const auto path = parse_path_data(c.data);
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error().message, c.message);
    }
}

}  // namespace
}  // namespace platform::svg
