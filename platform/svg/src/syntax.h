#pragma once
// Small lexical pieces of SVG attribute syntax, shared by the path, transform, colour and length parsers.

#include <optional>
#include <string>
#include <string_view>

#include <render/path.h>
#include <render/scene.h>

namespace platform::svg::detail {

// Reads through a text, skipping SVG whitespace and commas between numbers.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void skip_whitespace();
    // Whitespace, then at most one comma, then whitespace.
    void skip_separator();
    bool at_end() const { return position_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[position_]; }
    void advance() { ++position_; }
    std::size_t position() const { return position_; }
    std::string_view rest() const { return text_.substr(position_); }

    // An SVG number ("-1.5e3", ".5", "5."); fails on anything else, on overflow and on non-finite values.
    std::optional<double> number();
    // An arc flag: a single '0' or '1', which may be directly followed by the next number ("a1 1 0 011 1").
    std::optional<bool> flag();
    bool consume(char c);

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

bool is_space(char c);
std::string_view trim(std::string_view text);

std::optional<render::Color> parse_color(std::string_view text);
std::optional<render::Affine> parse_transform(std::string_view text);

// Path data up to its first error, which goes to `error` (left empty when there is none).
render::Path parse_path_prefix(std::string_view data, std::string& error);

// Expands references to the general entities that the document's internal DOCTYPE subset declares with
// literal values. External and parameter entities are not loaded. Fails on a reference loop or when the
// expansion would grow past a bound (exponential "billion laughs" documents).
std::optional<std::string> expand_internal_entities(std::string_view document, std::string& error);

// Appends an SVG elliptical arc from `from` to `to` as cubic Béziers.
void append_arc(render::Path& path, render::Point from, double rx, double ry, double x_axis_rotation_degrees,
                bool large_arc, bool sweep, render::Point to);

}  // namespace platform::svg::detail
