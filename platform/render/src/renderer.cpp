#include "render/renderer.h"

#include <cairo.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform::render {

namespace {

cairo_matrix_t to_cairo(const Affine& a) { return {a.xx, a.yx, a.xy, a.yy, a.x0, a.y0}; }

// A singular or non-finite matrix puts a cairo context into a permanent error state, so such commands
// are skipped instead (they would draw nothing anyway).
bool usable(const Affine& a)
{
    for (double v : {a.xx, a.yx, a.xy, a.yy, a.x0, a.y0})
        if (!std::isfinite(v)) return false;
    const double determinant = a.xx * a.yy - a.xy * a.yx;
    return std::isfinite(determinant) && determinant != 0;
}

bool finite(const Path& path)
{
    for (const Point& p : path.points())
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// `origin` is subtracted from every point: a shape's mask is drawn from its first point.
void append_path(cairo_t* cr, const Path& path, Point origin = {})
{
    const Point* p = path.points().data();
    const auto at = [&](int i) { return Point{p[i].x - origin.x, p[i].y - origin.y}; };
    bool has_point = false;
    double cx = 0, cy = 0;
    for (Verb verb : path.verbs()) {
        switch (verb) {
        case Verb::Move:
        case Verb::Line: {
            const Point e = at(0);
            if (verb == Verb::Move)
                cairo_move_to(cr, e.x, e.y);
            else
                cairo_line_to(cr, e.x, e.y);
            cx = e.x, cy = e.y, has_point = true;
            ++p;
            break;
        }
        case Verb::Quad: {
            if (!has_point) cairo_move_to(cr, cx, cy), has_point = true;
            const Point c = at(0), e = at(1);
            cairo_curve_to(cr, cx + 2.0 / 3 * (c.x - cx), cy + 2.0 / 3 * (c.y - cy), e.x + 2.0 / 3 * (c.x - e.x),
                           e.y + 2.0 / 3 * (c.y - e.y), e.x, e.y);
            cx = e.x, cy = e.y;
            p += 2;
            break;
        }
        case Verb::Cubic: {
            if (!has_point) cairo_move_to(cr, cx, cy), has_point = true;
            const Point c1 = at(0), c2 = at(1), e = at(2);
            cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, e.x, e.y);
            cx = e.x, cy = e.y;
            p += 3;
            break;
        }
        case Verb::Close:
            cairo_close_path(cr);
            if (double x, y; has_point) cairo_get_current_point(cr, &x, &y), cx = x, cy = y;
            break;
        }
    }
}

// An A8 mask of the given pixel box, drawn by `draw` on a context whose matrix is `placed`; no surface when
// cairo could not draw it.
template <class Draw>
cairo_surface_t* draw_mask(double width, double height, const Affine& placed, Draw&& draw)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, int(width), int(height));
    cairo_t* mask = cairo_create(surface);
    const cairo_matrix_t matrix = to_cairo(placed);
    cairo_set_matrix(mask, &matrix);
    draw(mask);
    const bool made = cairo_status(mask) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(mask);
    if (!made) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    return surface;
}

// Points of the subpaths that have a segment or a close but no length ("M p L p", "M p Z"). Such a subpath
// still shows its caps; cairo draws the round ones but not the square ones.
std::vector<Point> zero_length_subpaths(const Path& path)
{
    std::vector<Point> found;
    const Point* p = path.points().data();
    Point start{}, at{};
    bool open = false, has_segment = false, has_length = false;
    auto finish = [&] {
        if (open && has_segment && !has_length) found.push_back(start);
        open = has_segment = has_length = false;
    };
    auto segment_to = [&](int count) {
        if (!open) open = true, start = at;  // drawing on after a close starts at the closed subpath's start
        for (int i = 0; i < count; ++i) has_length = has_length || !(p[i] == start);
        at = p[count - 1];
        has_segment = true;
        p += count;
    };
    for (Verb verb : path.verbs()) {
        switch (verb) {
        case Verb::Move:
            finish();
            open = true, start = at = *p++;
            break;
        case Verb::Line:
            segment_to(1);
            break;
        case Verb::Quad:
            segment_to(2);
            break;
        case Verb::Cubic:
            segment_to(3);
            break;
        case Verb::Close:
            if (open) has_segment = true;
            finish();
            at = start;
            break;
        }
    }
    finish();
    return found;
}

void set_source(cairo_t* cr, Color c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha); }

// ---- glyph outlines -------------------------------------------------------------------------------------

struct InstanceKey {
    std::uint64_t font_id;
    std::vector<Variation> variations;
    friend bool operator==(const InstanceKey&, const InstanceKey&) = default;
};

struct InstanceKeyHash {
    std::size_t operator()(const InstanceKey& key) const
    {
        std::size_t h = std::hash<std::uint64_t>{}(key.font_id);
        for (const Variation& v : key.variations) {
            std::uint32_t bits;
            std::memcpy(&bits, &v.value, sizeof bits);
            h = h * 1000003u ^ (std::size_t(v.tag) << 32 | bits);
        }
        return h;
    }
};

void draw_move_to(hb_draw_funcs_t*, void* cr, hb_draw_state_t*, float x, float y, void*)
{
    cairo_move_to(static_cast<cairo_t*>(cr), x, y);
}
void draw_line_to(hb_draw_funcs_t*, void* cr, hb_draw_state_t*, float x, float y, void*)
{
    cairo_line_to(static_cast<cairo_t*>(cr), x, y);
}
void draw_quadratic_to(hb_draw_funcs_t*, void* cr, hb_draw_state_t* st, float qx, float qy, float x, float y, void*)
{
    cairo_curve_to(static_cast<cairo_t*>(cr), st->current_x + 2.0 / 3 * (qx - st->current_x),
                   st->current_y + 2.0 / 3 * (qy - st->current_y), x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), x,
                   y);
}
void draw_cubic_to(hb_draw_funcs_t*, void* cr, hb_draw_state_t*, float x1, float y1, float x2, float y2, float x,
                   float y, void*)
{
    cairo_curve_to(static_cast<cairo_t*>(cr), x1, y1, x2, y2, x, y);
}
void draw_close_path(hb_draw_funcs_t*, void* cr, hb_draw_state_t*, void*)
{
    cairo_close_path(static_cast<cairo_t*>(cr));
}

