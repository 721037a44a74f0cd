// Shaping and line breaking. The paragraph is shaped once as a whole and cut into lines at ICU's
// break opportunities. Only the words at the ends of wrapped lines are shaped again, as they are
// shown: kerning with a letter that moved to the next line goes, and a line broken at a soft hyphen
// ends in a hyphen. Unwrapped text stays at one shaping call, and after an edit only the text around
// the change is shaped again (`rebuild`), so typing into a long line costs no more shaping than into
// a short one.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "context_impl.h"

namespace platform::text {

namespace {

constexpr float fit_tolerance = 1e-3f;
constexpr int tab_spaces = 4;  // a tab is as wide as this many spaces; there are no tab stops

bool is_line_break(UChar32 c)
{
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

UChar32 code_point_at(std::string_view text, std::size_t offset)
{
    UChar32 c = 0;
    std::int32_t i = std::int32_t(offset);
    U8_NEXT(text.data(), i, std::int32_t(text.size()), c);
    return c;
}

struct Break {
    std::size_t offset = 0;
    std::size_t cluster = 0;  // first cluster at or after the offset
    bool hard = false;
};

struct LineSpan {
    std::size_t first = 0, last = 0;  // clusters
    std::size_t text_start = 0, text_end = 0;
    bool hard = false;
    bool soft_start = false;  // follows a wrapped line
};

constexpr UChar32 soft_hyphen = 0xAD;

}  // namespace

Breaks::Breaks(UBreakIteratorType type)
{
    UErrorCode status = U_ZERO_ERROR;
    iterator_ = ubrk_open(type, "en", nullptr, 0, &status);
}

Breaks::~Breaks()
{
    ubrk_close(iterator_);
    utext_close(&text_);
}

UBreakIterator* Breaks::over(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&text_, text.data(), std::int64_t(text.size()), &status);
    ubrk_setUText(iterator_, &text_, &status);
    return iterator_;
}

LayoutContext::Impl::Impl() : buffer(hb_buffer_create()) {}
LayoutContext::Impl::~Impl() { hb_buffer_destroy(buffer); }

LayoutContext::LayoutContext() : impl_(std::make_unique<Impl>()) {}
LayoutContext::~LayoutContext() = default;
LayoutContext::LayoutContext(LayoutContext&&) noexcept = default;
LayoutContext& LayoutContext::operator=(LayoutContext&&) noexcept = default;

std::size_t previous_grapheme(LayoutContext::Impl& context, std::string_view text, std::size_t offset)
{
    if (offset == 0) return 0;
    std::int32_t at = ubrk_preceding(context.graphemes.over(text), std::int32_t(std::min(offset, text.size())));
    return at == UBRK_DONE ? 0 : std::size_t(at);
}

std::size_t next_grapheme(LayoutContext::Impl& context, std::string_view text, std::size_t offset)
{
    if (offset >= text.size()) return text.size();
    std::int32_t at = ubrk_following(context.graphemes.over(text), std::int32_t(offset));
    return at == UBRK_DONE ? text.size() : std::size_t(at);
}

std::size_t grapheme_floor(LayoutContext::Impl& context, std::string_view text, std::size_t offset)
{
    if (offset >= text.size()) return text.size();
    while (offset > 0 && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
        --offset;  // ICU would pin a mid-sequence index forwards or backwards depending on the call
    UBreakIterator* graphemes = context.graphemes.over(text);
    if (ubrk_isBoundary(graphemes, std::int32_t(offset))) return offset;
    std::int32_t at = ubrk_preceding(graphemes, std::int32_t(offset));
    return at == UBRK_DONE ? 0 : std::size_t(at);
}

namespace {

// The script HarfBuzz would guess for the whole text: that of its first character with a script of its own,
// found in text[start, end). It is set on every buffer, so that a piece shaped alone is shaped as it would
// be within the whole.
struct Strong {
    hb_script_t script = HB_SCRIPT_INVALID;
    std::size_t offset = 0;
};
Strong first_strong(std::string_view text, std::size_t start, std::size_t end)
{
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    for (std::int32_t i = std::int32_t(start); i < std::int32_t(end);) {
        const std::int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(text.data(), i, std::int32_t(end), c);
        if (c < 0) continue;
        hb_script_t script = hb_unicode_script(unicode, hb_codepoint_t(c));
        if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN)
            return {script, std::size_t(at)};
    }
    return {};
}

// Replaces elements [first, last) of `v` by `with`, moving the elements after them once.
template <class T>
void replace(std::vector<T>& v, std::size_t first, std::size_t last, const std::vector<T>& with)
{
    const std::size_t overlap = std::min(last - first, with.size());
    std::copy(with.begin(), with.begin() + std::ptrdiff_t(overlap), v.begin() + std::ptrdiff_t(first));
    if (with.size() > overlap)
        v.insert(v.begin() + std::ptrdiff_t(last), with.begin() + std::ptrdiff_t(overlap), with.end());
    else
        v.erase(v.begin() + std::ptrdiff_t(first + overlap), v.begin() + std::ptrdiff_t(last));
}

}  // namespace

namespace {

// Pixels per font unit at the style's size. Without a face the fallback metrics are in ems, so it is the size.
float pixels_per_unit(const ResolvedFont& font, const Style& style)
{
    return font.face ? style.size / float(font.face->units_per_em) : style.size;
}

struct ShapedBuffer {
    const hb_glyph_info_t* infos = nullptr;
    const hb_glyph_position_t* positions = nullptr;
    unsigned count = 0;
};

// Shapes the text just put into `buffer`: left to right, English, in `script` (HarfBuzz's guess when invalid).
ShapedBuffer shape_buffer(hb_buffer_t* buffer, const ResolvedFont& font, hb_script_t script)
{
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
    if (script != HB_SCRIPT_INVALID) hb_buffer_set_script(buffer, script);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font.instance->font, buffer, nullptr, 0);
    ShapedBuffer shaped;
    shaped.infos = hb_buffer_get_glyph_infos(buffer, &shaped.count);
    shaped.positions = hb_buffer_get_glyph_positions(buffer, &shaped.count);
    return shaped;
}

}  // namespace

