#pragma once
// Paragraph layout in one style: shaping, line breaking at a width, alignment, and the geometry
// that caret and selection drawing need. Coordinates are pixels at scale 1, y down, origin at the
// paragraph's top left; text positions are byte offsets into the UTF-8 text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <render/scene.h>

namespace platform::text {

class FontContext;

// Left-to-right text only, so Start is Left and End is Right.
enum class Alignment { Start, End, Left, Middle, Right, Justified };

// Anywhere: a word wider than the line is broken between graphemes instead of overflowing.
enum class OverflowWrap { Normal, Anywhere };

struct Style {
    std::string family = "Rubik";
    float size = 14;           // pixels per em
    float weight = 400;        // 1-1000, realised through the font's wght axis
    float line_height = 1.0f;  // multiple of size
    render::Color brush{1, 1, 1, 1};
    bool underline = false;
    bool strikethrough = false;
    OverflowWrap overflow_wrap = OverflowWrap::Normal;
};

// A decoration stroke from the font: `offset` is the top of the stroke above the baseline
// (negative = below), `size` its thickness, both in pixels.
struct Decoration {
    float offset = 0;
    float size = 0;
};

struct GlyphRun {
    // Font, size, variations and brush of the run. Glyph x is in layout coordinates (the pen
    // position plus the glyph's own offset), glyph y is relative to the baseline, and `transform`
    // moves the baseline into place: compose a drawing transform in front of it.
    render::GlyphRunCommand command;
    float x = 0;        // where the run starts
    float advance = 0;  // its width, trailing whitespace included
    float baseline = 0;
    std::size_t text_start = 0, text_end = 0;
    Decoration underline;      // the font's metrics, drawn when `has_underline`
    Decoration strikethrough;  // the font's metrics, drawn when `has_strikethrough`
    bool has_underline = false;
    bool has_strikethrough = false;
};

struct LineMetrics {
    float ascent = 0;   // the font's, in pixels
    float descent = 0;  // positive, below the baseline
    float leading = 0;  // line_height - (ascent + descent), split evenly above and below; may be negative
    float line_height = 0;
    float top = 0;
    float baseline = 0;
    float offset = 0;   // x of the line's start after alignment; negative when an overflowing line is centred
    float advance = 0;  // width without trailing whitespace
    float trailing_whitespace = 0;

    float bottom() const { return top + line_height; }
};

struct Line {
    std::size_t text_start = 0, text_end = 0;  // with trailing whitespace and the line break
    std::size_t content_end = 0;               // text_end without the line break: the last caret stop
    bool hard_break = false;                   // ends with an explicit line break
    LineMetrics metrics;
    std::vector<GlyphRun> runs;  // empty for an empty line
};

// At a soft line break one offset is both the end of a line and the start of the next:
// Upstream means the end of the earlier line.
enum class Affinity { Downstream, Upstream };

struct Hit {
    std::size_t offset = 0;
    Affinity affinity = Affinity::Downstream;
    std::size_t line = 0;
};

class Layout {
public:
    float width() const { return width_; }  // widest line without trailing whitespace
    float full_width() const { return full_width_; }
    float height() const { return height_; }
    const std::vector<Line>& lines() const { return lines_; }
    Alignment alignment() const { return alignment_; }
    std::optional<float> alignment_width() const { return alignment_width_; }
    std::size_t text_size() const { return text_size_; }

    // Places the lines within `width` (the layout's own width when absent), also those wider
    // than it. Justified spreads the space of soft-wrapped lines over their inner whitespace.
    void align(std::optional<float> width, Alignment alignment);

    // The line holding a caret at `offset`.
    std::size_t line_at(std::size_t offset, Affinity affinity = Affinity::Downstream) const;
    // Caret x of `offset` on line `line` (clamped to the line's caret stops).
    float x_at(std::size_t line, std::size_t offset) const;
    // Nearest caret stop to a point; points above or below the text hit the first or last line.
    Hit hit_test(float x, float y) const;
    Hit hit_test_line(std::size_t line, float x) const;

private:
    friend class LayoutContext;

    struct Cluster {
        std::uint32_t text_start = 0;
        std::uint32_t glyph_start = 0, glyph_end = 0;
        float advance = 0;
        float x = 0;  // line-local, after justification
        bool whitespace = false;
        bool line_break = false;
        bool unsafe_to_break = false;  // shaping the text in two pieces here would change it
    };
    struct ShapedGlyph {
        std::uint32_t id = 0;
        float advance = 0, x_offset = 0, y_offset = 0;
    };
    struct LineClusters {
        std::uint32_t start = 0, end = 0;
    };

    std::vector<Line> lines_;
    std::vector<LineClusters> line_clusters_;
    std::vector<Cluster> clusters_;
    std::vector<ShapedGlyph> glyphs_;
    float width_ = 0, full_width_ = 0, height_ = 0;
    Alignment alignment_ = Alignment::Start;
    std::optional<float> alignment_width_;
    std::size_t text_size_ = 0;
    // Line breaks or tabs (whose glyphs lines leave out, and which lookups look through), or characters beyond
    // the Latin blocks (marks, joining scripts, invisible joiners), whose shaping may reach across any cut:
    // an edit lays such text out whole.
    bool whole_only_ = false;
    std::uint32_t script_ = 0;       // the script the text was shaped in (a HarfBuzz script tag)
    std::size_t script_offset_ = 0;  // of the character that decided it
};

// One replacement in a text: bytes [start, old_end) of the old text became [start, new_end) of the new.
struct Edit {
    std::size_t start = 0;
    std::size_t old_end = 0;
    std::size_t new_end = 0;
};

// Shaping and break-iteration state, reused across layouts. One per thread of use.
class LayoutContext {
public:
    LayoutContext();
    ~LayoutContext();
    LayoutContext(LayoutContext&&) noexcept;
    LayoutContext& operator=(LayoutContext&&) noexcept;
    LayoutContext(const LayoutContext&) = delete;
    LayoutContext& operator=(const LayoutContext&) = delete;

    // Shapes `text`, breaks it at `max_width` (explicit line breaks always break; no width = only
    // those) and aligns the lines within `max_width`, or within the layout's width without one.
    // An unknown family falls back to the first registered one.
    Layout build(FontContext& fonts, std::string_view text, const Style& style,
                 std::optional<float> max_width = std::nullopt, Alignment alignment = Alignment::Start);
    // The same as `build` without a width, for `text` made from the text of `previous` (built the same way,
    // in the same style) by `edit`: only the text around the change is shaped again.
    Layout rebuild(FontContext& fonts, Layout previous, std::string_view text, const Style& style, Edit edit,
                   Alignment alignment = Alignment::Start);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::text
