#pragma once
// A plain-text editor over one paragraph layout: text, selection, caret movement, editing and the
// geometry to draw them. Offsets are UTF-8 byte offsets and always sit on grapheme boundaries
// after an operation; inserted text with invalid UTF-8 has those bytes replaced by U+FFFD.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/layout.h"

namespace platform::text {

// The two contexts a layout needs; operations that lay out or iterate text take them.
struct Contexts {
    FontContext& fonts;
    LayoutContext& layout;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// `anchor` stays put while a selection is extended; `focus` is where the caret is.
struct Selection {
    std::size_t anchor = 0;
    std::size_t focus = 0;
    Affinity affinity = Affinity::Downstream;  // of the focus

    bool collapsed() const { return anchor == focus; }
    std::size_t start() const { return anchor < focus ? anchor : focus; }
    std::size_t end() const { return anchor < focus ? focus : anchor; }
};

// Whether a caret move takes the anchor along (Move) or leaves it (Extend).
enum class Mode { Move, Extend };

class PlainEditor {
public:
    explicit PlainEditor(Style style, std::string text = {});

    const std::string& text() const { return text_; }
    // Replaces the text; the caret goes to its end.
    void set_text(std::string_view text);
    const Style& style() const { return style_; }
    void set_style(Style style);
    std::optional<float> width() const { return width_; }
    // Lines break at the width; without one only at line breaks in the text.
    void set_width(std::optional<float> width);
    Alignment alignment() const { return alignment_; }
    void set_alignment(Alignment alignment);

    bool layout_out_of_date() const { return dirty_; }
    void refresh_layout(Contexts contexts);
    // The layout, refreshed first when out of date.
    const Layout& layout(Contexts contexts);

    const Selection& selection() const { return selection_; }
    // Offsets are clamped to the text and moved back to a grapheme boundary.
    void set_selection(Contexts contexts, std::size_t anchor, std::size_t focus);
    std::string_view selected_text() const;

    // Caret movement. Left and right without Extend first collapse a selection to its side;
    // every other move starts from the focus. Vertical moves keep the x of the first of them.
    void move_left(Contexts contexts, Mode mode = Mode::Move);
    void move_right(Contexts contexts, Mode mode = Mode::Move);
    void move_word_left(Contexts contexts, Mode mode = Mode::Move);
    void move_word_right(Contexts contexts, Mode mode = Mode::Move);
    void move_to_line_start(Contexts contexts, Mode mode = Mode::Move);
    void move_to_line_end(Contexts contexts, Mode mode = Mode::Move);
    void move_up(Contexts contexts, Mode mode = Mode::Move);
    void move_down(Contexts contexts, Mode mode = Mode::Move);
    // Up (negative) or down by up to `count` lines, stopping at the first or last line.
    void move_lines(Contexts contexts, long count, Mode mode = Mode::Move);
    void select_all();
    void collapse_selection();  // to the focus

    // Editing. Each deletes the selection when there is one; otherwise the grapheme or word
    // before (back_delete) or after (delete) the caret.
    void delete_forward(Contexts contexts);
    void delete_backward(Contexts contexts);
    void delete_word_forward(Contexts contexts);
    void delete_word_backward(Contexts contexts);
    void insert_or_replace_selection(std::string_view text);

    // Geometry, in layout coordinates.
    std::vector<Rect> selection_geometry(Contexts contexts);
    Rect cursor_geometry(Contexts contexts, float caret_width);

    // Pointer operations, in layout coordinates.
    void move_to_point(Contexts contexts, float x, float y);
    void select_word_at_point(Contexts contexts, float x, float y);
    void select_line_at_point(Contexts contexts, float x, float y);
    void extend_selection_to_point(Contexts contexts, float x, float y);

private:
    struct Caret {
        std::size_t offset = 0;
        Affinity affinity = Affinity::Downstream;
    };
    void place(Caret caret, Mode mode);
    void replace_range(std::size_t start, std::size_t end, std::string_view text);
    Caret caret_at_point(Contexts contexts, float x, float y);
    std::size_t word_left(Contexts contexts, std::size_t offset);
    std::size_t word_right(Contexts contexts, std::size_t offset);
    std::size_t focus_line(Contexts contexts);
    void invalidate();  // the layout is built from scratch next time

    std::string text_;
    Style style_;
    std::optional<float> width_;
    Alignment alignment_ = Alignment::Start;
    Layout layout_;
    bool dirty_ = true;
    std::optional<Edit> edit_;  // the one edit since layout_ was up to date, if only one
    Selection selection_;
    std::optional<float> remembered_x_;
};

}  // namespace platform::text