void LayoutContext::Impl::shape(Layout& layout, const ResolvedFont& resolved, std::string_view text, std::size_t start,
                                std::size_t end, const Style& style, hb_script_t script)
{
    const std::size_t first_new = layout.clusters_.size();
    if (resolved.face)
        append_shaped(layout, resolved, text, start, end, style, script);
    else
        append_unshaped(layout, text, start, end);
    classify_clusters(layout, resolved, text, start, end, style, first_new);
}

// Clusters: the smallest pieces of text that lines and carets can split at.
void LayoutContext::Impl::append_shaped(Layout& layout, const ResolvedFont& resolved, std::string_view text,
                                        std::size_t start, std::size_t end, const Style& style, hb_script_t script)
{
    auto& clusters = layout.clusters_;
    auto& glyphs = layout.glyphs_;
    const float scale = pixels_per_unit(resolved, style);
    hb_buffer_clear_contents(buffer);
    // The whole text goes in as context: cluster values are offsets into it.
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), unsigned(start), int(end - start));
    const ShapedBuffer shaped = shape_buffer(buffer, resolved, script);
    glyphs.reserve(glyphs.size() + shaped.count);
    clusters.reserve(clusters.size() + shaped.count);
    for (unsigned i = 0; i < shaped.count; ++i) {
        const hb_glyph_info_t& info = shaped.infos[i];
        const hb_glyph_position_t& position = shaped.positions[i];
        if (i == 0 || info.cluster != shaped.infos[i - 1].cluster) {
            Layout::Cluster cluster;
            cluster.text_start = info.cluster;
            cluster.glyph_start = cluster.glyph_end = std::uint32_t(glyphs.size());
            cluster.unsafe_to_break = (hb_glyph_info_get_glyph_flags(&info) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
            clusters.push_back(cluster);
        }
        glyphs.push_back({info.codepoint, float(position.x_advance) * scale, float(position.x_offset) * scale,
                          -float(position.y_offset) * scale});
        clusters.back().glyph_end = std::uint32_t(glyphs.size());
        clusters.back().advance += glyphs.back().advance;
    }
}

// No font at all: the text keeps its structure with zero-width clusters, one per code point.
void LayoutContext::Impl::append_unshaped(Layout& layout, std::string_view text, std::size_t start, std::size_t end)
{
    for (std::int32_t i = std::int32_t(start); i < std::int32_t(end);) {
        Layout::Cluster cluster;
        cluster.text_start = std::uint32_t(i);
        cluster.glyph_start = cluster.glyph_end = std::uint32_t(layout.glyphs_.size());
        UChar32 c;
        U8_NEXT(text.data(), i, std::int32_t(end), c);
        layout.clusters_.push_back(cluster);
    }
}

