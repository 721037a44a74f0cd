/*
 * Reads the small pieces of SVG attribute text with a cursor, and builds transform matrices and
 * arc curves. Scanner::number, flag and consume leave the position alone when they fail, so a
 * caller can try another reading or report the end of a list. parse_transform relies on this to
 * tell arguments from a closing bracket. append_arc works apart from the scanner, on values
 * already read, and adds line or cubic segments to a path.
 */
#include "syntax.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

namespace platform::svg::detail {

// Tests a fixed set of characters, so the result does not depend on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Returns a view into the same storage, so the original text has to outlive it.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

void Scanner::skip_whitespace()
{
    while (!at_end() && is_space(text_[position_])) ++position_;
}

void Scanner::skip_separator()
{
    skip_whitespace();
    // Takes one comma only. In "1,,2" the second comma stays and the next number fails.
    if (consume(',')) skip_whitespace();
}

bool Scanner::consume(char c)
{
    // peek gives '\0' at the end, so asking for any other character fails there without a separate
    // test.
    if (peek() != c) return false;
    ++position_;
    return true;
}

std::optional<double> Scanner::number()
{
    const std::size_t start = position_;
    auto digits = [&] {
        const std::size_t from = position_;
        while (!at_end() && text_[position_] >= '0' && text_[position_] <= '9') ++position_;
        // The count lets the caller refuse a sign or a dot that has no digits.
        return position_ - from;
    };
    std::size_t scan = position_;
    if (peek() == '+' || peek() == '-') ++position_;
    const std::size_t sign_end = position_;
    std::size_t count = digits();
    // Only one dot is taken, so "1.5.5" reads as 1.5 and leaves ".5" for the next call.
    if (consume('.')) count += digits();
    if (count == 0) {
        position_ = start;
        return std::nullopt;
    }
    // An exponent only counts when digits follow: in "1em" or "2e" the 'e' is not part of the number.
    if (peek() == 'e' || peek() == 'E') {
        const std::size_t before_exponent = position_;
        ++position_;
        if (peek() == '+' || peek() == '-') ++position_;
        if (digits() == 0) position_ = before_exponent;
    }
    // from_chars rejects a leading '+'.
    scan = text_[start] == '+' ? sign_end : start;
    double value = 0;
    const auto [end, error] = std::from_chars(text_.data() + scan, text_.data() + position_, value);
    // Text that is well formed can still be out of range for a double; it is then given back
    // unread.
    if (error != std::errc{} || end != text_.data() + position_ || !std::isfinite(value)) {
        position_ = start;
        return std::nullopt;
    }
    return value;
}

std::optional<bool> Scanner::flag()
{
    if (peek() == '0' || peek() == '1') {
        const bool value = peek() == '1';
        ++position_;
        return value;
    }
    return std::nullopt;
}

// Reads a list of functions into one matrix. Any unknown name, wrong argument count or syntax
// error rejects the whole list, so callers never get part of it. Empty text gives the default
// matrix.
std::optional<render::Affine> parse_transform(std::string_view text)
{
    using render::Affine;
    Scanner in(text);
    Affine result;
    in.skip_whitespace();
    while (!in.at_end()) {
        std::string_view rest = in.rest();
        // The cast matters: isalpha is undefined for negative values other than EOF, which a plain
        // char may hold.
        std::size_t name_length = 0;
        while (name_length < rest.size() && std::isalpha(static_cast<unsigned char>(rest[name_length]))) ++name_length;
        const std::string_view name = rest.substr(0, name_length);
        for (std::size_t i = 0; i < name_length; ++i) in.advance();
        in.skip_whitespace();
        if (!in.consume('(')) return std::nullopt;
        double a[6];
        int count = 0;
        in.skip_whitespace();
        while (!in.consume(')')) {
            // Stops a seventh number from being written past the array. An unclosed bracket ends
            // at the number test below, as no number can be read at the end of the text.
            if (count == 6) return std::nullopt;
            const auto value = in.number();
            if (!value) return std::nullopt;
            a[count++] = *value;
            in.skip_separator();
        }
        Affine step;
        if (name == "matrix" && count == 6) {
            step = {a[0], a[1], a[2], a[3], a[4], a[5]};
        } else if (name == "translate" && (count == 1 || count == 2)) {
            step = Affine::translate(a[0], count == 2 ? a[1] : 0);
        } else if (name == "scale" && (count == 1 || count == 2)) {
            // A single factor scales both axes, whereas a single translate argument leaves y at 0.
            step = Affine::scale(a[0], count == 2 ? a[1] : a[0]);
        } else if (name == "rotate" && (count == 1 || count == 3)) {
            const double r = a[0] * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
            step = {c, s, -s, c, 0, 0};
            // Moves the given centre to the origin, rotates, and moves it back, so that point
            // stays fixed.
            if (count == 3) step = Affine::translate(a[1], a[2]) * step * Affine::translate(-a[1], -a[2]);
        } else if (name == "skewX" && count == 1) {
            step = Affine::skew_x(std::tan(a[0] * std::numbers::pi / 180));
        } else if (name == "skewY" && count == 1) {
            step = {1, std::tan(a[0] * std::numbers::pi / 180), 0, 1, 0, 0};
        } else {
            return std::nullopt;
        }
        // The last function in the text acts on a point first: "translate(10) scale(2)" takes x =
        // 3 to 6 and then to 16.
        result = result * step;
        in.skip_separator();
    }
    return result;
}

// Continues from the path's current point, which must already be at from: only the end point and
// control points are added.
void append_arc(render::Path& path, render::Point from, double rx, double ry, double rotation_degrees, bool large_arc,
                bool sweep, render::Point to)
{
    // Endpoint to centre parameterisation, as the SVG implementation notes give it.
    if (from == to) return;
    rx = std::abs(rx), ry = std::abs(ry);
    // A flat ellipse becomes a straight line, which also keeps the divisions below from dividing
    // by zero.
    if (rx == 0 || ry == 0) {
        path.line_to(to);
        return;
    }
    const double phi = rotation_degrees * std::numbers::pi / 180, cos_phi = std::cos(phi), sin_phi = std::sin(phi);
    const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
    // Half the chord, turned into the ellipse's own axes, with the chord's middle as origin.
    const double x1 = cos_phi * dx + sin_phi * dy, y1 = -sin_phi * dx + cos_phi * dy;
    // Radii too small to reach the end point are scaled up until they just do.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // From (0, 0) to (10, 0) with both radii 1, x1 is -5 and lambda 25, so both radii grow to 5.
    if (lambda > 1) rx *= std::sqrt(lambda), ry *= std::sqrt(lambda);
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After scaling up, rounding can push the numerator just below zero; the clamp then puts the
    // centre on the middle of the chord instead of giving NaN.
    double coefficient = denominator > 0 ? std::sqrt(std::max(0.0, numerator / denominator)) : 0;
    // Two ellipses pass through both points, one on each side of the chord. The flags choose
    // between them through this sign.
    if (large_arc == sweep) coefficient = -coefficient;
    const double cx1 = coefficient * rx * y1 / ry, cy1 = -coefficient * ry * x1 / rx;
    const double cx = cos_phi * cx1 - sin_phi * cy1 + (from.x + to.x) / 2;
    const double cy = sin_phi * cx1 + cos_phi * cy1 + (from.y + to.y) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // atan2 gives the short way round, so a full turn is added or taken off where the direction
    // disagrees: -90° with sweep set becomes 270°.
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    // Extreme radii can overflow in the products above; a straight line keeps such values out of
    // the path.
    if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
        path.line_to(to);
        return;
    }

