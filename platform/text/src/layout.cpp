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
        // The clusters' places and their glyphs' in one pass: a long line is walked once.
        GlyphRun* run = line.runs.empty() ? nullptr : &line.runs.front();
        if (run) {
            run->x = offset;
            run->command.glyphs.clear();
            // Glyphs usually follow their clusters in order; then this is their count.
            const std::uint32_t first = clusters_[span.start].glyph_start, last = clusters_[span.end - 1].glyph_end;
            if (last > first) run->command.glyphs.reserve(last - first);
        }
        float x = 0, end = 0;
        for (std::uint32_t c = span.start; c < span.end; ++c) {
            Cluster& cluster = clusters_[c];
            cluster.x = x;
            if (run) {
                float pen = offset + x;
                for (std::uint32_t g = cluster.glyph_start; g < cluster.glyph_end; ++g) {
                    const ShapedGlyph& glyph = glyphs_[g];
                    run->command.glyphs.push_back({glyph.id, pen + glyph.x_offset, glyph.y_offset});
                    pen += glyph.advance;
                }
            }
            end = x + cluster.advance;
            x += cluster.advance + (c < content && cluster.whitespace ? extra : 0);
        }
        if (run) run->advance = end;
    }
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
    if (span.end == span.start) return line.metrics.offset;
    offset = std::clamp(offset, line.text_start, line.content_end);
    // The line's clusters run in text order: the one holding the offset is the last that starts at or before it.
    const auto first = clusters_.begin() + span.start, last = clusters_.begin() + span.end;
    auto after = std::upper_bound(first, last, offset,
                                  [](std::size_t o, const Cluster& cluster) { return o < cluster.text_start; });
    if (after == first) return line.metrics.offset + first->x;
    const std::size_t c = std::size_t(after - clusters_.begin()) - 1;
    const Cluster& cluster = clusters_[c];
    if (offset == cluster.text_start) return line.metrics.offset + cluster.x;
    std::size_t cluster_end = c + 1 < clusters_.size() ? clusters_[c + 1].text_start : text_size_;
    if (offset < cluster_end) {
        // Inside a ligature or a multi-character cluster: share its advance out evenly.
        float fraction = float(offset - cluster.text_start) / float(cluster_end - cluster.text_start);
        return line.metrics.offset + cluster.x + fraction * cluster.advance;
    }
    return line.metrics.offset + cluster.x + cluster.advance;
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
    // Caret stops are the clusters before the line's content end; the point hits the first whose middle
    // (up to where the next cluster starts, so justified spaces included) lies right of it.
    const auto first = clusters_.begin() + span.start, last = clusters_.begin() + span.end;
    const auto stops_end = std::lower_bound(
        first, last, line.content_end, [](const Cluster& cluster, std::size_t o) { return cluster.text_start < o; });
    auto hit = std::partition_point(first, stops_end, [&](const Cluster& cluster) {
        const std::size_t c = std::size_t(&cluster - clusters_.data());
        float right = c + 1 < span.end ? clusters_[c + 1].x : cluster.x + cluster.advance;
        return !(local < (cluster.x + right) / 2);
    });
    if (hit != stops_end) return {hit->text_start, Affinity::Downstream, index};
    bool soft_end = !line.hard_break && index + 1 < lines_.size() && line.content_end == line.text_end;
    return {line.content_end, soft_end ? Affinity::Upstream : Affinity::Downstream, index};
}

}  // namespace platform::text