// Marks white space and line breaks, and whether an edit must lay the text out whole.
void LayoutContext::Impl::classify_clusters(Layout& layout, const ResolvedFont& resolved, std::string_view text,
                                            std::size_t start, std::size_t end, const Style& style,
                                            std::size_t first_new)
{
    // Line breaks and tabs have no glyph in most fonts; the .notdef box would show otherwise.
    float tab_advance = 0;
    if (resolved.face) {
        hb_codepoint_t space = 0;
        hb_font_get_nominal_glyph(resolved.instance->font, ' ', &space);
        tab_advance = float(tab_spaces * hb_font_get_glyph_h_advance(resolved.instance->font, space)) *
                      pixels_per_unit(resolved, style);
    }
    // Any character from U+0300 on has a lead byte from 0xCC on; a soft hyphen is C2 AD.
    for (std::size_t i = start; i < end && !layout.whole_only_; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0xCC || (byte == 0xC2 && i + 1 < end && static_cast<unsigned char>(text[i + 1]) == 0xAD))
            layout.whole_only_ = true;
    }
    for (std::size_t i = first_new; i < layout.clusters_.size(); ++i) {
        Layout::Cluster& cluster = layout.clusters_[i];
        UChar32 c = code_point_at(text, cluster.text_start);
        if (c < 0 || (c < 0x20 && c != '\t')) layout.whole_only_ = true;
        cluster.line_break = is_line_break(c);
        cluster.whitespace = cluster.line_break || u_isUWhiteSpace(c);
        if (cluster.line_break || c == '\t') {
            cluster.advance = c == '\t' ? tab_advance : 0;
            cluster.glyph_end = cluster.glyph_start;
            layout.whole_only_ = true;
        }
    }
}

Layout LayoutContext::build(FontContext& fonts, std::string_view text, const Style& style,
                            std::optional<float> max_width, Alignment alignment)
{
    Layout layout;
    layout.text_size_ = text.size();
    ResolvedFont resolved = fonts.impl().resolve(style.family, style.weight);
    const Strong strong = first_strong(text, 0, text.size());
    layout.script_ = std::uint32_t(strong.script);
    layout.script_offset_ = strong.offset;
    if (!text.empty()) impl_->shape(layout, resolved, text, 0, text.size(), style, strong.script);
    impl_->break_lines(layout, resolved, text, style, max_width, alignment);
    return layout;
}