hb_draw_funcs_t* make_draw_funcs()
{
    hb_draw_funcs_t* funcs = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(funcs, draw_move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(funcs, draw_line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(funcs, draw_quadratic_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(funcs, draw_cubic_to, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(funcs, draw_close_path, nullptr, nullptr);
    hb_draw_funcs_make_immutable(funcs);
    return funcs;
}

// A glyph outline in font units (y up) with the bounds of its control points, which contain the outline.
struct Outline {
    cairo_path_t* path = nullptr;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool drawable = false;  // loaded, and has something to fill
};

// A glyph rasterised once: its coverage at one linear transform (size, scale, slant) and one quarter-pixel
// position, painted through as a mask wherever the glyph lands on that position again. Text is redrawn on
// every frame of a drag; scan-converting its outlines each time was a quarter of a frame's cost.
struct MaskKey {
    std::uint32_t glyph = 0;
    std::uint8_t quarter_x = 0, quarter_y = 0;
    double xx = 0, yx = 0, xy = 0, yy = 0;
    bool operator==(const MaskKey&) const = default;
};

struct MaskKeyHash {
    std::size_t operator()(const MaskKey& key) const
    {
        std::size_t h = std::size_t(key.glyph) << 4 | std::size_t(key.quarter_x) << 2 | key.quarter_y;
        for (double v : {key.xx, key.yx, key.xy, key.yy}) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = h * 1000003u ^ std::size_t(bits ^ bits >> 29);
        }
        return h;
    }
};

struct GlyphMask {
    cairo_surface_t* surface = nullptr;  // A8; null: too large to keep, drawn as an outline instead
    int x = 0, y = 0;                    // its top left, from the pixel the glyph's origin falls in
};

// Masks are kept per font instance, this many at most of all instances together before they are made afresh.
constexpr std::size_t max_glyph_masks = 4096;

// A small shape's mask is found by its kind and style, its transform's linear part, its quarter-pixel
// position, and its path relative to its first point.
struct ShapeKeyHash {
    std::size_t operator()(const std::vector<double>& key) const
    {
        std::size_t h = key.size();
        for (double v : key) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = h * 1000003u ^ std::size_t(bits ^ bits >> 29);
        }
        return h;
    }
};
constexpr std::size_t max_shape_masks = 512;
// Shapes larger than this (a swatch) are filled directly: their masks would cost more than they save.
constexpr int max_shape_mask_side = 128;
// Paths with more values than this in their key (long outlines) are filled directly too.
constexpr std::size_t max_shape_key = 256;
// Larger glyphs are filled as outlines: their masks would cost more memory than the time they save.
constexpr int max_mask_side = 256;

// One font at one set of variation coordinates, scaled to font units, with its outlines in font units
// (y up) ready to append to any cairo context.
struct FontInstance {
    std::shared_ptr<const std::vector<std::uint8_t>> data;  // hb's blob points into it
    hb_font_t* font = nullptr;
    double units_per_em = 1000;
    // Indexed by glyph id: culling looks up every glyph of a run, so this must be cheap.
    std::vector<Outline> outlines;
    std::unordered_map<MaskKey, GlyphMask, MaskKeyHash> masks;

    FontInstance() = default;
    FontInstance(const FontInstance&) = delete;
    FontInstance& operator=(const FontInstance&) = delete;
    ~FontInstance()
    {
        clear_masks();
        for (Outline& outline : outlines)
            if (outline.path) cairo_path_destroy(outline.path);
        if (font) hb_font_destroy(font);
    }

    void clear_masks()
    {
        for (auto& [key, mask] : masks)
            if (mask.surface) cairo_surface_destroy(mask.surface);
        masks.clear();
    }
};

// ---- images ---------------------------------------------------------------------------------------------

struct ImageSurface {
    std::weak_ptr<const RgbaImage> image;
    cairo_surface_t* surface = nullptr;

    ImageSurface() = default;
    ImageSurface(const ImageSurface&) = delete;
    ImageSurface& operator=(const ImageSurface&) = delete;
    ~ImageSurface()
    {
        if (surface) cairo_surface_destroy(surface);
    }
};

cairo_surface_t* premultiplied_surface(const RgbaImage& image)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image.width), int(image.height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(surface);
    unsigned char* rows = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* in = image.pixels.data();
    for (std::uint32_t y = 0; y < image.height; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(rows + std::size_t(y) * stride);
        for (std::uint32_t x = 0; x < image.width; ++x, in += 4) {
            const std::uint32_t a = in[3];
            auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            out[x] = a << 24 | premultiply(in[0]) << 16 | premultiply(in[1]) << 8 | premultiply(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// cairo builds and frees a few hundred KB of edge lists for every text fill. With glibc's defaults that memory
// sits at the top of the heap and is handed back to the kernel after each fill and faulted in again by the
// next: several brk calls a frame, each unmapping pages and so interrupting every core the process's threads
// ran on. A megabyte of slack kept at the heap's top ends that. Setting it also ends glibc's own raising of
// the size from which blocks are mapped one by one, which would leave a frame-sized copy (a few hundred KB to
// a few MB) mapped and faulted in afresh every frame: blocks below 4 MB come from the heap. Memory beyond
// 2 MB free at the top is still returned.
void keep_scratch_memory()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_TOP_PAD, 1 << 20);
        mallopt(M_TRIM_THRESHOLD, 2 << 20);
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
    });
#endif
}

// ---- what changed between two scenes -------------------------------------------------------------------

// Device-space bounds; empty while nothing is added.
struct Box {
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    bool lost = false;  // a point came out as NaN (opposite infinities): the bounds are unknown

    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
    void add(Point p)
    {
        lost = lost || std::isnan(p.x) || std::isnan(p.y);
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    void add(const Box& b)
    {
        lost = lost || b.lost;
        if (b.empty()) return;
        add(Point{b.x0, b.y0});
        add(Point{b.x1, b.y1});
    }
    std::optional<Box> grown(double by) const
    {
        if (lost) return std::nullopt;
        return empty() ? *this : Box{x0 - by, y0 - by, x1 + by, y1 + by};
    }
};

// Whole pixels, half-open.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool intersects(const PixelRect& r) const { return x0 < r.x1 && r.x0 < x1 && y0 < r.y1 && r.y0 < y1; }
    bool contains(const PixelRect& r) const { return x0 <= r.x0 && y0 <= r.y0 && r.x1 <= x1 && r.y1 <= y1; }
};

PixelRect pixels_of(const Box& box, std::uint32_t width, std::uint32_t height)
{
    if (box.empty()) return {};
    auto clamped = [](double v, std::uint32_t limit) { return int(std::clamp(v, 0.0, double(limit))); };
    return {clamped(std::floor(box.x0), width), clamped(std::floor(box.y0), height), clamped(std::ceil(box.x1), width),
            clamped(std::ceil(box.y1), height)};
}

// A top-level stretch of a scene that draws on its own: one command, or a layer from its push to its pop.
struct Item {
    std::size_t begin = 0, end = 0;  // commands [begin, end)
    std::optional<Box> reach;        // the pixels it may change; absent: any
    // Whether a clip through it leaves the pixels inside as a whole frame has them. Only whole-pixel boxes
    // are: cairo clips any other shape's edges to the clip, which may change how it rounds the coverage of
    // the rows where they now end, and a group under a clip is only as large as the clip.
    bool cuttable = false;
};

// A top-level layer's group as drawn: the same layer drawn under the same clip extents fills the same group,
// whatever lies below, so it is composited again instead of drawn.
struct Group {
    cairo_pattern_t* pattern = nullptr;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the clip's extents it was drawn under

    Group(cairo_pattern_t* pattern, const double (&extents)[4])
        : pattern(pattern), x0(extents[0]), y0(extents[1]), x1(extents[2]), y1(extents[3])
    {
    }
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
    ~Group() { cairo_pattern_destroy(pattern); }
};

// Larger groups are not kept: memory beside a frame, for layers that rarely recur.
constexpr double max_kept_group_area = 256 * 256;

// Beyond this many separate rectangles to draw again, their bounding box is drawn instead.
constexpr std::size_t max_changed_rects = 8;

// `path` under `m` is an axis-aligned rectangle with corners on whole pixels (as a window's background is).
bool pixel_box(const Path& path, const Affine& m)
{
    const auto& verbs = path.verbs();
    const bool shape =
        verbs.size() >= 4 && verbs.size() <= 6 && verbs[0] == Verb::Move &&
        std::all_of(verbs.begin() + 1, verbs.begin() + 4, [](Verb v) { return v == Verb::Line; }) &&
        std::all_of(verbs.begin() + 4, verbs.end(), [](Verb v) { return v == Verb::Line || v == Verb::Close; });
    if (!shape || path.points().size() > 5) return false;
    std::vector<Point> corners;
    for (const Point& p : path.points()) {
        const Point d = m.apply(p);
        if (d.x != std::round(d.x) || d.y != std::round(d.y)) return false;
        corners.push_back(d);
    }
    if (corners.size() == 5 && !(corners[4] == corners[0])) return false;
    // Sides alternate between horizontal and vertical.
    for (int start : {0, 1}) {
        bool alternates = true;
        for (std::size_t i = 0; i < 4 && alternates; ++i) {
            const Point a = corners[i], b = corners[(i + 1) % 4];
            alternates = (i + start) % 2 == 0 ? a.y == b.y : a.x == b.x;
        }
        if (alternates) return true;
    }
    return false;
}

// Anti-aliasing touches the pixels a shape's bounds reach into; one more on every side keeps this safe.
constexpr double coverage_margin = 1;

}  // namespace

