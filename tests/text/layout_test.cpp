/*
 * Checks text layout by measuring: most expected widths come from laying out a shorter or
 * unwrapped text with the same font, not from fixed pixel numbers. A fixture registers the
 * embedded font and offers helpers that build a layout, measure a text and cut it into its lines.
 * The tests go from font registration and style, through line breaking, alignment and
 * justification, to the mapping between byte offsets and points, which is checked in both
 * directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <text/font_context.h>
#include <text/layout.h>

using namespace platform::text;

namespace {

// Packs the four letters into one number with the first in the highest byte, the way OpenType tags
// are written: 0x77676874.
constexpr std::uint32_t wght = ('w' << 24) | ('g' << 16) | ('h' << 8) | 't';

class TextLayout : public ::testing::Test {
protected:
    // Registered in the constructor, so this font is the first in the collection and thus the one
    // an unknown family falls back to.
    TextLayout() { fonts.register_embedded_font(); }

    // Without a maximum width, only explicit line breaks end a line.
    Layout build(std::string_view text, std::optional<float> max_width = std::nullopt,
                 Alignment alignment = Alignment::Start, Style style = {})
    {
        return context.build(fonts, text, style, max_width, alignment);
    }
    // Measures without wrapping. For a text with several lines it gives the width of the whole
    // layout, so the callers pass single lines.
    float width(std::string_view text, Style style = {})
    {
        return build(text, std::nullopt, Alignment::Start, style).width();
    }

    // Cuts from text_start to text_end, so trailing spaces and line break characters show up in
    // the results. The layout has to come from this same text, as the offsets are applied to it
    // directly.
    static std::vector<std::string> line_texts(std::string_view text, const Layout& layout)
    {
        std::vector<std::string> texts;
        for (const Line& line : layout.lines())
            texts.emplace_back(text.substr(line.text_start, line.text_end - line.text_start));
        return texts;
    }

    FontContext fonts;
    LayoutContext context;
};

TEST_F(TextLayout, embedded_font_is_rubik_and_extra_fonts_take_an_override_family)
{
    EXPECT_EQ(fonts.families(), std::vector<std::string>{"Rubik"});
    // Family names are looked up without regard to case, though they are listed as registered.
    EXPECT_TRUE(fonts.has_family("rubik"));

    Registration named = fonts.register_fonts(embedded_font());
    EXPECT_TRUE(named.ok());
    EXPECT_EQ(named.families, std::vector<std::string>{"Rubik"});  // from the file's name table

    // The override replaces the name from the file; the same font data can thus be registered
    // under a second name.
    Registration renamed = fonts.register_fonts(embedded_font(), "Picker Sans");
    EXPECT_EQ(renamed.families, std::vector<std::string>{"Picker Sans"});
    EXPECT_TRUE(fonts.has_family("picker sans"));

    const unsigned char garbage[] = "definitely not a font";
    Registration bad = fonts.register_fonts(garbage);
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.error, "Not a font file");
    // "Rubik" was registered twice but is listed once, and the failed registration added nothing.
    // The order is that of first registration.
    EXPECT_EQ(fonts.families(), (std::vector<std::string>{"Rubik", "Picker Sans"}));
}

TEST_F(TextLayout, unknown_family_falls_back_to_the_first_registered)
{
    Style style;
    style.family = "No Such Family";
    // Equal widths show that the fallback was used, as the embedded font is the only one
    // registered here.
    EXPECT_FLOAT_EQ(width("Hamburg", style), width("Hamburg"));
}

TEST_F(TextLayout, empty_collection_still_lays_out_lines)
{
    // A font context of its own, as the fixture's already holds a font.
    FontContext empty;
    Layout layout = context.build(empty, "ab\ncd", Style{}, std::nullopt);
    ASSERT_EQ(layout.lines().size(), 2u);
    EXPECT_TRUE(layout.lines()[0].runs.empty());
    // The two lines keep their default height of 14 each even though there are no glyphs to take
    // it from.
    EXPECT_FLOAT_EQ(layout.height(), 28);
}

// The font's default instance is Light (300): an unset weight axis would lay out 400 as 300.
TEST_F(TextLayout, weight_drives_the_wght_axis_and_is_clamped_to_it)
{
    auto at = [&](float weight) {
        Style style;
        style.weight = weight;
        return width("Hamburgefonstiv", style);
    };
    EXPECT_LT(at(300), at(400));
    EXPECT_LT(at(400), at(600));
    EXPECT_LT(at(600), at(900));
    // The axis runs from 300 to 900, so weights beyond either end give the same width as the end
    // itself.
    EXPECT_FLOAT_EQ(at(100), at(300));
    EXPECT_FLOAT_EQ(at(1000), at(900));

    // The run must carry the clamped value, 300, and not the 150 asked for, because whoever draws
    // the glyphs has to use the same instance that was measured.
    Style style;
    style.weight = 150;
    Layout layout = build("a", std::nullopt, Alignment::Start, style);
    const GlyphRun& run = layout.lines()[0].runs[0];
    ASSERT_EQ(run.command.variations.size(), 1u);
    EXPECT_EQ(run.command.variations[0].tag, wght);
    EXPECT_EQ(run.command.variations[0].value, 300);
}

TEST_F(TextLayout, line_metrics_follow_size_and_line_height)
{
    struct Case {
        float size, line_height;
    };
    // Line height is a factor of the size. At 30 px and 0.8 the line is 24 high but the glyphs
    // need 35.55, so the leading is negative: the baseline is at -5.775 + 28.05 = 22.275.
    for (Case c : {Case{10, 1}, Case{20, 1}, Case{16, 1.5f}, Case{30, 0.8f}}) {
        SCOPED_TRACE(testing::Message() << c.size << " px x " << c.line_height);
        Style style;
        style.size = c.size;
        style.line_height = c.line_height;
        Layout layout = build("Ag\nAg", std::nullopt, Alignment::Start, style);
        ASSERT_EQ(layout.lines().size(), 2u);
        const LineMetrics& first = layout.lines()[0].metrics;
        const LineMetrics& second = layout.lines()[1].metrics;
        // Rubik: ascender 935, descender 250 per 1000 units; the leading is split evenly.
        EXPECT_NEAR(first.ascent, 0.935f * c.size, 1e-3);
        EXPECT_NEAR(first.descent, 0.25f * c.size, 1e-3);
        EXPECT_NEAR(first.line_height, c.line_height * c.size, 1e-3);
        EXPECT_NEAR(first.baseline, (c.line_height * c.size - 1.185f * c.size) / 2 + 0.935f * c.size, 1e-3);
        EXPECT_NEAR(second.top, first.line_height, 1e-3);
        // Baselines are one line height apart, with no extra gap between lines.
        EXPECT_NEAR(second.baseline - first.baseline, first.line_height, 1e-3);
        EXPECT_NEAR(layout.height(), 2 * c.line_height * c.size, 1e-3);
        EXPECT_NEAR(width("AgAg", style), 2 * width("Ag", style), 1e-3);
    }
}

TEST_F(TextLayout, runs_carry_font_style_and_decoration_metrics)
{
    Style style;
    style.size = 20;
    style.brush = {0.5f, 0.25f, 1, 1};
    style.underline = true;
    Layout layout = build("Hi", std::nullopt, Alignment::Start, style);
    const GlyphRun& run = layout.lines()[0].runs[0];
    EXPECT_EQ(run.command.size, 20);
    EXPECT_EQ(run.command.brush, style.brush);
    EXPECT_EQ(run.command.font.data->size(), embedded_font().size());
    EXPECT_EQ(run.command.glyphs.size(), 2u);
    // The transform moves the run down to its baseline; the glyphs' x positions are not part of
    // it.
    EXPECT_EQ(run.command.transform, platform::render::Affine::translate(0, run.baseline));
    EXPECT_FLOAT_EQ(run.advance, layout.width());
    EXPECT_TRUE(run.has_underline);
    // The strikethrough metrics checked below are filled in even though only the underline is
    // switched on.
    EXPECT_FALSE(run.has_strikethrough);
    // Below the baseline, and the strikeout through the x-height, about a twentieth of an em thick.
    EXPECT_LT(run.underline.offset, 0);
    // Offsets count upwards from the baseline, so the underline's is negative and this one
    // positive. At 20 px a twentieth of an em is 1.
    EXPECT_GT(run.strikethrough.offset, 0.2f * 20);
    EXPECT_LT(run.strikethrough.offset, 0.5f * 20);
    EXPECT_NEAR(run.underline.size, 1, 0.01);
    EXPECT_NEAR(run.strikethrough.size, 1, 0.01);
}

TEST_F(TextLayout, line_breaking)
{
    struct Case {
        const char* text;
        const char* fits;  // the max width is this text's width; none when null
        // Half a pixel less makes the measured text just fail to fit; 0.01 more keeps rounding
        // from pushing out the last letter when words may break anywhere.
        float slack;       // added to that width
        std::vector<std::string> lines;
        OverflowWrap wrap = OverflowWrap::Normal;
    };
    // With Anywhere, a break between words still comes first: "x aaaaaaa" gives "x " and only then
    // cuts the long word into 3, 3 and 1 letters. A line break at the end of the text opens one
    // more, empty line, and an empty text still has one line.
    const Case cases[] = {
        {"aaa bbb ccc", "aaa bbb", 0, {"aaa bbb ", "ccc"}},
        {"aaa bbb ccc", "aaa bbb", -0.5f, {"aaa ", "bbb ", "ccc"}},
        {"aaa    bbb", "aaa", 0, {"aaa    ", "bbb"}},    // trailing spaces hang
        {"aaaaaaaa bb", "aaa", 0, {"aaaaaaaa ", "bb"}},  // a long word overflows
        {"aaaaaaaa", "aaa", 0.01f, {"aaa", "aaa", "aa"}, OverflowWrap::Anywhere},
        {"x aaaaaaa", "aaa", 0.01f, {"x ", "aaa", "aaa", "a"}, OverflowWrap::Anywhere},
        {"well-known", "well-kn", 0, {"well-", "known"}},
        {"a\nb", nullptr, 0, {"a\n", "b"}},
        {"a\r\nb", nullptr, 0, {"a\r\n", "b"}},
        {"a\xE2\x80\xA8"
         "b",
         nullptr,
         0,
         {"a\xE2\x80\xA8", "b"}},
        {"a\n", nullptr, 0, {"a\n", ""}},
        {"\n\n", nullptr, 0, {"\n", "\n", ""}},
        {"", nullptr, 0, {""}},
        {"aaa bbb\nccc", "aaa bbb ccc", 0, {"aaa bbb\n", "ccc"}},  // explicit breaks break even when it fits
        {"a\xC3\xA9 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD b",
         "a\xC3\xA9 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
         0,
         {"a\xC3\xA9 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Style style;
        style.overflow_wrap = c.wrap;
        std::optional<float> max_width;
        // A null text leaves the width unset, which is not the same as a width of 0.
        if (c.fits) max_width = width(c.fits) + c.slack;
        Layout layout = build(c.text, max_width, Alignment::Start, style);
        EXPECT_EQ(line_texts(c.text, layout), c.lines);
    }
}

TEST_F(TextLayout, wrapped_lines_are_as_wide_as_their_text_shown_alone)
{
    // Rubik kerns "-T" and "-V", "A" with "V" and "-", and "r" with ".": broken lines must not keep kerning
    // with the letter that went to the next line, nor show a soft hyphen as nothing.
    struct Case {
        const char* name;
        std::string text;
        float max_width;
        OverflowWrap overflow;
        std::vector<std::string> shown;  // each line's text as it appears, trailing spaces left out
    };
    // A soft hyphen is invisible inside a line and appears as a hyphen only where the line breaks
    // at it.
    const std::string shy = "\u00AD";
    // The widths are in pixels for the 40 px size set below. A change of font or size would move
    // the breaks, which the line count check then reports.
    const Case cases[] = {
        {"after hyphens", "Tint-Tint-Tint", 110, OverflowWrap::Normal, {"Tint-", "Tint-", "Tint"}},
        {"at soft hyphens",
         "Tint" + shy + "Vale" + shy + "Tone",
         125,
         OverflowWrap::Normal,
         {"Tint-", "Vale-", "Tone"}},
        {"inside a word", "AVAVAVAV", 80, OverflowWrap::Anywhere, {"AVA", "VAV", "AV"}},
        {"after spaces", "Hue Tr. Value", 160, OverflowWrap::Normal, {"Hue Tr.", "Value"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Style style;
        style.size = 40;
        style.overflow_wrap = c.overflow;
        // Right alignment puts the measured width to use: a line counted too wide or too narrow
        // would miss the right edge.
        const Layout right = build(c.text, c.max_width, Alignment::Right, style);
        ASSERT_EQ(right.lines().size(), c.shown.size());
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            SCOPED_TRACE(c.shown[i]);
            // The reference holds a real hyphen where the wrapped text has a soft one, so a line
            // broken there must be as wide as one with a visible hyphen.
            const Layout alone = build(c.shown[i], std::nullopt, Alignment::Start, style);
            const Line& line = right.lines()[i];
            EXPECT_NEAR(line.metrics.advance, alone.width(), 1e-3);
            EXPECT_NEAR(line.metrics.offset, c.max_width - alone.width(), 1e-3) << "right-aligned to the edge";
            // The same glyphs at the same places as the text laid out alone (trailing spaces follow them).
            const auto& glyphs = line.runs.at(0).command.glyphs;
            const auto& expected = alone.lines()[0].runs.at(0).command.glyphs;
            ASSERT_GE(glyphs.size(), expected.size());
            for (std::size_t g = 0; g < expected.size(); ++g) {
                EXPECT_EQ(glyphs[g].id, expected[g].id) << "glyph " << g;
                // Glyph positions include the line's alignment offset, so it is taken off before
                // comparing with a line that starts at 0.
                EXPECT_NEAR(glyphs[g].x - line.metrics.offset, expected[g].x, 1e-3) << "glyph " << g;
            }
        }
    }
}

TEST_F(TextLayout, lines_know_their_break_and_caret_end)
{
    std::string_view text = "ab\r\ncd ef";
    // Three lines: "ab" with CR LF at 0-4, "cd " at 4-7 and "ef" at 7-9. Only the first ends at an
    // explicit break.
    Layout layout = build(text, width("cd"));
    ASSERT_EQ(layout.lines().size(), 3u);
    EXPECT_TRUE(layout.lines()[0].hard_break);
    // The caret's last place on the line is before the CR LF, although the line's text runs to 4.
    EXPECT_EQ(layout.lines()[0].content_end, 2u);
    EXPECT_FALSE(layout.lines()[1].hard_break);
    EXPECT_EQ(layout.lines()[1].content_end, 7u);  // after the hanging space
    EXPECT_EQ(layout.lines()[2].content_end, text.size());
    // The hanging space is left out of the advance and counted as trailing whitespace, so it does
    // not affect how the line is aligned.
    EXPECT_NEAR(layout.lines()[1].metrics.advance, width("cd"), 1e-3);
    EXPECT_GT(layout.lines()[1].metrics.trailing_whitespace, 0);
    EXPECT_TRUE(layout.lines()[0].runs[0].command.glyphs.size() == 2);  // no .notdef for CR LF
}

TEST_F(TextLayout, tabs_are_blank_and_four_spaces_wide)
{
    Layout layout = build("a\tb");
    // Two glyphs, for a and b: the tab only adds to the distance between them.
    EXPECT_EQ(layout.lines()[0].runs[0].command.glyphs.size(), 2u);
    EXPECT_NEAR(layout.width(), width("a    b"), 1e-3);
}

TEST_F(TextLayout, alignment_within_the_width_also_for_overflowing_lines)
{
    float w = width("abc");
    struct Case {
        Alignment alignment;
        float container;
        float offset;
    };
    // In a container of 4, narrower than the text, the offset for Right and Middle becomes
    // negative and the text sticks out on the left, or on both sides.
    const Case cases[] = {
        {Alignment::Start, 100, 0},
        {Alignment::Left, 100, 0},
        {Alignment::End, 100, 100 - w},
        {Alignment::Right, 100, 100 - w},
        {Alignment::Middle, 100, (100 - w) / 2},
        {Alignment::Justified, 100, 0},  // a paragraph's last line is not stretched
        {Alignment::Middle, 4, (4 - w) / 2},
        {Alignment::Right, 4, 4 - w},
        {Alignment::Justified, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.alignment) << " in " << c.container);
        // Built unaligned and aligned afterwards, so this covers moving a finished layout. The
        // line, its run, its glyphs and the caret positions must all shift by the same offset.
        Layout layout = build("abc", std::nullopt, Alignment::Start);
        layout.align(c.container, c.alignment);
        const Line& line = layout.lines()[0];
        EXPECT_NEAR(line.metrics.offset, c.offset, 1e-3);
        EXPECT_NEAR(line.runs[0].x, c.offset, 1e-3);
        EXPECT_NEAR(line.runs[0].command.glyphs[0].x, c.offset, 0.5);  // 'a' has no offset to speak of
        EXPECT_NEAR(layout.x_at(0, 3), c.offset + w, 1e-3);
    }
}

TEST_F(TextLayout, middle_without_width_centres_lines_on_the_widest)
{
    // With no width given, the widest line serves as the container and so has offset 0 itself.
    Layout layout = build("abcdef\nab", std::nullopt, Alignment::Middle);
    EXPECT_FLOAT_EQ(layout.lines()[0].metrics.offset, 0);
    EXPECT_NEAR(layout.lines()[1].metrics.offset, (width("abcdef") - width("ab")) / 2, 1e-3);
}

TEST_F(TextLayout, justified_lines_fill_the_width_except_the_last)
{
    std::string_view text = "aa bb cc dd";
    // Two pixels to spare are too few for another word, so "dd" wraps, and the two spaces between
    // the words share them.
    float container = width("aa bb cc") + 2;
    Layout layout = build(text, container, Alignment::Justified);
    ASSERT_EQ(layout.lines().size(), 2u);
    // The end of "cc" reaches the right edge; the spaces grew by one pixel each.
    EXPECT_NEAR(layout.x_at(0, 8), container, 1e-3);
    // Caret 3 stands behind the first space and so has gained one pixel. The full width is needed
    // for comparison, since it includes the space at the end of "aa ".
    EXPECT_NEAR(layout.x_at(0, 3), build("aa ").full_width() + 1, 1e-3);
    const auto& glyphs = layout.lines()[0].runs[0].command.glyphs;
    // Glyph 5 is the second space and glyph 6 the first c. Their distance must match that of the
    // carets, or the drawn text and the caret would drift apart.
    EXPECT_NEAR(glyphs[6].x - glyphs[5].x, layout.x_at(0, 6) - layout.x_at(0, 5), 1e-3);
    EXPECT_NEAR(layout.x_at(1, text.size()), width("dd"), 1e-3);
}

TEST_F(TextLayout, hit_testing_inverts_caret_positions)
{
    std::string_view text = "Hello wo\xC3\xB6rld\nsecond line";
    Layout layout = build(text, std::nullopt, Alignment::Middle);
    for (std::size_t line = 0; line < layout.lines().size(); ++line) {
        const Line& l = layout.lines()[line];
        float y = l.metrics.top + l.metrics.line_height / 2;
        // Includes content_end, the caret place at the end of the line, but not the line break
        // after it.
        for (std::size_t offset = l.text_start; offset <= l.content_end; ++offset) {
            // The size check comes first, because the last offset is one past the text and must
            // not be read. Bytes of the form 10xxxxxx continue a character and are no caret stops.
            if (offset < text.size() && (text[offset] & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
            SCOPED_TRACE(offset);
            // The nudge to the right is far smaller than half a letter, so the nearest caret place
            // is still the one asked for.
            Hit hit = layout.hit_test(layout.x_at(line, offset) + 0.1f, y);
            EXPECT_EQ(hit.offset, offset);
            EXPECT_EQ(hit.line, line);
        }
    }
    // Points outside the text go to the nearest line and then to its nearest end: above and to the
    // left gives 0, below and to the right gives the end of the text.
    EXPECT_EQ(layout.hit_test(-50, -50).offset, 0u);
    EXPECT_EQ(layout.hit_test(1e4f, 0).offset, 13u);  // before the line break
    EXPECT_EQ(layout.hit_test(1e4f, 1e4f).offset, text.size());
}

TEST_F(TextLayout, soft_wrap_end_hits_upstream)
{
    Layout layout = build("aaa bbb", width("aaa"));
    // Far right on the first line, "aaa ". Its end, 4, is also where "bbb" starts, so the hit
    // needs its affinity to say which line was meant.
    Hit hit = layout.hit_test(1e4f, 1);
    EXPECT_EQ(hit.offset, 4u);
    EXPECT_EQ(hit.affinity, Affinity::Upstream);
    // The same offset leads back to either line, depending on the affinity.
    EXPECT_EQ(layout.line_at(4, Affinity::Upstream), 0u);
    EXPECT_EQ(layout.line_at(4, Affinity::Downstream), 1u);
}

}  // namespace

namespace {

TEST_F(TextLayout, invalid_utf8_lays_out_one_cluster_per_bad_byte)
{
    // Four bytes: a, a byte that is not valid anywhere in UTF-8, b, and a lead byte whose second
    // byte is missing. The literal is split so that b is not read as part of the hex escape.
    std::string_view text = "a\xFF"
                            "b\xC3";
    Layout layout = build(text);
    ASSERT_EQ(layout.lines().size(), 1u);
    EXPECT_EQ(layout.lines()[0].content_end, text.size());
    // Starts below 0 so that the first caret, at x = 0, also passes the strict comparison.
    float previous = -1;
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
        float x = layout.x_at(0, offset);
        // Each caret must lie to the right of the one before, so a bad byte takes up room of its
        // own and can be reached with the pointer.
        EXPECT_GT(x, previous);
        previous = x;
        EXPECT_EQ(layout.hit_test(x + 0.1f, 1).offset, offset);
    }
}

}  // namespace