Layout LayoutContext::rebuild(FontContext& fonts, Layout previous, std::string_view text, const Style& style, Edit edit,
                              Alignment alignment)
{
    ResolvedFont resolved = fonts.impl().resolve(style.family, style.weight);
    const std::size_t old_size = previous.text_size_;
    auto& old_clusters = previous.clusters_;
    auto& old_glyphs = previous.glyphs_;
    const bool consistent = edit.start <= edit.old_end && edit.old_end <= old_size && edit.start <= edit.new_end &&
                            edit.new_end <= text.size() && text.size() - edit.new_end == old_size - edit.old_end;
    if (!consistent || !resolved.face || old_clusters.empty() || text.empty() || previous.whole_only_)
        return build(fonts, text, style, std::nullopt, alignment);
    // Only an edit up to the first character with a script of its own can change the text's script.
    Strong strong{hb_script_t(previous.script_), previous.script_offset_};
    if (strong.script == HB_SCRIPT_INVALID)
        strong = first_strong(text, edit.start, edit.new_end);
    else if (edit.start <= strong.offset)
        strong = first_strong(text, 0, text.size());
    if (strong.script != hb_script_t(previous.script_)) return build(fonts, text, style, std::nullopt, alignment);

    // The old clusters kept before and after the change. Some clusters either side are shaped again with it,
    // and each cut falls where the old shaping says the text may be shaped in pieces (no kerning, ligature or
    // contextual form across it). That mark is not always right (a rule that did not apply within the whole
    // may apply at the start of a piece), so the clusters shaped again but unchanged must come out as they
    // were; when they do not, a wider piece is tried, and at last the whole text.
    auto cluster_at = [&](std::size_t offset) {
        return std::size_t(std::lower_bound(old_clusters.begin(), old_clusters.end(), offset,
                                            [](const Layout::Cluster& c, std::size_t o) { return c.text_start < o; }) -
                           old_clusters.begin());
    };
    std::size_t first_changed = cluster_at(edit.start);  // the cluster holding the change's start
    if (first_changed == old_clusters.size() || old_clusters[first_changed].text_start > edit.start)
        first_changed = first_changed > 0 ? first_changed - 1 : 0;
    const std::size_t after_changed = cluster_at(edit.old_end);  // the first cluster wholly after it
    const std::size_t text_shift = edit.new_end - edit.old_end;  // may wrap
    const auto same_glyphs = [](const Layout& a, const Layout::Cluster& x, const Layout& b, const Layout::Cluster& y) {
        if (x.advance != y.advance || x.glyph_end - x.glyph_start != y.glyph_end - y.glyph_start) return false;
        for (std::uint32_t i = 0; i < x.glyph_end - x.glyph_start; ++i) {
            const Layout::ShapedGlyph& g = a.glyphs_[x.glyph_start + i];
            const Layout::ShapedGlyph& h = b.glyphs_[y.glyph_start + i];
            if (g.id != h.id || g.advance != h.advance || g.x_offset != h.x_offset || g.y_offset != h.y_offset)
                return false;
        }
        return true;
    };
    std::size_t head = 0, tail = old_clusters.size();
    Layout piece;
    bool agrees = false;
    for (std::size_t margin = 4; margin <= 256 && !agrees; margin *= 4) {
        head = first_changed > margin ? first_changed - margin : 0;
        while (head > 0 && old_clusters[head].unsafe_to_break) --head;
        tail = std::min(after_changed + margin, old_clusters.size());
        while (tail < old_clusters.size() && old_clusters[tail].unsafe_to_break) ++tail;
        const std::size_t start = old_clusters[head].text_start;
        const std::size_t end = (tail < old_clusters.size() ? old_clusters[tail].text_start : old_size) + text_shift;
        piece = Layout();
        if (end > start) impl_->shape(piece, resolved, text, start, end, style, strong.script);
        // The unchanged clusters at the piece's two ends, as the old shaping had them. Only the outer half of
        // each is compared: the clusters next to the change may rightly change with it (a kerning pair).
        const auto& fresh = piece.clusters_;
        std::size_t lead = 0;
        while (head + lead < first_changed && lead < fresh.size()) ++lead;
        std::size_t trail = 0;
        while (tail - trail > after_changed && trail < fresh.size() - lead) ++trail;
        lead = head > 0 ? (lead + 1) / 2 : 0;  // at the text's start there is no cut to check
        trail = tail < old_clusters.size() ? (trail + 1) / 2 : 0;
        agrees = true;
        for (std::size_t i = 0; i < lead && agrees; ++i)
            agrees = fresh[i].text_start == old_clusters[head + i].text_start &&
                     same_glyphs(piece, fresh[i], previous, old_clusters[head + i]);
        for (std::size_t i = 1; i <= trail && agrees; ++i) {
            const Layout::Cluster& now = fresh[fresh.size() - i];
            const Layout::Cluster& was = old_clusters[tail - i];
            agrees =
                now.text_start == std::uint32_t(was.text_start + text_shift) && same_glyphs(piece, now, previous, was);
        }
        if (head == 0 && tail == old_clusters.size()) break;  // the whole text: nothing left to agree with
    }
    if (piece.whole_only_ || (!agrees && !(head == 0 && tail == old_clusters.size())))
        return build(fonts, text, style, std::nullopt, alignment);
    const std::uint32_t head_glyphs = old_clusters[head].glyph_start;
    const std::uint32_t tail_glyphs =
        tail < old_clusters.size() ? old_clusters[tail].glyph_start : std::uint32_t(old_glyphs.size());

    for (Layout::Cluster& cluster : piece.clusters_) {
        cluster.glyph_start += head_glyphs;
        cluster.glyph_end += head_glyphs;
    }
    const std::uint32_t glyph_shift = head_glyphs + std::uint32_t(piece.glyphs_.size()) - tail_glyphs;  // may wrap
    for (std::size_t c = tail; c < old_clusters.size(); ++c) {
        Layout::Cluster& cluster = old_clusters[c];
        cluster.text_start = std::uint32_t(cluster.text_start + text_shift);
        cluster.glyph_start += glyph_shift;
        cluster.glyph_end += glyph_shift;
    }
    Layout layout;
    layout.text_size_ = text.size();
    layout.script_ = std::uint32_t(strong.script);
    layout.script_offset_ = strong.offset;
    layout.whole_only_ = previous.whole_only_ || piece.whole_only_;

    // One line before and after, every glyph in it: the line's glyphs before the change keep their places and
    // those after it move by as much as the change is wider, so only the piece is placed anew.
    const bool one_line = !layout.whole_only_ && previous.lines_.size() == 1 && previous.lines_[0].runs.size() == 1 &&
                          previous.lines_[0].metrics.offset == 0;
    if (one_line) {
        Line line = std::move(previous.lines_[0]);
        GlyphRun& run = line.runs.front();
        std::vector<render::Glyph> placed;
        placed.reserve(piece.glyphs_.size());
        float x = old_clusters[head].x;
        for (Layout::Cluster& cluster : piece.clusters_) {
            cluster.x = x;
            float pen = x;
            for (std::uint32_t g = cluster.glyph_start; g < cluster.glyph_end; ++g) {
                const Layout::ShapedGlyph& glyph = piece.glyphs_[g - head_glyphs];
                placed.push_back({glyph.id, pen + glyph.x_offset, glyph.y_offset});
                pen += glyph.advance;
            }
            x += cluster.advance;
        }
        const float old_x = tail < old_clusters.size() ? old_clusters[tail].x : run.advance;
        const float dx = x - old_x;
        for (std::size_t c = tail; c < old_clusters.size(); ++c) old_clusters[c].x += dx;
        for (std::size_t g = tail_glyphs; g < run.command.glyphs.size(); ++g) run.command.glyphs[g].x += dx;
        replace(run.command.glyphs, head_glyphs, tail_glyphs, placed);

        layout.clusters_ = std::move(old_clusters);
        layout.glyphs_ = std::move(old_glyphs);
        replace(layout.clusters_, head, tail, piece.clusters_);
        replace(layout.glyphs_, head_glyphs, tail_glyphs, piece.glyphs_);

        const auto& clusters = layout.clusters_;
        const float full = clusters.back().x + clusters.back().advance;
        std::size_t content = clusters.size();
        while (content > 0 && clusters[content - 1].whitespace) --content;
        const float advance = content > 0 ? clusters[content - 1].x + clusters[content - 1].advance : 0;
        line.text_end = line.content_end = text.size();
        line.metrics.advance = advance;
        line.metrics.trailing_whitespace = full - advance;
        run.advance = full;
        run.text_end = text.size();
        layout.width_ = advance;
        layout.full_width_ = full;
        layout.height_ = previous.height_;
        layout.lines_.push_back(std::move(line));
        layout.line_clusters_.push_back({0, std::uint32_t(clusters.size())});
        layout.alignment_ = alignment;
        return layout;
    }

    layout.clusters_ = std::move(old_clusters);
    layout.glyphs_ = std::move(old_glyphs);
    replace(layout.clusters_, head, tail, piece.clusters_);
    replace(layout.glyphs_, head_glyphs, tail_glyphs, piece.glyphs_);
    std::vector<std::vector<render::Glyph>> recycled;
    for (Line& line : previous.lines_)
        for (GlyphRun& run : line.runs) recycled.push_back(std::move(run.command.glyphs));
    impl_->break_lines(layout, resolved, text, style, std::nullopt, alignment, std::move(recycled));
    return layout;
}

