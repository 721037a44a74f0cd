/*
 * Renders shell events as one-line text and validates the pixel buffer of an icon. describe()
 * hands the event variant to the Describe visitor, whose overloads assemble the line from the
 * small formatting helpers above it. std::visit needs a callable overload for each alternative, so
 * an event type without one fails to compile. Icon::from_rgba() is independent of all this and
 * shares no state with it.
 */
#include <cstdio>

#include "shell/shell.h"

namespace platform::shell {
namespace {

// %g keeps six significant digits and drops trailing zeros: 800 gives "800", 1.25 gives "1.25",
// but 1234567 gives "1.23457e+06". Its longest results are far shorter than the buffer.
std::string number(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// Quoted, with quotes, backslashes and control bytes escaped so one event stays one line.
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    // Read as unsigned so that UTF-8 bytes from 0x80 up are copied unchanged; as negative chars
    // they would pass the `< 0x20` test and be escaped.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            // An escape is four characters plus the terminator, such as \x0a for a newline.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Names come in a fixed order, so equal modifier sets always give equal text: control and shift
// together read "shift+control".
std::string modifier_names(const Modifiers& modifiers)
{
    std::string out;
    auto add = [&](bool held, const char* name) {
        if (!held) return;
        if (!out.empty()) out += '+';
        out += name;
    };
    add(modifiers.shift, "shift");
    add(modifiers.control, "control");
    add(modifiers.alt, "alt");
    add(modifiers.super, "super");
    return out.empty() ? "none" : out;
}

const char* state_name(ElementState state) { return state == ElementState::Pressed ? "pressed" : "released"; }

const char* kind_name(LogicalKey::Kind kind)
{
    switch (kind) {
    case LogicalKey::Kind::Named:
        return "named";
    case LogicalKey::Kind::Character:
        return "character";
    case LogicalKey::Kind::Unidentified:
        return "unidentified";
    case LogicalKey::Kind::Dead:
        return "dead";
    }
    // Reached only by a value outside the listed kinds. With no default case, compilers can warn
    // when a new kind is not handled.
    return "?";
}

std::string button_name(const MouseButton& button)
{
    switch (button.kind) {
    case MouseButton::Kind::Left:
        return "left";
    case MouseButton::Kind::Right:
        return "right";
    case MouseButton::Kind::Middle:
        return "middle";
    case MouseButton::Kind::Back:
        return "back";
    case MouseButton::Kind::Forward:
        return "forward";
    case MouseButton::Kind::Other:
        // The number keeps the remaining buttons apart: `other` of 8 gives "other 8".
        return "other " + std::to_string(button.other);
    }
    return "?";
}

struct Describe {
    std::string operator()(const Moved& e) const { return "moved " + number(e.x) + " " + number(e.y); }
    std::string operator()(const CloseRequested&) const { return "close requested"; }
    std::string operator()(const Resized& e) const
    {
        return "resized " + number(e.size.width) + " " + number(e.size.height);
    }
    std::string operator()(const ScaleFactorChanged& e) const { return "scale factor " + number(e.scale_factor); }
    std::string operator()(const RedrawRequested&) const { return "redraw requested"; }
    std::string operator()(const KeyboardInput& e) const
    {
        // Starts from a std::string because two C strings cannot be joined with +. A repeated
        // press of "a" with shift held reads: key pressed character "a" repeat shift. The quotes
        // keep an empty key value visible as "".
        return std::string("key ") + state_name(e.state) + " " + kind_name(e.logical_key.kind) + " " +
               quoted(e.logical_key.value) + (e.repeat ? " repeat" : "") + " " + modifier_names(e.modifiers);
    }
    std::string operator()(const ModifiersChanged& e) const { return "modifiers " + modifier_names(e.modifiers); }
    std::string operator()(const CursorMoved& e) const
    {
        return "cursor moved " + number(e.position.x) + " " + number(e.position.y);
    }
    std::string operator()(const MouseInput& e) const
    {
        return std::string("mouse ") + state_name(e.state) + " " + button_name(e.button);
    }
    std::string operator()(const MouseWheel& e) const
    {
        if (auto* lines = std::get_if<LineDelta>(&e.delta))
            return "wheel lines " + number(lines->x) + " " + number(lines->y);
        // std::get throws if the delta holds neither lines nor pixels, so a further kind of delta
        // would need its own branch before this.
        auto& pixels = std::get<PixelDelta>(e.delta);
        return "wheel pixels " + number(pixels.x) + " " + number(pixels.y);
    }
    std::string operator()(const CursorEntered&) const { return "cursor entered"; }
    std::string operator()(const CursorLeft&) const { return "cursor left"; }
    std::string operator()(const Focused& e) const { return e.focused ? "focused" : "unfocused"; }
};

}  // namespace

std::string describe(const Event& event) { return std::visit(Describe{}, event); }

std::optional<Icon> Icon::from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
{
    // A zero width would make `row` zero and the remainder below undefined.
    if (width == 0 || height == 0) return std::nullopt;
    const std::size_t row = std::size_t(width) * 4;
    // Dividing the buffer size avoids computing row * height, which could overflow. For 2 by 2
    // pixels a row is 8 bytes: 16 bytes pass, 18 leave a remainder, and 24 make three rows and are
    // refused.
    if (rgba.size() % row != 0 || rgba.size() / row != height) return std::nullopt;
    return Icon{width, height, std::move(rgba)};
}

}  // namespace platform::shell