    // Quarter turns or less per cubic keep the approximation error below 0.03 % of the radius. The slack keeps
    // rounding noise in a half or whole turn from adding a sliver segment, which flattens differently.
    const int segments = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2 + 1e-3))));
    const double step = delta / segments;
    // Handle length as a share of the tangent, about 0.552 for a quarter turn. It is negative for
    // a negative step, which turns the handles to match the direction.
    const double k = 4.0 / 3 * std::tan(step / 4);
    auto point = [&](double t) {
        const double ex = rx * std::cos(t), ey = ry * std::sin(t);
        return render::Point{cx + cos_phi * ex - sin_phi * ey, cy + sin_phi * ex + cos_phi * ey};
    };
    auto derivative = [&](double t) {
        const double ex = -rx * std::sin(t), ey = ry * std::cos(t);
        return render::Point{cos_phi * ex - sin_phi * ey, sin_phi * ex + cos_phi * ey};
    };
    double t = theta;
    render::Point start = from;
    for (int i = 0; i < segments; ++i) {
        const double next = t + step;
        // The last segment ends on the exact point given, so rounding leaves no gap before what
        // follows.
        const render::Point end = i + 1 == segments ? to : point(next);
        const render::Point d0 = derivative(t), d1 = derivative(next);
        path.cubic_to({start.x + k * d0.x, start.y + k * d0.y}, {end.x - k * d1.x, end.y - k * d1.y}, end);
        start = end;
        t = next;
    }
}

}  // namespace platform::svg::detail