// The steps of break_lines over one paragraph, and what they share.
class LayoutContext::Impl::LineBreaker {
public:
    LineBreaker(Impl& context, Layout& layout, const ResolvedFont& font, std::string_view text, const Style& style)
        : context_(context), layout_(layout), clusters_(layout.clusters_), glyphs_(layout.glyphs_), font_(font),
          text_(text), style_(style), scale_(pixels_per_unit(font, style)), prefix_(context.prefix_widths)
    {
        if (font_.face) {
            hb_codepoint_t unused = 0;
            if (hb_font_get_nominal_glyph(font_.instance->font, 0x2010, &unused)) hyphen_ = 0x2010;
            // Reshaping moves a line's width by a kerning pair or two and a hyphen, so only lines this close
            // to the limit are reshaped to decide whether they fit.
            slack_ += float(hb_font_get_glyph_h_advance(font_.instance->font, hyphen_)) * scale_;
        }
        // Kept in the context between layouts: a long text needs no fresh memory for it each time.
        prefix_.assign(clusters_.size() + 1, 0.0f);
        add_up_widths();
    }

    // Break opportunities. Without a width only the breaks after line breaks matter, and those need no
    // break iterator: a carriage return followed by a line feed breaks once, after both.
    void find_breaks(std::optional<float> max_width)
    {
        if (!max_width) {
            for (std::size_t c = 0; c < clusters_.size(); ++c) {
                if (!clusters_[c].line_break) continue;
                const std::size_t end = text_end_of(c + 1);
                if (text_[end - 1] == '\r' && end < text_.size() && text_[end] == '\n') continue;
                breaks_.push_back({end, c + 1, true});
            }
        } else if (!text_.empty()) {
            breaks_.reserve(text_.size() / 4 + 1);
            UBreakIterator* lines = context_.lines.over(text_);
            for (std::int32_t at = ubrk_following(lines, 0); at != UBRK_DONE; at = ubrk_next(lines)) {
                std::int32_t status = ubrk_getRuleStatus(lines);
                breaks_.push_back({std::size_t(at), cluster_at(std::size_t(at)),
                                   status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT});
                opportunities_.push_back(breaks_.back().cluster);
            }
        }
    }

