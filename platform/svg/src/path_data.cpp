/*
 * Turns the text of SVG path data into move, line, curve and close calls on a Path. One loop reads
 * a command letter, or keeps the last one when numbers follow directly, then reads all its
 * arguments and only then draws. The current point, the start of the subpath and the last control
 * point carry over from one command to the next. A lenient entry keeps what was drawn before an
 * error, and a strict one built on it returns only the error.
 */
#include <svg/svg.h>

#include <cctype>
#include <string>

#include "syntax.h"

namespace platform::svg {

using render::Path;
using render::Point;

namespace {

// How many numbers one use of the command takes. Zero is a valid answer (close), so npos marks a
// letter that is no command.
std::size_t argument_count(char command)
{
    switch (std::tolower(static_cast<unsigned char>(command))) {
    case 'm':
    case 'l':
    case 't':
        return 2;
    case 'h':
    case 'v':
        return 1;
    case 'c':
        return 6;
    case 's':
    case 'q':
        return 4;
    case 'a':
        return 7;
    case 'z':
        return 0;
    default:
        return std::string::npos;
    }
}

}  // namespace

Result<Path> parse_path_data(std::string_view data)
{
    std::string error;
    Path path = detail::parse_path_prefix(data, error);
    if (!error.empty()) return Error{std::move(error)};
    return path;
}

namespace detail {

// `error` is written only on failure and never cleared, so it must come in empty for the caller to
// tell success from a partial path.
Path parse_path_prefix(std::string_view data, std::string& error)
{
    Scanner in(data);
    Path path;
    Point current{}, subpath_start{};
    // Control point reflected by S and T; only meaningful right after C/S (cubic) or Q/T (quad).
    Point last_control{};
    // The command drawn last, which decides whether S and T may reflect; 0 before the first.
    char previous = 0;

    // The commands before the error stand; the one in error is dropped whole.
    auto fail = [&](const char* what) {
        error = "malformed path data at offset " + std::to_string(in.position()) + ": " + what;
        return path;
    };

    in.skip_whitespace();
    char command = 0;
    while (!in.at_end()) {
        const char c = in.peek();
        if (std::isalpha(static_cast<unsigned char>(c))) {
            if (argument_count(c) == std::string::npos) return fail("unknown command");
            if (c != 'M' && c != 'm' && path.empty()) return fail("path data must start with a move command");
            command = c;
            in.advance();
            in.skip_whitespace();
        } else if (command == 0) {
            return fail("path data must start with a move command");
        } else if (argument_count(command) == 0) {
            // Close cannot repeat implicitly: in "M0 0z5" the 5 has no command to belong to.
            // Without this the loop would close again and again without consuming it.
            return fail("close path takes no numbers");
        }
        if (command != 'M' && command != 'm' && path.empty()) return fail("path data must start with a move command");

        const bool relative = std::islower(static_cast<unsigned char>(command));
        const char kind = char(std::tolower(static_cast<unsigned char>(command)));
        double a[7];
        bool flags[2] = {};
        for (std::size_t i = 0; i < argument_count(command); ++i) {
            if (i > 0) in.skip_separator();
            // Arc flags are single digits that may run into what follows, as in "a1 1 0 015 5",
            // where the flags are 0 and 1 and the end is (5, 5). Read as a number, "015" would be
            // taken whole.
            if (kind == 'a' && (i == 3 || i == 4)) {
                const auto value = in.flag();
                if (!value) return fail("expected an arc flag (0 or 1)");
                flags[i - 3] = *value;
                a[i] = 0;
                continue;
            }
            const auto value = in.number();
            if (!value) return fail("expected a number");
            a[i] = *value;
        }
        // A copy, so updating `current` while drawing does not shift later points. Every pair of a
        // relative command counts from the point where the command began: from (10, 20), "c1 1 2 2
        // 3 3" gives (11, 21), (12, 22) and (13, 23).
        const Point origin = relative ? current : Point{};
        auto at = [&](int i) { return Point{origin.x + a[i], origin.y + a[i + 1]}; };
        // Mirrors the last control point through the current one: with current (10, 10) and
        // control (8, 6) the result is (12, 14). After a command of another kind the current point
        // itself serves.
        auto reflected = [&](bool applies) {
            return applies ? Point{2 * current.x - last_control.x, 2 * current.y - last_control.y} : current;
        };
        const char previous_kind = char(std::tolower(static_cast<unsigned char>(previous)));

        switch (kind) {
        case 'm':
            current = subpath_start = at(0);
            path.move_to(current);
            // Further coordinate pairs after a move are lines.
            command = relative ? 'l' : 'L';
            break;
        case 'l':
            current = at(0);
            path.line_to(current);
            break;
        case 'h':
            current.x = (relative ? current.x : 0) + a[0];
            path.line_to(current);
            break;
        case 'v':
            current.y = (relative ? current.y : 0) + a[0];
            path.line_to(current);
            break;
        case 'c':
            last_control = at(2);
            path.cubic_to(at(0), last_control, at(4));
            current = at(4);
            break;
        case 's': {
            // Taken before `last_control` is overwritten, since it needs the previous curve's
            // second control point.
            const Point first = reflected(previous_kind == 'c' || previous_kind == 's');
            last_control = at(0);
            path.cubic_to(first, last_control, at(2));
            current = at(2);
            break;
        }
        case 'q':
            last_control = at(0);
            path.quad_to(last_control, at(2));
            current = at(2);
            break;
        case 't':
            // The mirrored point is stored in turn, so a run of T commands continues smoothly,
            // each reflecting the one before.
            last_control = reflected(previous_kind == 'q' || previous_kind == 't');
            path.quad_to(last_control, at(0));
            current = at(0);
            break;
        case 'a': {
            const Point end = at(5);
            detail::append_arc(path, current, a[0], a[1], a[2], flags[0], flags[1], end);
            current = end;
            break;
        }
        case 'z':
            path.close();
            // A command straight after a close continues from the subpath's start: in "M10 10h5zl1
            // 0" the last line starts at (10, 10), not (15, 10).
            current = subpath_start;
            break;
        }
        // A move has already changed `command` to a line for the pairs that follow, so its own
        // kind is recorded here.
        previous = kind == 'm' ? 'm' : command;
        in.skip_separator();
    }
    return path;
}

}  // namespace detail
}  // namespace platform::svg
