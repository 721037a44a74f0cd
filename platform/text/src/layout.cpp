#include "text/layout.h"

#include <algorithm>
#include <cmath>

namespace platform::text {

void Layout::align(std::optional<float> width, Alignment alignment)
{
    alignment_ = alignment;
    alignment_width_ = width;
    float container = width && std::isfinite(*width) ? *width : width_;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        LineClusters span = line_clusters_[i];
        // Negative when the line overflows: centred and right-aligned lines then stick out on the left too.
        float free = container - line.metrics.advance;
        float offset = 0;
        switch (alignment) {
        case Alignment::Start:
        case Alignment::Left:
        case Alignment::Justified:
            offset = 0;
            break;
        case Alignment::End:
        case Alignment::Right:
            offset = free;
            break;
        case Alignment::Middle:
            offset = free / 2;
            break;
        }
        line.metrics.offset = offset;

        // Justification widens the inner spaces of lines that wrapped; a paragraph's last line
        // and lines ended by an explicit break keep their natural spacing.
        std::uint32_t content = span.end;
        while (content > span.start && clusters_[content - 1].whitespace) --content;
        float extra = 0;
        bool justify = alignment == Alignment::Justified && free > 0 && !line.hard_break && i + 1 < lines_.size();
        if (justify) {
            int spaces = 0;
            for (std::uint32_t c = span.start; c < content; ++c) spaces += clusters_[c].whitespace ? 1 : 0;
            extra = spaces > 0 ? free / float(spaces) : 0;
        }
        float x = 0;
        for (std::uint32_t c = span.start; c < span.end; ++c) {
            clusters_[c].x = x;
            x += clusters_[c].advance + (c < content && clusters_[c].whitespace ? extra : 0);
        }
        place_glyphs(i);
    }
}

void Layout::place_glyphs(std::size_t index)
{
    Line& line = lines_[index];
    if (line.runs.empty()) return;
    LineClusters span = line_clusters_[index];
    GlyphRun& run = line.runs.front();
    run.x = line.metrics.offset;
    run.command.glyphs.clear();
    float end = 0;
    for (std::uint32_t c = span.start; c < span.end; ++c) {
        const Cluster& cluster = clusters_[c];
        float pen = line.metrics.offset + cluster.x;
        for (std::uint32_t g = cluster.glyph_start; g < cluster.glyph_end; ++g) {
            const ShapedGlyph& glyph = glyphs_[g];
            run.command.glyphs.push_back({glyph.id, pen + glyph.x_offset, glyph.y_offset});
            pen += glyph.advance;
        }
        end = cluster.x + cluster.advance;
    }
    run.advance = end;
}

std::size_t Layout::line_at(std::size_t offset, Affinity affinity) const
{
    if (lines_.empty()) return 0;
    auto after = std::upper_bound(lines_.begin(), lines_.end(), offset,
                                  [](std::size_t o, const Line& line) { return o < line.text_start; });
    std::size_t index = after == lines_.begin() ? 0 : std::size_t(after - lines_.begin()) - 1;
    if (affinity == Affinity::Upstream && index > 0 && offset == lines_[index].text_start &&
        !lines_[index - 1].hard_break)
        return index - 1;
    return index;
}

float Layout::x_at(std::size_t index, std::size_t offset) const
{
    if (index >= lines_.size()) return 0;
    const Line& line = lines_[index];
    LineClusters span = line_clusters_[index];
    offset = std::clamp(offset, line.text_start, line.content_end);
    for (std::uint32_t c = span.start; c < span.end; ++c) {
        const Cluster& cluster = clusters_[c];
        std::size_t cluster_end = c + 1 < clusters_.size() ? clusters_[c + 1].text_start : text_size_;
        if (offset <= cluster.text_start) return line.metrics.offset + cluster.x;
        if (offset < cluster_end) {
            // Inside a ligature or a multi-character cluster: share its advance out evenly.
            float fraction = float(offset - cluster.text_start) / float(cluster_end - cluster.text_start);
            return line.metrics.offset + cluster.x + fraction * cluster.advance;
        }
    }
    if (span.end > span.start) {
        const Cluster& last = clusters_[span.end - 1];
        return line.metrics.offset + last.x + last.advance;
    }
    return line.metrics.offset;
}

Hit Layout::hit_test(float x, float y) const
{
    std::size_t index = 0;
    while (index + 1 < lines_.size() && y >= lines_[index].metrics.bottom()) ++index;
    return hit_test_line(index, x);
}

Hit Layout::hit_test_line(std::size_t index, float x) const
{
    if (lines_.empty()) return {};
    index = std::min(index, lines_.size() - 1);
    const Line& line = lines_[index];
    LineClusters span = line_clusters_[index];
    float local = x - line.metrics.offset;
    for (std::uint32_t c = span.start; c < span.end; ++c) {
        const Cluster& cluster = clusters_[c];
        if (cluster.text_start >= line.content_end) break;
        float right = c + 1 < span.end ? clusters_[c + 1].x : cluster.x + cluster.advance;  // justified spaces included
        if (local < (cluster.x + right) / 2) return {cluster.text_start, Affinity::Downstream, index};
    }
    bool soft_end = !line.hard_break && index + 1 < lines_.size() && line.content_end == line.text_end;
    return {line.content_end, soft_end ? Affinity::Upstream : Affinity::Downstream, index};
}

}  // namespace platform::text
