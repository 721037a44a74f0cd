// Arbitrary bytes as text, width and a script of editor operations: offsets must stay on grapheme
// boundaries inside the text, nothing may read outside it, and without a width the layout the editor
// rebuilds around each edit must show what laying out its whole text shows.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <text/editor.h>
#include <text/font_context.h>

using namespace platform::text;

namespace {

// Line ranges, run and glyph counts and glyph ids must match exactly, while the overall width and
// each glyph's x may differ by up to 0.01, as the two layouts may reach them through different
// float sums. Each count is compared before its loop, so one index can serve both sides.
bool same_layout(const Layout& a, const Layout& b)
{
    if (a.lines().size() != b.lines().size() || std::abs(a.width() - b.width()) > 1e-2f) return false;
    for (std::size_t i = 0; i < a.lines().size(); ++i) {
        const Line& x = a.lines()[i];
        const Line& y = b.lines()[i];
        if (x.text_start != y.text_start || x.text_end != y.text_end || x.runs.size() != y.runs.size()) return false;
        for (std::size_t r = 0; r < x.runs.size(); ++r) {
            const auto& g = x.runs[r].command.glyphs;
            const auto& h = y.runs[r].command.glyphs;
            if (g.size() != h.size()) return false;
            for (std::size_t k = 0; k < g.size(); ++k)
                if (g[k].id != h[k].id || std::abs(g[k].x - h[k].x) > 1e-2f) return false;
        }
    }
    return true;
}

}  // namespace

// Byte 0 picks wrapping and alignment, byte 1 the width, the next bytes (16 at most) are
// operations and the rest is the text. With 30 bytes, 16 are operations and 12 are text; with 18
// or fewer the text starts empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built on the first input and kept for later ones, so the embedded font is registered once
    // per process.
    static FontContext fonts = [] {
        FontContext f;
        f.register_embedded_font();
        return f;
    }();
    static LayoutContext layouts;
    Contexts contexts{fonts, layouts};
    // Also keeps the subtraction of the two header bytes below from wrapping around.
    if (size < 4) return 0;
    std::size_t script = std::min<std::size_t>(size - 2, 16);
    const std::uint8_t* ops = data + 2;
    std::string_view text(reinterpret_cast<const char*>(data + 2 + script), size - 2 - script);

    Style style;
    style.overflow_wrap = data[0] & 1 ? OverflowWrap::Anywhere : OverflowWrap::Normal;
    PlainEditor editor(style, std::string(text));
    // A zero byte leaves the width unset, the one case in which the layout comparison at the end
    // of the loop runs.
    if (data[1] != 0) editor.set_width(float(data[1]));
    editor.set_alignment(Alignment(data[0] % 6));
    for (std::size_t i = 0; i < script; ++i) {
        // One byte drives everything: 133 has the high bit set, so it extends; 133 % 19 is 0, a
        // move left; its point would be x = 399 % 200 = 199, y = 13.
        Mode mode = ops[i] & 0x80 ? Mode::Extend : Mode::Move;
        float x = float(ops[i] * 3 % 200), y = float(ops[i] % 60);
        switch (ops[i] % 19) {
        case 0:
            editor.move_left(contexts, mode);
            break;
        case 1:
            editor.move_right(contexts, mode);
            break;
        case 2:
            editor.move_word_left(contexts, mode);
            break;
        case 3:
            editor.move_word_right(contexts, mode);
            break;
        case 4:
            editor.move_to_line_start(contexts, mode);
            break;
        case 5:
            editor.move_to_line_end(contexts, mode);
            break;
        case 6:
            editor.move_up(contexts, mode);
            break;
        case 7:
            editor.move_down(contexts, mode);
            break;
        case 8:
            editor.select_all();
            break;
        case 9:
            editor.delete_backward(contexts);
            break;
        case 10:
            editor.delete_forward(contexts);
            break;
        case 11:
            editor.delete_word_backward(contexts);
            break;
        case 12:
            editor.delete_word_forward(contexts);
            break;
        case 13:
            // Inserts the first 0 to 4 bytes of the input's text, which can cut a UTF-8 sequence
            // short.
            editor.insert_or_replace_selection(text.substr(0, ops[i] % 5));
            break;
        case 14:
            editor.move_to_point(contexts, x, y);
            break;
        case 15:
            editor.select_word_at_point(contexts, x, y);
            break;
        case 16:
            editor.select_line_at_point(contexts, x, y);
            break;
        case 17:
            editor.extend_selection_to_point(contexts, x, y);
            break;
        case 18:
            // Raw offsets, up to 255 and 1785, may lie past the end or inside a character; the
            // checks below hold the editor to correcting them.
            editor.set_selection(contexts, ops[i], std::size_t(ops[i]) * 7);
            break;
        }
        const Selection& s = editor.selection();
        // Must come before the loop that indexes the text. An offset equal to the size is valid:
        // it is the end.
        if (s.anchor > editor.text().size() || s.focus > editor.text().size()) std::abort();
        for (std::size_t offset : {s.anchor, s.focus})
            if (offset < editor.text().size() && (static_cast<unsigned char>(editor.text()[offset]) & 0xC0) == 0x80)
                std::abort();  // inside a UTF-8 sequence
        // The results are dropped; the calls are here for the reading they do.
        editor.selection_geometry(contexts);
        editor.cursor_geometry(contexts, 2);
        (void)editor.selected_text();
        // The reference is built from scratch with the same style and alignment, after every
        // operation, so a difference shows at the step that caused it.
        if (!editor.width() && !same_layout(editor.layout(contexts), layouts.build(fonts, editor.text(), style,
                                                                                   std::nullopt, editor.alignment())))
            std::abort();
    }
    return 0;
}