    // Greedy line filling. A line ends at the last opportunity that fits; a word wider than the line
    // overflows it, or is cut between clusters when overflow wrapping is Anywhere.
    void fill_lines(std::optional<float> max_width)
    {
        std::size_t first = 0, start_offset = 0;
        bool soft_start = false;
        Break last_fit;
        bool has_fit = false;
        auto end_line = [&](std::size_t last, std::size_t end_offset, bool hard) {
            spans_.push_back({first, last, start_offset, end_offset, hard, soft_start});
            first = last;
            start_offset = end_offset;
            soft_start = !hard && last < clusters_.size();
            has_fit = false;
        };
        for (std::size_t b = 0; b < breaks_.size();) {
            const Break& candidate = breaks_[b];
            bool soft_end = !candidate.hard && candidate.cluster < clusters_.size();
            bool fits = !max_width || fits_as_shown(first, candidate.cluster, soft_start, soft_end, *max_width);
            if (!fits && has_fit) {
                end_line(last_fit.cluster, last_fit.offset, false);
                continue;  // the candidate starts over on the new line
            }
            if (!fits && style_.overflow_wrap == OverflowWrap::Anywhere) {
                std::size_t cut = first + 1;
                while (cut + 1 < candidate.cluster && fits_as_shown(first, cut + 1, soft_start, true, *max_width))
                    ++cut;
                if (cut < candidate.cluster) {
                    end_line(cut, clusters_[cut].text_start, false);
                    continue;
                }
            }
            if (candidate.hard)
                end_line(candidate.cluster, candidate.offset, true);
            else {
                last_fit = candidate;
                has_fit = true;
            }
            ++b;
        }
        if (first < clusters_.size())
            end_line(clusters_.size(), text_.size(), false);
        else if (spans_.empty() || spans_.back().hard)
            end_line(clusters_.size(), text_.size(), false);  // empty text, or the empty line after a final break
    }

    // The ends of wrapped lines take their glyphs as shown; every cluster belongs to one line.
    void reshape_line_ends()
    {
        bool reshaped = false;
        for (const LineSpan& span : spans_) {
            bool soft_end = !span.hard && span.last < clusters_.size();
            for (Reshaped& piece : line_end_pieces(span.first, span.last, span.soft_start, soft_end)) {
                const auto base = std::uint32_t(glyphs_.size());
                glyphs_.insert(glyphs_.end(), piece.glyphs.begin(), piece.glyphs.end());
                for (std::size_t c = piece.first; c < piece.last; ++c) {
                    clusters_[c].glyph_start = base + piece.glyph_start[c - piece.first];
                    clusters_[c].glyph_end = base + piece.glyph_start[c - piece.first + 1];
                    clusters_[c].advance = piece.advance[c - piece.first];
                }
                reshaped = true;
            }
        }
        if (reshaped) add_up_widths();
    }