constexpr std::size_t max_font_instances = 64;

struct Renderer::Impl {
    hb_draw_funcs_t* draw_funcs = make_draw_funcs();
    // Outlines are recorded on this context, whose identity matrix keeps them in font units.
    cairo_surface_t* scratch_surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* scratch = cairo_create(scratch_surface);
    std::unordered_map<InstanceKey, std::unique_ptr<FontInstance>, InstanceKeyHash> fonts;
    std::unordered_map<const RgbaImage*, std::unique_ptr<ImageSurface>> images;
    std::size_t glyph_masks = 0;  // in all font instances
    std::unordered_map<std::vector<double>, GlyphMask, ShapeKeyHash> shape_masks;
    std::vector<double> shape_key;  // reused: a lookup allocates nothing

    cairo_t* cr = nullptr;  // while drawing

    ~Impl()
    {
        clear_shape_masks();
        fonts.clear();
        images.clear();
        cairo_destroy(scratch);
        cairo_surface_destroy(scratch_surface);
        hb_draw_funcs_destroy(draw_funcs);
    }

    void set_matrix(const Affine& a)
    {
        const cairo_matrix_t m = to_cairo(a);
        cairo_set_matrix(cr, &m);
    }

    // ---- commands ----

    void clear_shape_masks()
    {
        for (auto& [key, mask] : shape_masks)
            if (mask.surface) cairo_surface_destroy(mask.surface);
        shape_masks.clear();
    }

    // Paints `color` through the shape's mask, made on first use by `render` (given a context whose
    // matrix places the path, which it appends). False when the shape is not one to keep as a mask; nothing
    // is drawn then. `style` tells apart what else `render` does with the same path.
    template <class Render>
    bool through_mask(const Path& path, const Affine& m, std::initializer_list<double> style,
                      const std::optional<Box>& reach_box, Color color, Render&& render)
    {
        if (path.points().empty() || !reach_box || reach_box->empty()) return false;
        const Point first = path.points().front();
        const Point anchor = m.apply(first);
        // Unlike glyphs, shapes keep their exact place: a mask is reused only where the shape lands on the
        // same fraction of a pixel, as a control that has not moved (or moved by whole pixels) does.
        const double ix = std::floor(anchor.x), iy = std::floor(anchor.y);
        if (!(std::abs(ix) < 1e6 && std::abs(iy) < 1e6)) return false;
        if (reach_box->x1 - reach_box->x0 > max_shape_mask_side || reach_box->y1 - reach_box->y0 > max_shape_mask_side)
            return false;
        if (style.size() + 6 + path.verbs().size() + 2 * path.points().size() > max_shape_key) return false;
        shape_key.assign(style);
        const Point fraction{anchor.x - ix, anchor.y - iy};
        shape_key.insert(shape_key.end(), {m.xx, m.yx, m.xy, m.yy, fraction.x, fraction.y});
        for (Verb verb : path.verbs()) shape_key.push_back(double(verb));
        for (const Point& p : path.points()) shape_key.insert(shape_key.end(), {p.x - first.x, p.y - first.y});
        auto it = shape_masks.find(shape_key);
        if (it == shape_masks.end()) {
            if (shape_masks.size() >= max_shape_masks) clear_shape_masks();
            it = shape_masks.emplace(shape_key, make_shape_mask(path, m, first, {ix, iy}, fraction, *reach_box, render))
                     .first;
        }
        const GlyphMask& mask = it->second;
        if (!mask.surface) return false;
        cairo_identity_matrix(cr);
        set_source(cr, color);
        cairo_mask_surface(cr, mask.surface, ix + mask.x, iy + mask.y);
        return true;
    }

    // The shape drawn with its first point at `fraction` within `pixel`, into a mask whose top left is given
    // from that pixel; the reach box, at the shape's place, bounds it.
    template <class Render>
    GlyphMask make_shape_mask(const Path& path, const Affine& m, Point first, Point pixel, Point fraction,
                              const Box& reach_box, Render& render)
    {
        const double left = std::floor(reach_box.x0 - pixel.x), top = std::floor(reach_box.y0 - pixel.y);
        const double width = std::ceil(reach_box.x1 - pixel.x) - left;
        const double height = std::ceil(reach_box.y1 - pixel.y) - top;
        if (!(width > 0 && height > 0)) return {};
        cairo_surface_t* surface = draw_mask(
            width, height, Affine{m.xx, m.yx, m.xy, m.yy, fraction.x - left, fraction.y - top}, [&](cairo_t* target) {
                append_path(target, path, first);
                render(target);
            });
        if (!surface) return {};
        return {surface, int(left), int(top)};
    }

