#pragma once
// Points on every segment of a path, evaluated exactly at evenly spaced parameters: lets tests check where
// a builder's curves run without trusting any flattening.

#include <render/path.h>

#include <vector>

namespace platform::render::testing_support {

inline std::vector<Point> points_on(const Path& path, int steps = 64)
{
    std::vector<Point> out;
    Point current{}, start{};
    const Point* p = path.points().data();
    for (Verb verb : path.verbs()) {
        switch (verb) {
        case Verb::Move:
            current = start = *p++;
            out.push_back(current);
            break;
        case Verb::Line:
            current = *p++;
            out.push_back(current);
            break;
        case Verb::Quad:
        case Verb::Cubic: {
            const bool quad = verb == Verb::Quad;
            // A quad is the cubic with its control point two thirds of the way from each end.
            const Point c1 =
                quad ? Point{current.x + 2.0 / 3 * (p[0].x - current.x), current.y + 2.0 / 3 * (p[0].y - current.y)}
                     : p[0];
            const Point e = quad ? p[1] : p[2];
            const Point c2 = quad ? Point{e.x + 2.0 / 3 * (p[0].x - e.x), e.y + 2.0 / 3 * (p[0].y - e.y)} : p[1];
            for (int i = 1; i <= steps; ++i) {
                const double t = double(i) / steps, u = 1 - t;
                const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                out.push_back(
                    {a * current.x + b * c1.x + c * c2.x + d * e.x, a * current.y + b * c1.y + c * c2.y + d * e.y});
            }
            p += quad ? 2 : 3;
            current = e;
            break;
        }
        case Verb::Close:
            current = start;
            out.push_back(current);
            break;
        }
    }
    return out;
}

}  // namespace platform::render::testing_support