    // Lines with their metrics and glyph runs. `recycled`: glyph storage of a replaced layout's lines.
    void make_lines(std::vector<std::vector<render::Glyph>> recycled)
    {
        FontMetrics metrics;
        if (font_.face) {
            metrics = font_.instance->metrics;
        } else {
            metrics.ascent = 0.8f;
            metrics.descent = 0.2f;
        }
        float line_height = style_.line_height * style_.size;
        float top = 0;
        for (const LineSpan& span : spans_) {
            Line line;
            line.text_start = span.text_start;
            line.text_end = span.text_end;
            line.hard_break = span.hard;
            std::size_t content = span.last;
            while (content > span.first && clusters_[content - 1].line_break) --content;
            line.content_end = content < span.last ? clusters_[content].text_start : span.text_end;

            LineMetrics& m = line.metrics;
            m.ascent = metrics.ascent * scale_;
            m.descent = metrics.descent * scale_;
            m.line_height = line_height;
            m.leading = line_height - (m.ascent + m.descent);
            m.top = top;
            m.baseline = top + m.leading / 2 + m.ascent;
            m.advance = width(span.first, span.last);
            m.trailing_whitespace = prefix_[span.last] - prefix_[span.first] - m.advance;
            top += line_height;

            if (font_.face && span.last > span.first) {
                GlyphRun run;
                if (!recycled.empty()) {
                    // Storage of a line of the layout this one replaces: its capacity is reused.
                    run.command.glyphs = std::move(recycled.back());
                    recycled.pop_back();
                }
                run.command.font = font_.face->font;
                run.command.size = style_.size;
                if (font_.face->has_weight_axis)
                    run.command.variations.push_back({HB_TAG('w', 'g', 'h', 't'), font_.weight});
                run.command.brush = style_.brush;
                run.command.transform = render::Affine::translate(0, m.baseline);
                run.baseline = m.baseline;
                run.text_start = span.text_start;
                run.text_end = span.text_end;
                run.underline = {metrics.underline_offset * scale_, metrics.underline_size * scale_};
                run.strikethrough = {metrics.strikeout_offset * scale_, metrics.strikeout_size * scale_};
                run.has_underline = style_.underline;
                run.has_strikethrough = style_.strikethrough;
                line.runs.push_back(std::move(run));
            }
            layout_.width_ = std::max(layout_.width_, m.advance);
            layout_.full_width_ = std::max(layout_.full_width_, m.advance + m.trailing_whitespace);
            layout_.lines_.push_back(std::move(line));
            layout_.line_clusters_.push_back({std::uint32_t(span.first), std::uint32_t(span.last)});
        }
        layout_.height_ = top;
    }

private:
    // Clusters [first, last) shaped on their own: their glyphs and, per cluster, the glyph range and advance.
    struct Reshaped {
        std::size_t first = 0, last = 0;
        std::vector<Layout::ShapedGlyph> glyphs;
        std::vector<std::uint32_t> glyph_start;  // per cluster, plus the end
        std::vector<float> advance;              // per cluster
    };

    void add_up_widths()
    {
        for (std::size_t i = 0; i < clusters_.size(); ++i) prefix_[i + 1] = prefix_[i] + clusters_[i].advance;
    }
    std::size_t text_end_of(std::size_t cluster) const
    {
        return cluster < clusters_.size() ? std::size_t(clusters_[cluster].text_start) : text_.size();
    }
    std::size_t cluster_at(std::size_t offset) const
    {
        return std::size_t(std::lower_bound(clusters_.begin(), clusters_.end(), offset,
                                            [](const Layout::Cluster& c, std::size_t o) { return c.text_start < o; }) -
                           clusters_.begin());
    }
    // Line breaks and tabs keep what the whole paragraph gave them: no glyph, their own advance.
    bool blank(std::size_t cluster) const
    {
        return clusters_[cluster].line_break || code_point_at(text_, clusters_[cluster].text_start) == '\t';
    }
    std::size_t trimmed(std::size_t first, std::size_t last) const
    {
        while (last > first && clusters_[last - 1].whitespace) --last;
        return last;
    }
    float width(std::size_t first, std::size_t last) const { return prefix_[trimmed(first, last)] - prefix_[first]; }

