/*
 * Keeps a text, a selection and a cached layout in step while the caret moves and the text
 * changes. Edits go through replace_range, which puts the caret behind the new text and marks the
 * layout stale; refresh_layout brings it up to date only when something needs lines or
 * coordinates. Code that works with lines or points calls layout or focus_line first and may then
 * read layout_ directly. Caret moves finish in place, which settles focus, anchor and affinity
 * together. ICU supplies the word boundaries, as byte offsets into the same text.
 */
#include "text/editor.h"

#include <unicode/utf8.h>

#include <algorithm>

#include "context_impl.h"

namespace platform::text {

namespace {

// ICU gives spaces and punctuation a status below this limit, and letters, numbers, kana and
// ideographs one at or above it. In "foo, bar" only "foo" and "bar" count.
bool is_word(std::int32_t status) { return status >= UBRK_WORD_NONE_LIMIT; }

// Offsets must never split a UTF-8 sequence, so text that enters the editor is made valid.
std::string valid_utf8(std::string_view text)
{
    // The result can be longer than the input: the three bytes a, FF, b become five, since U+FFFD
    // takes three. Callers must therefore measure the returned string, not the one they passed in.
    std::string out;
    out.reserve(text.size());
    for (std::int32_t i = 0; i < std::int32_t(text.size());) {
        std::int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past the sequence it read, valid or not, so the loop advances on bad
        // input too. A negative c marks an ill-formed sequence.
        U8_NEXT(text.data(), i, std::int32_t(text.size()), c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.data() + start, std::size_t(i - start));
    }
    return out;
}

}  // namespace

PlainEditor::PlainEditor(Style style, std::string text) : text_(valid_utf8(text)), style_(std::move(style))
{
    // The length is taken from the repaired member, not from the parameter, whose size may differ.
    selection_.anchor = selection_.focus = text_.size();
}

void PlainEditor::set_text(std::string_view text)
{
    // The old selection may point past the new text, so it is replaced along with it.
    text_ = valid_utf8(text);
    selection_ = {text_.size(), text_.size(), Affinity::Downstream};
    remembered_x_.reset();
    invalidate();
}

void PlainEditor::set_style(Style style)
{
    style_ = std::move(style);
    // A pending edit has to go as well, because rebuild needs the previous layout to be in the
    // same style.
    invalidate();
}

void PlainEditor::set_width(std::optional<float> width)
{
    // An unchanged width keeps the layout and a pending edit, so setting it again before each
    // frame costs nothing.
    if (width == width_) return;
    width_ = width;
    invalidate();
}

void PlainEditor::invalidate()
{
    dirty_ = true;
    // With an edit left here, refresh_layout could choose rebuild and reuse shaping that no longer
    // applies.
    edit_.reset();
}

void PlainEditor::set_alignment(Alignment alignment)
{
    // When the layout is stale nothing is aligned here; the next refresh passes the new alignment
    // on.
    if (alignment == alignment_) return;
    alignment_ = alignment;
    if (!dirty_) layout_.align(width_, alignment_);  // no need to shape again
}

void PlainEditor::refresh_layout(Contexts contexts)
{
    if (!dirty_) return;
    // Rebuild only works from a layout made without a width. An edit is recorded only against an
    // up-to-date layout, and set_width drops it, so having both an edit and no width means layout_
    // qualifies.
    if (edit_ && !width_)
        layout_ = contexts.layout.rebuild(contexts.fonts, std::move(layout_), text_, style_, *edit_, alignment_);
    else
        layout_ = contexts.layout.build(contexts.fonts, text_, style_, width_, alignment_);
    dirty_ = false;
    // Forgetting the edit lets the next replace_range start again from this layout.
    edit_.reset();
}

const Layout& PlainEditor::layout(Contexts contexts)
{
    refresh_layout(contexts);
    return layout_;
}

void PlainEditor::set_selection(Contexts contexts, std::size_t anchor, std::size_t focus)
{
    auto& impl = contexts.layout.impl();
    // Clamping comes before the grapheme search, so an offset of 9 in a 5-byte text becomes 5, and
    // the largest value simply means the end.
    selection_.anchor = grapheme_floor(impl, text_, std::min(anchor, text_.size()));
    selection_.focus = grapheme_floor(impl, text_, std::min(focus, text_.size()));
    selection_.affinity = Affinity::Downstream;
    remembered_x_.reset();
}

std::string_view PlainEditor::selected_text() const
{
    // The view points into text_, so it must not be kept across an edit or set_text.
    return std::string_view(text_).substr(selection_.start(), selection_.end() - selection_.start());
}

void PlainEditor::place(Caret caret, Mode mode)
{
    selection_.focus = caret.offset;
    selection_.affinity = caret.affinity;
    if (mode == Mode::Move) selection_.anchor = caret.offset;
    // A sideways or pointer move ends a run of vertical moves. move_lines stores its x again after
    // calling this.
    remembered_x_.reset();
}

void PlainEditor::move_left(Contexts contexts, Mode mode)
{
    if (mode == Mode::Move && !selection_.collapsed())
        place({selection_.start()}, mode);
    else
        place({previous_grapheme(contexts.layout.impl(), text_, selection_.focus)}, mode);
}

void PlainEditor::move_right(Contexts contexts, Mode mode)
{
    if (mode == Mode::Move && !selection_.collapsed())
        place({selection_.end()}, mode);
    else
        place({next_grapheme(contexts.layout.impl(), text_, selection_.focus)}, mode);
}

// The start of the nearest word that begins before the offset.
std::size_t PlainEditor::word_left(Contexts contexts, std::size_t offset)
{
    // A boundary's status describes the segment that ends there. After ubrk_preceding finds a
    // segment's start, ubrk_next steps to its end to read the right status. In "foo bar" from 4,
    // the first segment is the space at 3, which is skipped; the next starts at 0 and is a word,
    // so the result is 0.
    UBreakIterator* words = contexts.layout.impl().words.over(text_);
    for (std::int32_t at = std::int32_t(offset); at > 0;) {
        std::int32_t start = ubrk_preceding(words, at);
        if (start == UBRK_DONE) break;
        ubrk_next(words);
        if (is_word(ubrk_getRuleStatus(words))) return std::size_t(start);
        at = start;
    }
    return 0;
}

// The end of the nearest word that ends after the offset.
std::size_t PlainEditor::word_right(Contexts contexts, std::size_t offset)
{
    // There is nothing to search at the end of the text, so the caret stays there.
    if (offset >= text_.size()) return text_.size();
    UBreakIterator* words = contexts.layout.impl().words.over(text_);
    // Here the iterator already stands at the segment's end, so its status can be read at once. In
    // "foo bar" from 3, boundary 4 ends the space and is skipped, and 7 ends "bar".
    for (std::int32_t at = ubrk_following(words, std::int32_t(offset)); at != UBRK_DONE; at = ubrk_next(words))
        if (is_word(ubrk_getRuleStatus(words))) return std::size_t(at);
    return text_.size();
}

void PlainEditor::move_word_left(Contexts contexts, Mode mode) { place({word_left(contexts, selection_.focus)}, mode); }

void PlainEditor::move_word_right(Contexts contexts, Mode mode)
{
    place({word_right(contexts, selection_.focus)}, mode);
}

std::size_t PlainEditor::focus_line(Contexts contexts)
{
    // Callers also rely on this call to refresh layout_. The affinity decides between two lines
    // when the focus sits at a soft wrap.
    return layout(contexts).line_at(selection_.focus, selection_.affinity);
}

void PlainEditor::move_to_line_start(Contexts contexts, Mode mode)
{
    // Whichever of the two calls runs first does the refresh and the other finds it done, so the
    // reference stays good.
    const Line& line = layout(contexts).lines()[focus_line(contexts)];
    place({line.text_start}, mode);
}

void PlainEditor::move_to_line_end(Contexts contexts, Mode mode)
{
    std::size_t index = focus_line(contexts);
    const Layout& layout = layout_;
    const Line& line = layout.lines()[index];
    // At a soft wrap the end of this line is also the start of the next: stay on this one.
    bool soft_end = !line.hard_break && index + 1 < layout.lines().size();
    // content_end leaves out the line break, so the caret stops before it rather than on the next
    // line.
    place({line.content_end, soft_end ? Affinity::Upstream : Affinity::Downstream}, mode);
}

void PlainEditor::move_up(Contexts contexts, Mode mode) { move_lines(contexts, -1, mode); }
void PlainEditor::move_down(Contexts contexts, Mode mode) { move_lines(contexts, 1, mode); }

void PlainEditor::move_lines(Contexts contexts, long count, Mode mode)
{
    std::size_t index = focus_line(contexts);
    // The x of the first vertical move is used throughout the run: from x 80, through a short line
    // ending at 30, the caret returns to 80 on the next long line.
    float x = remembered_x_ ? *remembered_x_ : layout_.x_at(index, selection_.focus);
    long last = long(layout_.lines().size()) - 1;
    // Saturating, so that the largest count means "to the first or last line".
    long target = count <= -last ? 0L : count >= last ? last : std::clamp(long(index) + count, 0L, last);
    Hit hit = layout_.hit_test_line(std::size_t(target), x);
    // A hit can fall inside a grapheme. If it is moved back, its affinity belonged to another
    // offset and is dropped.
    std::size_t offset = grapheme_floor(contexts.layout.impl(), text_, hit.offset);
    place({offset, offset == hit.offset ? hit.affinity : Affinity::Downstream}, mode);
    // This must follow place, which clears the remembered x.
    remembered_x_ = x;
}

void PlainEditor::select_all()
{
    selection_ = {0, text_.size(), Affinity::Downstream};
    remembered_x_.reset();
}

void PlainEditor::collapse_selection()
{
    selection_.anchor = selection_.focus;
    remembered_x_.reset();
}

void PlainEditor::replace_range(std::size_t start, std::size_t end, std::string_view text)
{
    // Expects start <= end, both on sequence boundaries, and text that is already valid UTF-8.
    text_.replace(start, end - start, text);
    selection_ = {start + text.size(), start + text.size(), Affinity::Downstream};
    remembered_x_.reset();
    // One edit since the last layout is laid out again around the change only; more than one, from scratch.
    if (dirty_)
        edit_.reset();
    else
        edit_ = Edit{start, end, start + text.size()};
    // Set only after the check above, which needs to know whether the layout was current before
    // this edit. Replacing bytes 1 to 3 of "hello" by "a" records {1, 3, 2}.
    dirty_ = true;
}

void PlainEditor::delete_forward(Contexts contexts)
{
    // At the end of the text next_grapheme returns the end itself, so the range is empty and no
    // bytes change.
    if (!selection_.collapsed())
        replace_range(selection_.start(), selection_.end(), {});
    else
        replace_range(selection_.focus, next_grapheme(contexts.layout.impl(), text_, selection_.focus), {});
}

void PlainEditor::delete_backward(Contexts contexts)
{
    if (!selection_.collapsed())
        replace_range(selection_.start(), selection_.end(), {});
    else
        replace_range(previous_grapheme(contexts.layout.impl(), text_, selection_.focus), selection_.focus, {});
}

void PlainEditor::delete_word_forward(Contexts contexts)
{
    // From the gap in "foo bar", at 3, this removes " bar": the space goes with the word.
    if (!selection_.collapsed())
        replace_range(selection_.start(), selection_.end(), {});
    else
        replace_range(selection_.focus, word_right(contexts, selection_.focus), {});
}

void PlainEditor::delete_word_backward(Contexts contexts)
{
    // With the caret at 4 in "foo bar", this removes "foo " including the space.
    if (!selection_.collapsed())
        replace_range(selection_.start(), selection_.end(), {});
    else
        replace_range(word_left(contexts, selection_.focus), selection_.focus, {});
}

void PlainEditor::insert_or_replace_selection(std::string_view text)
{
    // A collapsed selection gives an empty range, which makes this a plain insertion.
    replace_range(selection_.start(), selection_.end(), valid_utf8(text));
}

std::vector<Rect> PlainEditor::selection_geometry(Contexts contexts)
{
    std::vector<Rect> rects;
    if (selection_.collapsed()) return rects;
    const Layout& layout = this->layout(contexts);
    std::size_t start = selection_.start(), end = selection_.end();
    // A selected line break shows as a sliver, so that selected empty lines are visible.
    float break_width = style_.size / 4;
    for (std::size_t i = 0; i < layout.lines().size(); ++i) {
        const Line& line = layout.lines()[i];
        if (line.text_end <= start && i + 1 < layout.lines().size()) continue;
        if (line.text_start >= end) break;
        float x0 = layout.x_at(i, std::max(start, line.text_start));
        float x1 = layout.x_at(i, std::min(end, line.content_end));
        // An empty line has x0 equal to x1, so this width, 3.5 pixels at size 14, is all that
        // makes it visible.
        if (line.hard_break && end > line.content_end) x1 += break_width;
        if (x1 > x0) rects.push_back({x0, line.metrics.top, x1 - x0, line.metrics.line_height});
    }
    return rects;
}

Rect PlainEditor::cursor_geometry(Contexts contexts, float caret_width)
{
    std::size_t index = focus_line(contexts);
    const Line& line = layout_.lines()[index];
    float x = layout_.x_at(index, selection_.focus);
    // The caret is centred on the boundary: at x 10 with width 2 it covers 9 to 11, and at x 0 it
    // starts at -1.
    return {x - caret_width / 2, line.metrics.top, caret_width, line.metrics.line_height};
}

PlainEditor::Caret PlainEditor::caret_at_point(Contexts contexts, float x, float y)
{
    Hit hit = layout(contexts).hit_test(x, y);
    std::size_t offset = grapheme_floor(contexts.layout.impl(), text_, hit.offset);
    return {offset, offset == hit.offset ? hit.affinity : Affinity::Downstream};
}

void PlainEditor::move_to_point(Contexts contexts, float x, float y)
{
    place(caret_at_point(contexts, x, y), Mode::Move);
}

void PlainEditor::extend_selection_to_point(Contexts contexts, float x, float y)
{
    place(caret_at_point(contexts, x, y), Mode::Extend);
}

void PlainEditor::select_word_at_point(Contexts contexts, float x, float y)
{
    Caret caret = caret_at_point(contexts, x, y);
    // Empty text has no segment to look up, so only the caret is placed.
    if (text_.empty()) {
        place(caret, Mode::Move);
        return;
    }
    // The word under the point, not the one after the nearest caret stop: a point on the right
    // half of a word's last letter still selects that word.
    std::size_t index = layout_.line_at(caret.offset, caret.affinity);
    std::size_t inside = caret.offset;
    // A point left of the nearest stop lies on the grapheme before it. At a line's start that step
    // would leave the line, so it is not taken.
    if (inside > layout_.lines()[index].text_start && x < layout_.x_at(index, inside))
        inside = previous_grapheme(contexts.layout.impl(), text_, inside);
    // Behind the last grapheme there is no following boundary, so a point past the end selects the
    // last segment.
    inside = std::min(inside, previous_grapheme(contexts.layout.impl(), text_, text_.size()));
    UBreakIterator* words = contexts.layout.impl().words.over(text_);
    std::int32_t at = std::int32_t(inside);
    // ubrk_preceding looks strictly before its offset, so a position already on a boundary must be
    // kept. There is no is_word test: a double click on spaces or punctuation selects that
    // segment.
    std::int32_t start = ubrk_isBoundary(words, at) ? at : ubrk_preceding(words, at);
    std::int32_t end = ubrk_following(words, at);
    // Upstream keeps the focus on the word's own line when the word ends at a soft wrap.
    selection_ = {std::size_t(std::max(start, 0)), end == UBRK_DONE ? text_.size() : std::size_t(end),
                  Affinity::Upstream};
    remembered_x_.reset();
}

void PlainEditor::select_line_at_point(Contexts contexts, float x, float y)
{
    Caret caret = caret_at_point(contexts, x, y);
    std::size_t index = layout_.line_at(caret.offset, caret.affinity);
    const Line& line = layout_.lines()[index];
    bool soft_end = !line.hard_break && index + 1 < layout_.lines().size();
    // The line break itself stays unselected, so deleting the selection leaves an empty line
    // instead of joining two.
    selection_ = {line.text_start, line.content_end, soft_end ? Affinity::Upstream : Affinity::Downstream};
    remembered_x_.reset();
}

}  // namespace platform::text
