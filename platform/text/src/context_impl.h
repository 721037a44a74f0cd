#pragma once
// Internals of the font and layout contexts, shared by the layout and the editor.

#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/font_context.h"
#include "text/layout.h"

namespace platform::text {

// Vertical metrics and decorations in font units, at one weight.
struct FontMetrics {
    float ascent = 0, descent = 0;  // descent positive
    float underline_offset = 0, underline_size = 0;
    float strikeout_offset = 0, strikeout_size = 0;
};

struct WeightedFont {
    float weight = 0;
    hb_font_t* font = nullptr;
    FontMetrics metrics;
};

struct Face {
    std::string family;
    std::string folded_family;  // lower case, for matching
    render::Font font;
    hb_face_t* face = nullptr;
    unsigned units_per_em = 1000;
    bool has_weight_axis = false;
    float weight_min = 400, weight_max = 400;
    float weight_class = 400;  // OS/2, for faces without a weight axis
    std::vector<WeightedFont> instances;
};

// A face at a weight, ready for shaping.
struct ResolvedFont {
    const Face* face = nullptr;
    const WeightedFont* instance = nullptr;
    float weight = 0;  // clamped to the face's axis
};

struct FontContext::Impl {
    std::vector<Face> faces;

    ~Impl();
    // Best face of the family (else of the first registered family) for the weight; null face when empty.
    ResolvedFont resolve(std::string_view family, float weight);
};

// Break iterators over UTF-8 text; ICU's UTF-8 UText makes their indices byte offsets.
class Breaks {
public:
    explicit Breaks(UBreakIteratorType type);
    ~Breaks();
    Breaks(const Breaks&) = delete;
    Breaks& operator=(const Breaks&) = delete;

    // The text must outlive the iteration. Always resets: the iterator caches boundaries, and an
    // edited text may sit at the same address.
    UBreakIterator* over(std::string_view text);

private:
    UBreakIterator* iterator_ = nullptr;
    UText text_ = UTEXT_INITIALIZER;
};

struct LayoutContext::Impl {
    hb_buffer_t* buffer = nullptr;
    Breaks lines{UBRK_LINE};
    Breaks graphemes{UBRK_CHARACTER};
    Breaks words{UBRK_WORD};

    Impl();
    ~Impl();

    // Shapes text[start, end), with the rest of the text as context, and appends its clusters and glyphs.
    void shape(Layout& layout, const ResolvedFont& font, std::string_view text, std::size_t start, std::size_t end,
               const Style& style, hb_script_t script);
    // Breaks the layout's clusters into lines (at `max_width`, or only at line breaks without one) and
    // makes their metrics and glyph runs.
    // `recycled`: glyph storage of lines of a replaced layout, to be reused.
    void break_lines(Layout& layout, const ResolvedFont& font, std::string_view text, const Style& style,
                     std::optional<float> max_width, Alignment alignment,
                     std::vector<std::vector<render::Glyph>> recycled = {});

    std::vector<float> prefix_widths;  // break_lines' scratch

private:
    // shape's steps.
    void append_shaped(Layout& layout, const ResolvedFont& font, std::string_view text, std::size_t start,
                       std::size_t end, const Style& style, hb_script_t script);
    static void append_unshaped(Layout& layout, std::string_view text, std::size_t start, std::size_t end);
    static void classify_clusters(Layout& layout, const ResolvedFont& font, std::string_view text, std::size_t start,
                                  std::size_t end, const Style& style, std::size_t first_new);
    class LineBreaker;  // break_lines' steps
};

// Grapheme boundaries around `offset` (the text's ends when there is none).
std::size_t previous_grapheme(LayoutContext::Impl& context, std::string_view text, std::size_t offset);
std::size_t next_grapheme(LayoutContext::Impl& context, std::string_view text, std::size_t offset);
// The grapheme boundary at or before `offset`.
std::size_t grapheme_floor(LayoutContext::Impl& context, std::string_view text, std::size_t offset);

}  // namespace platform::text