    void fill(const FillCommand& c, const Affine& base)
    {
        const Affine m = base * c.transform;
        if (c.path.empty() || !usable(m) || !finite(c.path)) return;
        const auto rule = c.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
        const auto fill_path = [rule](cairo_t* target) {
            cairo_set_fill_rule(target, rule);
            cairo_fill(target);
        };
        if (through_mask(c.path, m, {0, double(rule)}, reach(c, base), c.color, fill_path)) return;
        set_matrix(m);
        cairo_new_path(cr);
        append_path(cr, c.path);
        set_source(cr, c.color);
        fill_path(cr);
    }

    void stroke(const StrokeCommand& c, const Affine& base)
    {
        const Affine m = base * c.transform;
        if (c.path.empty() || !usable(m) || !finite(c.path) || !(c.style.width > 0)) return;
        const auto join = c.style.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                          : c.style.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER;
        const auto cap = c.style.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                         : c.style.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                          : CAIRO_LINE_CAP_BUTT;
        const double miter_limit = std::isfinite(c.style.miter_limit) ? std::max(1.0, c.style.miter_limit) : 4;
        const auto set_style = [&](cairo_t* target) {
            cairo_set_line_width(target, c.style.width);
            cairo_set_line_join(target, join);
            cairo_set_line_cap(target, cap);
            cairo_set_miter_limit(target, miter_limit);
        };
        const std::vector<Point> dots =
            c.style.cap == LineCap::Square ? zero_length_subpaths(c.path) : std::vector<Point>{};
        if (dots.empty()) {
            const auto stroke_path = [&set_style](cairo_t* target) {
                set_style(target);
                cairo_stroke(target);
            };
            if (through_mask(c.path, m, {1, c.style.width, double(join), double(cap), miter_limit}, reach(c, base),
                             c.color, stroke_path))
                return;
        }
        set_matrix(m);
        cairo_new_path(cr);
        append_path(cr, c.path);
        set_style(cr);
        if (dots.empty()) {
            set_source(cr, c.color);
            cairo_stroke(cr);
            return;
        }
        // Their caps are squares of the stroke's width, aligned with the x axis of the path's space. Drawn opaque
        // in a group with the stroke, so that where they overlap it the colour is not applied twice.
        const bool translucent = c.color.a < 1;
        if (translucent) cairo_push_group(cr);
        set_source(cr, translucent ? Color{c.color.r, c.color.g, c.color.b, 1} : c.color);
        cairo_stroke(cr);
        const double half = c.style.width / 2;
        for (const Point& dot : dots) cairo_rectangle(cr, dot.x - half, dot.y - half, 2 * half, 2 * half);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        if (translucent) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, c.color.a);
        }
    }

    FontInstance* instance(const GlyphRunCommand& run)
    {
        InstanceKey key{run.font.id, run.variations};
        auto it = fonts.find(key);
        if (it != fonts.end()) return it->second.get();
        // Each distinct set of variation coordinates is an instance; animating an axis would otherwise grow
        // the cache without bound.
        if (fonts.size() >= max_font_instances) {
            fonts.clear();
            glyph_masks = 0;
        }

        auto entry = std::make_unique<FontInstance>();
        entry->data = run.font.data;
        if (run.font.data && !run.font.data->empty()) {
            hb_blob_t* blob =
                hb_blob_create(reinterpret_cast<const char*>(run.font.data->data()), unsigned(run.font.data->size()),
                               HB_MEMORY_MODE_READONLY, nullptr, nullptr);
            hb_face_t* face = hb_face_create(blob, run.font.index);
            hb_blob_destroy(blob);
            entry->units_per_em = std::max(1u, hb_face_get_upem(face));
            entry->outlines.resize(hb_face_get_glyph_count(face));
            entry->font = hb_font_create(face);
            hb_face_destroy(face);
            const int upem = int(entry->units_per_em);
            hb_font_set_scale(entry->font, upem, upem);
            std::vector<hb_variation_t> variations;
            for (const Variation& v : run.variations) variations.push_back({v.tag, v.value});
            hb_font_set_variations(entry->font, variations.data(), unsigned(variations.size()));
        }
        return fonts.emplace(std::move(key), std::move(entry)).first->second.get();
    }

    // Null for glyph ids the face does not have.
    const Outline* outline(FontInstance& instance, std::uint32_t glyph)
    {
        if (glyph >= instance.outlines.size()) return nullptr;
        Outline& outline = instance.outlines[glyph];
        if (outline.path) return &outline;
        cairo_new_path(scratch);
        hb_font_get_glyph_shape(instance.font, glyph, draw_funcs, scratch);
        outline.path = cairo_copy_path(scratch);
        if (outline.path->status != CAIRO_STATUS_SUCCESS || outline.path->num_data == 0) return &outline;
        outline.x0 = outline.y0 = HUGE_VAL;
        outline.x1 = outline.y1 = -HUGE_VAL;
        for (int i = 0; i < outline.path->num_data; i += outline.path->data[i].header.length)
            for (int k = 1; k < outline.path->data[i].header.length; ++k) {
                const auto& point = outline.path->data[i + k].point;
                outline.x0 = std::min(outline.x0, point.x), outline.x1 = std::max(outline.x1, point.x);
                outline.y0 = std::min(outline.y0, point.y), outline.y1 = std::max(outline.y1, point.y);
            }
        outline.drawable = outline.x0 <= outline.x1;
        return &outline;
    }

    void glyphs(const GlyphRunCommand& run, const Affine& base)
    {
        if (run.glyphs.empty() || !(run.size > 0) || !std::isfinite(run.size)) return;
        FontInstance* font = instance(run);
        if (!font->font) return;
        const double scale = run.size / font->units_per_em;
        const Affine run_matrix = base * run.transform;
        const Affine em = (run.glyph_transform ? *run.glyph_transform : Affine{}) * Affine::scale(scale, -scale);
        // Only glyphs that reach the clip are added: a long line would otherwise cost as much as all of its
        // text, and glyphs millions of pixels away wrap around cairo's fixed-point coordinates onto the frame.
        // The margin keeps anti-aliased edges of glyphs just outside.
        cairo_identity_matrix(cr);
        double clip_x0, clip_y0, clip_x1, clip_y1;
        cairo_clip_extents(cr, &clip_x0, &clip_y0, &clip_x1, &clip_y1);
        if (!(clip_x0 < clip_x1 && clip_y0 < clip_y1)) return;
        clip_x0 -= 1, clip_y0 -= 1, clip_x1 += 1, clip_y1 += 1;
        // Every glyph's matrix has this linear part; only the offset differs.
        Affine m = run_matrix * em;
        set_source(cr, run.brush);
        cairo_new_path(cr);
        bool any_outline = false;
        for (const Glyph& g : run.glyphs) {
            const Point origin = run_matrix.apply({em.x0 + g.x, em.y0 + g.y});
            m.x0 = origin.x, m.y0 = origin.y;
            const Outline* glyph = outline(*font, g.id);
            if (!glyph || !glyph->drawable) continue;
            const double cx = (glyph->x0 + glyph->x1) / 2, cy = (glyph->y0 + glyph->y1) / 2;
            const double hx = (glyph->x1 - glyph->x0) / 2, hy = (glyph->y1 - glyph->y0) / 2;
            const double dx = m.xx * cx + m.xy * cy + m.x0, dy = m.yx * cx + m.yy * cy + m.y0;
            const double ex = std::abs(m.xx) * hx + std::abs(m.xy) * hy, ey = std::abs(m.yx) * hx + std::abs(m.yy) * hy;
            // Written so that NaN counts as outside.
            const bool reaches_clip =
                dx + ex >= clip_x0 && dx - ex <= clip_x1 && dy + ey >= clip_y0 && dy - ey <= clip_y1;
            if (!reaches_clip) continue;
            const Affine exact = run_matrix * Affine::translate(g.x, g.y) * em;
            if (!usable(exact)) continue;
            // The origin's pixel and its quarter-pixel place within it.
            const double px = std::floor(m.x0 * 4 + 0.5) / 4, py = std::floor(m.y0 * 4 + 0.5) / 4;
            const double ix = std::floor(px), iy = std::floor(py);
            if (std::abs(ix) < 1e6 && std::abs(iy) < 1e6) {
                const MaskKey key{g.id, std::uint8_t((px - ix) * 4), std::uint8_t((py - iy) * 4), m.xx, m.yx, m.xy,
                                  m.yy};
                const GlyphMask& mask = mask_for(*font, *glyph, key);
                if (mask.surface) {
                    cairo_identity_matrix(cr);
                    cairo_mask_surface(cr, mask.surface, ix + mask.x, iy + mask.y);
                    continue;
                }
            }
            set_matrix(exact);
            cairo_append_path(cr, glyph->path);
            any_outline = true;
        }
        if (!any_outline) return;
        // Glyphs without a mask are one fill: one rasterisation instead of one per glyph.
        cairo_identity_matrix(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }

    // The glyph's coverage with the key's linear transform and quarter-pixel offset, made on first use.
    const GlyphMask& mask_for(FontInstance& font, const Outline& glyph, const MaskKey& key)
    {
        if (auto it = font.masks.find(key); it != font.masks.end()) return it->second;
        if (glyph_masks >= max_glyph_masks) {
            for (auto& [instance_key, instance] : fonts) instance->clear_masks();
            glyph_masks = 0;
        }
        GlyphMask& mask = font.masks[key];
        ++glyph_masks;
        const Affine linear{key.xx, key.yx, key.xy, key.yy, key.quarter_x / 4.0, key.quarter_y / 4.0};
        Box box;
        for (Point corner : {Point{glyph.x0, glyph.y0}, Point{glyph.x1, glyph.y0}, Point{glyph.x0, glyph.y1},
                             Point{glyph.x1, glyph.y1}})
            box.add(linear.apply(corner));
        const std::optional<Box> grown = box.grown(coverage_margin);
        if (!grown || grown->empty()) return mask;
        const double left = std::floor(grown->x0), top = std::floor(grown->y0);
        const double width = std::ceil(grown->x1) - left, height = std::ceil(grown->y1) - top;
        if (!(width > 0 && height > 0 && width <= max_mask_side && height <= max_mask_side)) return mask;
        Affine placed = linear;
        placed.x0 -= left, placed.y0 -= top;
        cairo_surface_t* surface = draw_mask(width, height, placed, [&glyph](cairo_t* target) {
            cairo_append_path(target, glyph.path);
            cairo_identity_matrix(target);
            cairo_set_fill_rule(target, CAIRO_FILL_RULE_WINDING);
            cairo_fill(target);
        });
        if (!surface) return mask;
        mask = {surface, int(left), int(top)};
        return mask;
    }

    cairo_surface_t* surface_for(const std::shared_ptr<const RgbaImage>& image)
    {
        auto& entry = images[image.get()];
        // The same address may belong to a newer image once the old one is gone.
        if (entry && entry->image.lock() == image) return entry->surface;
        entry = std::make_unique<ImageSurface>();
        entry->image = image;
        entry->surface = premultiplied_surface(*image);
        return entry->surface;
    }

    void image(const ImageCommand& c, const Affine& base)
    {
        const Affine m = base * c.transform;
        const RgbaImage* img = c.image.get();
        if (!img || img->width == 0 || img->height == 0 || img->width > 32767 || img->height > 32767 ||
            img->pixels.size() < std::size_t(img->width) * img->height * 4 || !usable(m))
            return;
        cairo_surface_t* surface = surface_for(c.image);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return;
        set_matrix(m);
        cairo_set_source_surface(cr, surface, 0, 0);
        // Pad so that scaled edges are not faded by sampling outside the image.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, img->width, img->height);
        cairo_fill(cr);
    }

    struct Layer {
        BlendMode blend;
        float alpha;
    };
    std::vector<Layer> layers;

    // Clips to the layer's shape; false when the clip shape is unusable (the layer then draws nothing).
    bool clip(const PushLayerCommand& c, const Affine& base)
    {
        cairo_save(cr);
        if (c.clip.empty()) return true;
        const Affine m = base * c.transform;
        if (!usable(m) || !finite(c.clip)) {
            cairo_reset_clip(cr);
            cairo_new_path(cr);
            cairo_rectangle(cr, 0, 0, 0, 0);
            cairo_clip(cr);
            return false;
        }
        set_matrix(m);
        cairo_new_path(cr);
        append_path(cr, c.clip);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
        return true;
    }

    void push_layer(const PushLayerCommand& c, const Affine& base)
    {
        clip(c, base);
        cairo_push_group(cr);
        layers.push_back({c.blend, std::clamp(std::isfinite(c.alpha) ? c.alpha : 0.f, 0.f, 1.f)});
    }

    void composite(cairo_pattern_t* group, const Layer& layer)
    {
        cairo_set_source(cr, group);
        cairo_set_operator(cr, layer.blend == BlendMode::Clip ? CAIRO_OPERATOR_IN : CAIRO_OPERATOR_OVER);
        if (layer.alpha < 1)
            cairo_paint_with_alpha(cr, layer.alpha);
        else
            cairo_paint(cr);
    }

    // Gives the group to `keep` (drawn under clip `extents`) when asked to.
    void pop_layer(std::shared_ptr<Group>* keep = nullptr, const double (&extents)[4] = {})
    {
        const Layer layer = layers.back();
        layers.pop_back();
        cairo_identity_matrix(cr);
        cairo_pattern_t* group = cairo_pop_group(cr);
        composite(group, layer);
        if (keep)
            *keep = std::make_shared<Group>(group, extents);
        else
            cairo_pattern_destroy(group);
        cairo_restore(cr);
    }

    // Draws a top-level layer item, compositing `reuse` instead when it was drawn under the same clip extents;
    // `keep` receives the group shown.
    void layer_item(const Scene& scene, const Item& item, std::shared_ptr<Group> reuse, std::shared_ptr<Group>& keep)
    {
        const auto& c = std::get<PushLayerCommand>(scene.commands()[item.begin]);
        const Layer layer{c.blend, std::clamp(std::isfinite(c.alpha) ? c.alpha : 0.f, 0.f, 1.f)};
        clip(c, Affine{});
        double extents[4];
        cairo_clip_extents(cr, &extents[0], &extents[1], &extents[2], &extents[3]);
        if (reuse && reuse->x0 == extents[0] && reuse->y0 == extents[1] && reuse->x1 == extents[2] &&
            reuse->y1 == extents[3]) {
            composite(reuse->pattern, layer);
            cairo_restore(cr);
            keep = std::move(reuse);
            return;
        }
        cairo_push_group(cr);
        layers.push_back(layer);
        // The item's own pop is left to this function: play ignores pops of layers opened before it.
        play(scene, Affine{}, 0, item.begin + 1, item.end);
        const bool small = (extents[2] - extents[0]) * (extents[3] - extents[1]) <= max_kept_group_area;
        keep.reset();
        pop_layer(small ? &keep : nullptr, extents);
    }

    // The fused form `play` gives a Clip layer holding one fill; it draws without a group of its own.
    static bool single_clip_fill(const Scene& scene, const Item& item)
    {
        const auto& commands = scene.commands();
        return item.end - item.begin == 3 &&
               std::get<PushLayerCommand>(commands[item.begin]).blend == BlendMode::Clip &&
               std::holds_alternative<FillCommand>(commands[item.begin + 1]) &&
               std::holds_alternative<PopLayerCommand>(commands[item.begin + 2]);
    }

    void draw_item(const Scene& scene, const Item& item, std::shared_ptr<Group>& group)
    {
        if (std::holds_alternative<PushLayerCommand>(scene.commands()[item.begin]) && !single_clip_fill(scene, item))
            layer_item(scene, item, group, group);
        else
            play(scene, Affine{}, 0, item.begin, item.end);
    }

    // A Clip layer holding a single fill: source-in of that fill equals source-in of a group holding it,
    // since cairo's IN also clears the clip area outside the shape.
    void clip_fill(const PushLayerCommand& layer, const FillCommand& fill_command, const Affine& base)
    {
        clip(layer, base);
        cairo_set_operator(cr, CAIRO_OPERATOR_IN);
        FillCommand faded = fill_command;
        faded.color.a *= std::clamp(std::isfinite(layer.alpha) ? layer.alpha : 0.f, 0.f, 1.f);
        const Affine m = base * faded.transform;
        if (faded.path.empty() || !usable(m) || !finite(faded.path)) {
            cairo_set_source_rgba(cr, 0, 0, 0, 0);  // an empty layer clears its clip area
            cairo_paint(cr);
        } else
            fill(faded, base);
        cairo_restore(cr);
    }

    // Plays commands [begin, end) of `scene`, or all of them.
    void play(const Scene& scene, const Affine& base, int depth, std::size_t begin = 0,
              std::size_t end = std::size_t(-1))
    {
        // Fragments appended into themselves would recurse forever.
        if (depth > 64) return;
        const std::size_t layers_at_start = layers.size();
        const auto& commands = scene.commands();
        end = std::min(end, commands.size());
        for (std::size_t i = begin; i < end; ++i) {
            const Command& command = commands[i];
            if (auto* c = std::get_if<FillCommand>(&command)) {
                fill(*c, base);
            } else if (auto* c = std::get_if<StrokeCommand>(&command)) {
                stroke(*c, base);
            } else if (auto* c = std::get_if<GlyphRunCommand>(&command)) {
                glyphs(*c, base);
            } else if (auto* c = std::get_if<ImageCommand>(&command)) {
                image(*c, base);
            } else if (auto* c = std::get_if<PushLayerCommand>(&command)) {
                if (c->blend == BlendMode::Clip && i + 2 < end &&
                    std::holds_alternative<FillCommand>(commands[i + 1]) &&
                    std::holds_alternative<PopLayerCommand>(commands[i + 2])) {
                    clip_fill(*c, std::get<FillCommand>(commands[i + 1]), base);
                    i += 2;
                } else {
                    push_layer(*c, base);
                }
            } else if (std::holds_alternative<PopLayerCommand>(command)) {
                if (layers.size() > layers_at_start) pop_layer();
            } else if (auto* c = std::get_if<AppendCommand>(&command)) {
                if (c->fragment) play(*c->fragment, base * c->transform, depth + 1);
            }
        }
        while (layers.size() > layers_at_start) pop_layer();
    }

    // ---- reach of commands, mirroring what drawing them does ----

    // Only for fills drawn with the over operator, which leaves everything as it was with a clear colour.
    static std::optional<Box> reach(const FillCommand& c, const Affine& base)
    {
        const Affine m = base * c.transform;
        if (c.path.empty() || !usable(m) || !finite(c.path) || c.color.a <= 0) return Box{};
        Box box;
        for (const Point& p : c.path.points()) box.add(m.apply(p));  // a curve stays inside its control points
        return box.grown(coverage_margin);
    }

    static std::optional<Box> reach(const StrokeCommand& c, const Affine& base)
    {
        const Affine m = base * c.transform;
        if (c.path.empty() || !usable(m) || !finite(c.path) || !(c.style.width > 0)) return Box{};
        // How far from the path a stroke may reach, in line widths: half a width, a square cap's corner, or a
        // miter's tip (the miter length, at most the limit in widths, runs across the corner).
        double widths = 0.5;
        if (c.style.cap == LineCap::Square) widths = std::max(widths, std::numbers::sqrt2 / 2);
        if (c.style.join == LineJoin::Miter)
            widths =
                std::max(widths, (std::isfinite(c.style.miter_limit) ? std::max(1.0, c.style.miter_limit) : 4) / 2);
        // The most the transform stretches a length: its largest singular value.
        const double squares = m.xx * m.xx + m.yx * m.yx + m.xy * m.xy + m.yy * m.yy;
        const double determinant = m.xx * m.yy - m.xy * m.yx;
        const double stretch =
            std::sqrt((squares + std::sqrt(std::max(0.0, squares * squares - 4 * determinant * determinant))) / 2);
        Box box;
        for (const Point& p : c.path.points()) box.add(m.apply(p));
        return box.grown(widths * c.style.width * stretch + coverage_margin);
    }

    std::optional<Box> reach(const GlyphRunCommand& run, const Affine& base)
    {
        if (run.glyphs.empty() || !(run.size > 0) || !std::isfinite(run.size)) return Box{};
        FontInstance* font = instance(run);
        if (!font->font) return Box{};
        const double scale = run.size / font->units_per_em;
        const Affine run_matrix = base * run.transform;
        const Affine em = (run.glyph_transform ? *run.glyph_transform : Affine{}) * Affine::scale(scale, -scale);
        Box box;
        for (const Glyph& g : run.glyphs) {
            const Outline* glyph = outline(*font, g.id);
            if (!glyph || !glyph->drawable) continue;
            const Affine exact = run_matrix * Affine::translate(g.x, g.y) * em;
            if (!usable(exact)) continue;
            for (Point corner : {Point{glyph->x0, glyph->y0}, Point{glyph->x1, glyph->y0}, Point{glyph->x0, glyph->y1},
                                 Point{glyph->x1, glyph->y1}})
                box.add(exact.apply(corner));
        }
        return box.grown(coverage_margin);
    }

    static std::optional<Box> reach(const ImageCommand& c, const Affine& base)
    {
        const Affine m = base * c.transform;
        const RgbaImage* img = c.image.get();
        if (!img || img->width == 0 || img->height == 0 || img->width > 32767 || img->height > 32767 ||
            img->pixels.size() < std::size_t(img->width) * img->height * 4 || !usable(m))
            return Box{};
        Box box;
        for (Point corner : {Point{0, 0}, Point{double(img->width), 0}, Point{0, double(img->height)},
                             Point{double(img->width), double(img->height)}})
            box.add(m.apply(corner));
        return box.grown(coverage_margin);
    }

    // Everything a layer draws stays inside its clip; without a clip of its own it reaches what the enclosing
    // clip allows, which may be anything.
    static std::optional<Box> reach(const PushLayerCommand& c, const Affine& base)
    {
        if (c.clip.empty()) return std::nullopt;
        const Affine m = base * c.transform;
        if (!usable(m) || !finite(c.clip)) return Box{};  // the layer draws nothing
        Box box;
        for (const Point& p : c.clip.points()) box.add(m.apply(p));
        return box.grown(coverage_margin);
    }

    // Splits `scene` into items as `play` draws it: a layer runs to its pop, or to the scene's end.
    std::vector<Item> items(const Scene& scene, const Affine& base, int depth)
    {
        std::vector<Item> found;
        if (depth > 64) return found;
        const auto& commands = scene.commands();
        for (std::size_t i = 0; i < commands.size();) {
            Item item{i, i + 1, Box{}, false};
            const Command& command = commands[i];
            if (auto* c = std::get_if<FillCommand>(&command)) {
                item.reach = reach(*c, base);
                item.cuttable = pixel_box(c->path, base * c->transform);
            } else if (auto* c = std::get_if<StrokeCommand>(&command)) {
                item.reach = reach(*c, base);
            } else if (auto* c = std::get_if<GlyphRunCommand>(&command)) {
                item.reach = reach(*c, base);
            } else if (auto* c = std::get_if<ImageCommand>(&command)) {
                item.reach = reach(*c, base);
            } else if (auto* c = std::get_if<PushLayerCommand>(&command)) {
                std::size_t open = 1, end = i + 1;
                for (; end < commands.size() && open > 0; ++end) {
                    if (std::holds_alternative<PushLayerCommand>(commands[end])) ++open;
                    if (std::holds_alternative<PopLayerCommand>(commands[end])) --open;
                }
                item = {i, end, reach(*c, base), false};
            } else if (auto* c = std::get_if<AppendCommand>(&command)) {
                if (c->fragment)
                    for (const Item& inner : items(*c->fragment, base * c->transform, depth + 1)) {
                        if (!inner.reach) {
                            item.reach.reset();
                            break;
                        }
                        item.reach->add(*inner.reach);
                    }
            }  // a pop without its push draws nothing
            found.push_back(item);
            i = item.end;
        }
        return found;
    }

    // For each item of `after`, the item of `before` that is the same and sits at the same place in the
    // drawing order: pairwise when both have as many items, else the common start and the common end.
    static std::vector<std::optional<std::size_t>> matches(const Scene& before, const std::vector<Item>& before_items,
                                                           const Scene& after, const std::vector<Item>& after_items)
    {
        auto same = [&](std::size_t old, std::size_t now) {
            const Item &a = before_items[old], &b = after_items[now];
            return a.end - a.begin == b.end - b.begin && std::equal(before.commands().begin() + std::ptrdiff_t(a.begin),
                                                                    before.commands().begin() + std::ptrdiff_t(a.end),
                                                                    after.commands().begin() + std::ptrdiff_t(b.begin));
        };
        const std::size_t count = before_items.size(), after_count = after_items.size();
        std::vector<std::optional<std::size_t>> found(after_count);
        if (count == after_count) {
            for (std::size_t k = 0; k < count; ++k)
                if (same(k, k)) found[k] = k;
            return found;
        }
        std::size_t head = 0, tail = 0;
        const std::size_t shorter = std::min(count, after_count);
        for (; head < shorter && same(head, head); ++head) found[head] = head;
        for (; tail < shorter - head && same(count - 1 - tail, after_count - 1 - tail); ++tail)
            found[after_count - 1 - tail] = count - 1 - tail;
        return found;
    }

    // Separate rectangles that hold every pixel that differs between drawing `before` and drawing `after`, each
    // wholly holding every item of `after` it touches but boxes; absent when the whole frame must be drawn.
    //
    // Each item draws over what is below only inside its reach, so where the items at the same place in both
    // lists are the same, every pixel outside the reach of the others stays as it was.
    static std::optional<std::vector<PixelRect>> changes(const std::vector<Item>& before_items,
                                                         const std::vector<Item>& after_items,
                                                         const std::vector<std::optional<std::size_t>>& matched,
                                                         std::uint32_t width, std::uint32_t height)
    {
        std::vector<PixelRect> rects;
        bool anywhere = false;
        auto add = [&](const Item& item) {
            if (!item.reach) anywhere = true;
            if (PixelRect rect = item.reach ? pixels_of(*item.reach, width, height) : PixelRect{}; !rect.empty())
                rects.push_back(rect);
        };
        std::vector<bool> kept(before_items.size());
        for (std::size_t k = 0; k < after_items.size(); ++k)
            if (matched[k])
                kept[*matched[k]] = true;
            else
                add(after_items[k]);
        for (std::size_t k = 0; k < before_items.size(); ++k)
            if (!kept[k]) add(before_items[k]);
        if (anywhere) return std::nullopt;
        if (rects.empty()) return rects;
        for (const Item& item : after_items)
            if (!item.reach) return std::nullopt;  // it would be drawn partly

        auto merged = [](const PixelRect& a, const PixelRect& b) {
            return PixelRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
        };
        // Grow the rectangles over the items they cut and merge those that meet, until neither happens.
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t i = 0; i < rects.size(); ++i)
                for (std::size_t k = i + 1; k < rects.size(); ++k)
                    if (rects[i].intersects(rects[k])) {
                        rects[i] = merged(rects[i], rects[k]);
                        rects.erase(rects.begin() + std::ptrdiff_t(k));
                        k = i;  // check the grown one against every other again
                        grew = true;
                    }
            if (rects.size() > max_changed_rects) {
                PixelRect bounds = rects.front();
                for (const PixelRect& r : rects) bounds = merged(bounds, r);
                rects = {bounds};
            }
            for (const Item& item : after_items) {
                if (item.cuttable) continue;
                const PixelRect rect = pixels_of(*item.reach, width, height);
                if (rect.empty()) continue;
                for (PixelRect& r : rects)
                    if (r.intersects(rect) && !r.contains(rect)) r = merged(r, rect), grew = true;
            }
        }
        return rects;
    }

    // What the last `render_changes` drew, to compare the next scene with.
    struct Drawn {
        bool valid = false;
        const Frame* frame = nullptr;
        const std::uint32_t* pixels = nullptr;
        std::uint32_t width = 0, height = 0;
        Color base;
        Scene scene;
        std::vector<Item> items;
        std::vector<std::shared_ptr<Group>> groups;  // by item
    };
    Drawn drawn;

    // Draws `scene` into `frame` (already sized): everywhere, or only inside each of `rects` with the items that
    // reach it. With `scene_items`, top-level layers composite the group in `groups` (by item) when it still
    // fits and leave the group they show there.
    bool draw(const Scene& scene, Color base, Frame& frame, const std::vector<PixelRect>* rects = nullptr,
              const std::vector<Item>* scene_items = nullptr, std::vector<std::shared_ptr<Group>>* groups = nullptr)
    {
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(frame.pixels.data()), CAIRO_FORMAT_ARGB32, int(frame.width),
            int(frame.height), int(frame.width) * 4);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        auto paint_base = [&] {
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            set_source(cr, base);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        };
        if (!scene_items) {
            paint_base();
            play(scene, Affine{}, 0);
        } else if (!rects) {
            paint_base();
            for (std::size_t k = 0; k < scene_items->size(); ++k) draw_item(scene, (*scene_items)[k], (*groups)[k]);
        } else {
            for (const PixelRect& r : *rects) {
                cairo_save(cr);
                cairo_new_path(cr);
                cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
                cairo_clip(cr);
                paint_base();
                for (std::size_t k = 0; k < scene_items->size(); ++k) {
                    const Item& item = (*scene_items)[k];
                    if (pixels_of(*item.reach, frame.width, frame.height).intersects(r))
                        draw_item(scene, item, (*groups)[k]);
                }
                cairo_restore(cr);
            }
        }

        const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cr = nullptr;
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        if (images.size() > 64) prune_images();
        return ok;
    }

    void prune_images()
    {
        std::erase_if(images, [](const auto& entry) { return entry.second->image.expired(); });
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) { keep_scratch_memory(); }
Renderer::~Renderer() = default;
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;

