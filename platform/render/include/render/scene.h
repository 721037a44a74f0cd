#pragma once
// A display list in physical pixels. Plain data, so tests can assert on commands as well as on pixels;
// the cairo backend (renderer.h) rasterises it. Images and fragments are shared immutable objects and
// compare by identity: the renderer takes an unchanged pointer for unchanged content.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <color/rgba.h>

#include "render/path.h"

namespace platform::render {

// sRGB, 0..1, not premultiplied: the colour module's type, so colours pass between the two unconverted.
using Color = color::Rgba;

// Straight-alpha RGBA8, rows tightly packed.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Font bytes shared between the text engine and the rasteriser. `id` is unique per loaded font
// and keys the rasteriser's outline cache.
struct Font {
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    std::uint32_t index = 0;
    std::uint64_t id = 0;
    friend bool operator==(const Font&, const Font&) = default;  // the same bytes, not equal bytes
};

// OpenType variation axis setting, e.g. {'wght', 500}.
struct Variation {
    std::uint32_t tag = 0;
    float value = 0;
    friend bool operator==(const Variation&, const Variation&) = default;
};

struct Glyph {
    std::uint32_t id = 0;
    float x = 0;  // pen position of the glyph origin, baseline-relative run coordinates
    float y = 0;
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

enum class FillRule { NonZero, EvenOdd };
enum class LineJoin { Miter, Round, Bevel };
enum class LineCap { Butt, Round, Square };

struct StrokeStyle {
    double width = 1;
    LineJoin join = LineJoin::Miter;
    LineCap cap = LineCap::Butt;
    double miter_limit = 4;
    friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// Normal composites the layer over what is below; Clip keeps what is below only where the layer
// draws (source-in), which recolours a picture drawn inside it.
enum class BlendMode { Normal, Clip };

struct FillCommand {
    FillRule rule = FillRule::NonZero;
    Affine transform;
    Color color;
    Path path;
    friend bool operator==(const FillCommand&, const FillCommand&) = default;
};

struct StrokeCommand {
    StrokeStyle style;
    Affine transform;
    Color color;
    Path path;
    friend bool operator==(const StrokeCommand&, const StrokeCommand&) = default;
};

struct GlyphRunCommand {
    Font font;
    float size = 0;  // pixels per em
    std::vector<Variation> variations;
    std::vector<Glyph> glyphs;
    std::optional<Affine> glyph_transform;  // applied to each glyph outline, e.g. a skew for synthetic italics
    Color brush;
    Affine transform;
    friend bool operator==(const GlyphRunCommand&, const GlyphRunCommand&) = default;
};

struct ImageCommand {
    std::shared_ptr<const RgbaImage> image;
    Affine transform;  // maps image pixel space to scene space
    friend bool operator==(const ImageCommand&, const ImageCommand&) = default;  // the same image object
};

struct PushLayerCommand {
    BlendMode blend = BlendMode::Normal;
    float alpha = 1;
    Affine transform;
    Path clip;  // in the layer transform's space
    friend bool operator==(const PushLayerCommand&, const PushLayerCommand&) = default;
};

struct PopLayerCommand {
    friend bool operator==(const PopLayerCommand&, const PopLayerCommand&) = default;
};

class Scene;

struct AppendCommand {
    std::shared_ptr<const Scene> fragment;
    Affine transform;
    friend bool operator==(const AppendCommand&, const AppendCommand&) = default;  // the same fragment object
};

using Command = std::variant<FillCommand, StrokeCommand, GlyphRunCommand, ImageCommand, PushLayerCommand,
                             PopLayerCommand, AppendCommand>;

class Scene {
public:
    void fill(FillRule rule, const Affine& transform, Color color, Path path)
    {
        commands_.emplace_back(FillCommand{rule, transform, color, std::move(path)});
    }
    void stroke(const StrokeStyle& style, const Affine& transform, Color color, Path path)
    {
        commands_.emplace_back(StrokeCommand{style, transform, color, std::move(path)});
    }
    void draw_glyphs(GlyphRunCommand run) { commands_.emplace_back(std::move(run)); }
    void draw_image(std::shared_ptr<const RgbaImage> image, const Affine& transform)
    {
        commands_.emplace_back(ImageCommand{std::move(image), transform});
    }
    void push_layer(BlendMode blend, float alpha, const Affine& transform, Path clip)
    {
        commands_.emplace_back(PushLayerCommand{blend, alpha, transform, std::move(clip)});
    }
    void pop_layer() { commands_.emplace_back(PopLayerCommand{}); }
    void append(std::shared_ptr<const Scene> fragment, const Affine& transform = {})
    {
        commands_.emplace_back(AppendCommand{std::move(fragment), transform});
    }
    // Draws `fragment` under `transform` with everything it covers painted in `color`, its coverage (and so
    // its anti-aliasing) kept. `box` must contain the picture and bounds the work (see renderer.h).
    void append_recolored(std::shared_ptr<const Scene> fragment, const Affine& transform, const Path& box, Color color)
    {
        push_layer(BlendMode::Normal, 1, {}, box);
        append(std::move(fragment), transform);
        push_layer(BlendMode::Clip, 1, {}, box);
        fill(FillRule::NonZero, {}, color, box);
        pop_layer();
        pop_layer();
    }
    void reset() { commands_.clear(); }

    const std::vector<Command>& commands() const { return commands_; }
    bool empty() const { return commands_.empty(); }

private:
    std::vector<Command> commands_;
};

}  // namespace platform::render