    // Shapes clusters [first, last) without the text around them, a soft hyphen at the end shown as a hyphen.
    Reshaped reshape(std::size_t first, std::size_t last, bool hyphenate)
    {
        Reshaped piece;
        piece.first = first;
        piece.last = last;
        piece.glyph_start.assign(last - first + 1, 0);
        piece.advance.assign(last - first, 0.0f);
        const std::size_t start = clusters_[first].text_start;
        const std::size_t end = hyphenate ? clusters_[last - 1].text_start : text_end_of(last);
        hb_buffer_t* buffer = context_.buffer;
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, text_.data() + start, int(end - start), 0, int(end - start));
        if (hyphenate) hb_buffer_add(buffer, hyphen_, unsigned(end - start));
        const ShapedBuffer shaped = shape_buffer(buffer, font_, HB_SCRIPT_INVALID);
        std::size_t cluster = first;
        for (unsigned i = 0; i < shaped.count; ++i) {
            const std::size_t offset = start + shaped.infos[i].cluster;
            while (cluster + 1 < last && clusters_[cluster + 1].text_start <= offset) ++cluster;
            if (blank(cluster)) continue;
            const hb_glyph_position_t& position = shaped.positions[i];
            const float advance = float(position.x_advance) * scale_;
            piece.glyphs.push_back({shaped.infos[i].codepoint, advance, float(position.x_offset) * scale_,
                                    -float(position.y_offset) * scale_});
            piece.glyph_start[cluster - first + 1] = std::uint32_t(piece.glyphs.size());
            piece.advance[cluster - first] += advance;
        }
        for (std::size_t c = first; c < last; ++c) {
            piece.glyph_start[c - first + 1] = std::max(piece.glyph_start[c - first + 1], piece.glyph_start[c - first]);
            if (blank(c)) piece.advance[c - first] = clusters_[c].advance;
        }
        return piece;
    }

    // The ends of the line of clusters [first, last) that differ from the whole paragraph's shaping: the
    // first word after a wrap, the last word before one.
    std::vector<Reshaped> line_end_pieces(std::size_t first, std::size_t last, bool soft_start, bool soft_end)
    {
        std::vector<Reshaped> pieces;
        if (!font_.face || last <= first || (!soft_start && !soft_end)) return pieces;
        const bool hyphenate = soft_end && code_point_at(text_, clusters_[last - 1].text_start) == soft_hyphen;
        auto after = std::upper_bound(opportunities_.begin(), opportunities_.end(), first);
        const std::size_t head_end = soft_start && after != opportunities_.end() ? std::min(*after, last) : last;
        auto before = std::lower_bound(opportunities_.begin(), opportunities_.end(), last);
        const std::size_t tail_start =
            before != opportunities_.begin() && *(before - 1) > first ? *(before - 1) : first;
        if (soft_start && soft_end && head_end >= tail_start) {
            pieces.push_back(reshape(first, last, hyphenate));
        } else {
            if (soft_start) pieces.push_back(reshape(first, head_end, false));
            if (soft_end) pieces.push_back(reshape(tail_start, last, hyphenate));
        }
        return pieces;
    }

    // Whether clusters [first, last) fit in `max_width` with the line's ends shaped as shown.
    bool fits_as_shown(std::size_t first, std::size_t last, bool soft_start, bool soft_end, float max_width)
    {
        const float whole = width(first, last);
        if (whole + slack_ <= max_width) return true;
        if (whole - slack_ > max_width + fit_tolerance) return false;
        const std::size_t shown_end = trimmed(first, last);
        float shown = whole;
        for (const Reshaped& piece : line_end_pieces(first, last, soft_start, soft_end))
            for (std::size_t c = piece.first; c < std::min(piece.last, shown_end); ++c)
                shown += piece.advance[c - piece.first] - clusters_[c].advance;
        return shown <= max_width + fit_tolerance;
    }

    Impl& context_;
    Layout& layout_;
    std::vector<Layout::Cluster>& clusters_;
    std::vector<Layout::ShapedGlyph>& glyphs_;
    const ResolvedFont& font_;
    std::string_view text_;
    const Style& style_;
    const float scale_;  // pixels per font unit
    hb_codepoint_t hyphen_ = '-';
    float slack_ = 2 * style_.size;
    std::vector<float>& prefix_;  // prefix_[i]: the advance of the clusters before cluster i
    std::vector<Break> breaks_;
    std::vector<std::size_t> opportunities_;  // clusters a line may start at
    std::vector<LineSpan> spans_;
};

void LayoutContext::Impl::break_lines(Layout& layout, const ResolvedFont& resolved, std::string_view text,
                                      const Style& style, std::optional<float> max_width, Alignment alignment,
                                      std::vector<std::vector<render::Glyph>> recycled)
{
    LineBreaker breaker(*this, layout, resolved, text, style);
    breaker.find_breaks(max_width);
    breaker.fill_lines(max_width);
    breaker.reshape_line_ends();
    breaker.make_lines(std::move(recycled));
    layout.align(max_width, alignment);
}

}  // namespace platform::text
