#include "render/renderer.h"

#include <cairo.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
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

void append_path(cairo_t* cr, const Path& path)
{
    const Point* p = path.points().data();
    bool has_point = false;
    double cx = 0, cy = 0;
    for (Verb verb : path.verbs()) {
        switch (verb) {
        case Verb::Move:
            cairo_move_to(cr, p->x, p->y);
            cx = p->x, cy = p->y, has_point = true;
            ++p;
            break;
        case Verb::Line:
            cairo_line_to(cr, p->x, p->y);
            cx = p->x, cy = p->y, has_point = true;
            ++p;
            break;
        case Verb::Quad: {
            if (!has_point) cairo_move_to(cr, cx, cy), has_point = true;
            const Point c = p[0], e = p[1];
            cairo_curve_to(cr, cx + 2.0 / 3 * (c.x - cx), cy + 2.0 / 3 * (c.y - cy), e.x + 2.0 / 3 * (c.x - e.x),
                           e.y + 2.0 / 3 * (c.y - e.y), e.x, e.y);
            cx = e.x, cy = e.y;
            p += 2;
            break;
        }
        case Verb::Cubic:
            if (!has_point) cairo_move_to(cr, cx, cy), has_point = true;
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            cx = p[2].x, cy = p[2].y;
            p += 3;
            break;
        case Verb::Close:
            cairo_close_path(cr);
            if (double x, y; has_point) cairo_get_current_point(cr, &x, &y), cx = x, cy = y;
            break;
        }
    }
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

// One font at one set of variation coordinates, scaled to font units, with its outlines in font units
// (y up) ready to append to any cairo context.
struct FontInstance {
    std::shared_ptr<const std::vector<std::uint8_t>> data;  // hb's blob points into it
    hb_font_t* font = nullptr;
    double units_per_em = 1000;
    // Indexed by glyph id: culling looks up every glyph of a run, so this must be cheap.
    std::vector<Outline> outlines;

    FontInstance() = default;
    FontInstance(const FontInstance&) = delete;
    FontInstance& operator=(const FontInstance&) = delete;
    ~FontInstance()
    {
        for (Outline& outline : outlines)
            if (outline.path) cairo_path_destroy(outline.path);
        if (font) hb_font_destroy(font);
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
// ran on. Keeping a megabyte of slack at the heap's top ends that; memory beyond it is still returned.
void keep_scratch_memory()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_TOP_PAD, 1 << 20);
        mallopt(M_TRIM_THRESHOLD, 4 << 20);
    });
#endif
}

}  // namespace

constexpr std::size_t max_font_instances = 64;

struct Renderer::Impl {
    hb_draw_funcs_t* draw_funcs = make_draw_funcs();
    // Outlines are recorded on this context, whose identity matrix keeps them in font units.
    cairo_surface_t* scratch_surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* scratch = cairo_create(scratch_surface);
    std::unordered_map<InstanceKey, std::unique_ptr<FontInstance>, InstanceKeyHash> fonts;
    std::unordered_map<const RgbaImage*, std::unique_ptr<ImageSurface>> images;

    cairo_t* cr = nullptr;  // during render()

    ~Impl()
    {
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

    void fill(const FillCommand& c, const Affine& base)
    {
        const Affine m = base * c.transform;
        if (c.path.empty() || !usable(m) || !finite(c.path)) return;
        set_matrix(m);
        cairo_new_path(cr);
        append_path(cr, c.path);
        cairo_set_fill_rule(cr, c.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        set_source(cr, c.color);
        cairo_fill(cr);
    }

    void stroke(const StrokeCommand& c, const Affine& base)
    {
        const Affine m = base * c.transform;
        if (c.path.empty() || !usable(m) || !finite(c.path) || !(c.style.width > 0)) return;
        set_matrix(m);
        cairo_new_path(cr);
        append_path(cr, c.path);
        cairo_set_line_width(cr, c.style.width);
        cairo_set_line_join(cr, c.style.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                : c.style.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                  : CAIRO_LINE_JOIN_MITER);
        cairo_set_line_cap(cr, c.style.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                               : c.style.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                : CAIRO_LINE_CAP_BUTT);
        cairo_set_miter_limit(cr, std::isfinite(c.style.miter_limit) ? std::max(1.0, c.style.miter_limit) : 4);
        const std::vector<Point> dots =
            c.style.cap == LineCap::Square ? zero_length_subpaths(c.path) : std::vector<Point>{};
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
        if (fonts.size() >= max_font_instances) fonts.clear();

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
        cairo_new_path(cr);
        bool any = false;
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
            set_matrix(exact);
            cairo_append_path(cr, glyph->path);
            any = true;
        }
        if (!any) return;
        // The whole run is one fill: one rasterisation instead of one per glyph.
        cairo_identity_matrix(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        set_source(cr, run.brush);
        cairo_fill(cr);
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

    void pop_layer()
    {
        const Layer layer = layers.back();
        layers.pop_back();
        cairo_identity_matrix(cr);
        cairo_pop_group_to_source(cr);
        cairo_set_operator(cr, layer.blend == BlendMode::Clip ? CAIRO_OPERATOR_IN : CAIRO_OPERATOR_OVER);
        if (layer.alpha < 1)
            cairo_paint_with_alpha(cr, layer.alpha);
        else
            cairo_paint(cr);
        cairo_restore(cr);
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

    void play(const Scene& scene, const Affine& base, int depth)
    {
        // Fragments appended into themselves would recurse forever.
        if (depth > 64) return;
        const std::size_t layers_at_start = layers.size();
        const auto& commands = scene.commands();
        for (std::size_t i = 0; i < commands.size(); ++i) {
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
                if (c->blend == BlendMode::Clip && i + 2 < commands.size() &&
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
    if (width > 32767 || height > 32767) return false;  // cairo's image size limit
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(std::size_t(width) * height);
    if (width == 0 || height == 0) return true;

    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(frame.pixels.data()), CAIRO_FORMAT_ARGB32,
                                            int(width), int(height), int(width) * 4);
    cairo_t* cr = cairo_create(surface);
    impl_->cr = cr;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    set_source(cr, base);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    impl_->play(scene, Affine{}, 0);

    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    impl_->cr = nullptr;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (impl_->images.size() > 64) impl_->prune_images();
    return ok;
}

Frame Renderer::render(const Scene& scene, std::uint32_t width, std::uint32_t height, Color base)
{
    Frame frame;
    render(scene, width, height, base, frame);
    return frame;
}

void Renderer::clear_caches()
{
    impl_->fonts.clear();
    impl_->images.clear();
}

}  // namespace platform::render