bool Renderer::render(const Scene& scene, std::uint32_t width, std::uint32_t height, Color base, Frame& frame)
{
    impl_->drawn.valid = false;
    if (width > 32767 || height > 32767) return false;  // cairo's image size limit
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(std::size_t(width) * height);
    if (width == 0 || height == 0) return true;
    return impl_->draw(scene, base, frame);
}

namespace {

// Takes `scene` as the one drawn; `scene` is left empty, with the storage of the one before for reuse.
void keep(Scene& drawn, Scene& scene)
{
    std::swap(drawn, scene);
    scene.reset();
}

}  // namespace

bool Renderer::render_changes(Scene& scene, std::uint32_t width, std::uint32_t height, Color base, Frame& frame)
{
    auto& impl = *impl_;
    auto& drawn = impl.drawn;
    const bool comparable = drawn.valid && drawn.frame == &frame && drawn.pixels == frame.pixels.data() &&
                            drawn.width == width && drawn.height == height && frame.width == width &&
                            frame.height == height && frame.pixels.size() == std::size_t(width) * height &&
                            drawn.base == base;
    if (!comparable) {
        drawn.valid = false;
        if (width > 32767 || height > 32767) return false;
        frame.width = width;
        frame.height = height;
        frame.pixels.resize(std::size_t(width) * height);
        if (width == 0 || height == 0) return true;
        std::vector<Item> items = impl.items(scene, {}, 0);
        std::vector<std::shared_ptr<Group>> groups(items.size());
        if (!impl.draw(scene, base, frame, nullptr, &items, &groups)) return false;
        drawn = {true, &frame, frame.pixels.data(), width, height, base, {}, std::move(items), std::move(groups)};
        keep(drawn.scene, scene);
        return true;
    }
    std::vector<Item> items = impl.items(scene, {}, 0);
    const auto matched = Impl::matches(drawn.scene, drawn.items, scene, items);
    const auto changed = Impl::changes(drawn.items, items, matched, width, height);
    if (changed && changed->empty()) {  // the frame already shows this scene
        scene.reset();
        return true;
    }
    std::vector<std::shared_ptr<Group>> groups(items.size());
    for (std::size_t k = 0; k < items.size(); ++k)
        if (matched[k]) groups[k] = drawn.groups[*matched[k]];
    drawn.valid = false;  // until the frame holds the new scene
    if (!impl.draw(scene, base, frame, changed ? &*changed : nullptr, &items, &groups)) return false;
    keep(drawn.scene, scene);
    drawn.items = std::move(items);
    drawn.groups = std::move(groups);
    drawn.valid = true;
    return true;
}

Frame Renderer::render(const Scene& scene, std::uint32_t width, std::uint32_t height, Color base)
{
    Frame frame;
    render(scene, width, height, base, frame);
    return frame;
}

void Renderer::clear_caches()
{
    impl_->drawn.valid = false;
    impl_->fonts.clear();
    impl_->glyph_masks = 0;
    impl_->clear_shape_masks();
    impl_->images.clear();
}

}  // namespace platform::render
