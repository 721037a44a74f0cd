// The picker's representative frame (12 rounded rects, 10 short text runs, 6 recoloured icons) at 1× and
// 2×, rasterised through the Scene display list and, for comparison, with the same cairo calls made
// directly. Goals: ≤ 1.0 ms at 1× and ≤ 2.0 ms at 2×, and the display list within 15 % of direct cairo.
#include <render/renderer.h>
#include <svg/svg.h>

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <hb.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace platform::render;

const char* const font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const char* const left_chevron =
    R"(<svg width="9" height="14" viewBox="0 0 9 14" fill="none" xmlns="http://www.w3.org/2000/svg">)"
    R"(<path d="M6.64 11.63L1.64 6.63L6.64 1.63" stroke="black" stroke-width="3" stroke-linecap="round" )"
    R"(stroke-linejoin="round"/></svg>)";
const char* const right_chevron =
    R"(<svg width="9" height="14" viewBox="0 0 9 14" fill="none" xmlns="http://www.w3.org/2000/svg">)"
    R"(<path d="M1.64 11.63L6.64 6.63L1.64 1.63" stroke="black" stroke-width="3" stroke-linecap="round" )"
    R"(stroke-linejoin="round"/></svg>)";
const char* const copy_icon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="1.57 1.57 20.85 20.85" fill="none" stroke="black" )"
    R"(stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<rect x="9" y="9" width="12" height="12" rx="2" ry="2"/>)"
    R"(<path d="M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1"/></svg>)";
const char* const clipboard_icon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-1 -4 26 31" fill="none" stroke="black" )"
    R"(stroke-width="2" stroke-linecap="round"><path d="M16 0h2a2 2 0 0 1 2 2v20a2 2 0 0 1-2 2H6)"
    R"(a2 2 0 0 1-2-2V2a2 2 0 0 1 2-2h2"/><rect x="8" y="-2" width="8" height="4" rx="1" ry="1"/></svg>)";

struct RoundedRect {
    double x, y, w, h, r;
    Color fill;
    bool stroked;
};

struct TextRun {
    std::string text;
    double x, y, size;
    std::vector<Glyph> glyphs;  // in physical pixels relative to (x, y) · scale
};

struct Icon {
    platform::svg::Picture picture;
    double x, y, w, h;  // logical box
};

// Everything the frame draws, in logical pixels.
struct PickerFrame {
    std::vector<RoundedRect> rects;
    std::vector<TextRun> texts;
    std::vector<Icon> icons;
    Font font;
    bool has_font = false;
};

std::vector<Glyph> shape(hb_font_t* font, const std::string& text, double size)
{
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
    const double scale = size / hb_face_get_upem(hb_font_get_face(font));
    std::vector<Glyph> glyphs;
    double pen = 0;
    for (unsigned i = 0; i < count; ++i) {
        glyphs.push_back({info[i].codepoint, float(pen + position[i].x_offset * scale), 0});
        pen += position[i].x_advance * scale;
    }
    hb_buffer_destroy(buffer);
    return glyphs;
}

PickerFrame make_frame()
{
    PickerFrame frame;
    const Color control{234 / 255.f, 228 / 255.f, 230 / 255.f, 1};
    frame.rects.push_back({10, 10, 330, 90, 12, {1, 0.53f, 0, 1}, false});  // swatch
    for (int i = 0; i < 3; ++i) {
        const double y = 110 + i * 36;
        frame.rects.push_back({10, y, 270, 30, 15, control, false});                  // drag strip
        frame.rects.push_back({16, y + 6, 26, 18, 9, {0.9f, 0.4f, 0.1f, 1}, false});  // lower notch pill
        frame.rects.push_back({248, y + 6, 26, 18, 9, {1, 0.6f, 0.1f, 1}, false});    // higher notch pill
    }
    frame.rects.push_back({288, 110, 52, 30, 8, control, true});  // component field
    frame.rects.push_back({10, 222, 24, 24, 6, control, false});  // icon buttons
    frame.rects.push_back({40, 222, 24, 24, 6, control, false});

    const char* labels[] = {"#FF8800", "R", "G", "B", "255", "136", "0", "RGB", "OKLCH", "Copied"};
    const double positions[][3] = {{20, 60, 30},   {140, 130, 13}, {140, 166, 13}, {140, 202, 13}, {296, 130, 13},
                                   {296, 166, 13}, {296, 202, 13}, {250, 238, 13}, {290, 238, 13}, {80, 238, 13}};
    for (int i = 0; i < 10; ++i)
        frame.texts.push_back({labels[i], positions[i][0], positions[i][1], positions[i][2], {}});

    auto picture = [](const char* text) { return platform::svg::load(text).value(); };
    for (int i = 0; i < 2; ++i) {
        const double y = 110 + i * 36;
        frame.icons.push_back({picture(left_chevron), 48, y, 8, 30});
        frame.icons.push_back({picture(right_chevron), 234, y, 8, 30});
    }
    frame.icons.push_back({picture(copy_icon), 14, 226, 16, 16});
    frame.icons.push_back({picture(clipboard_icon), 44, 226, 16, 16});

    if (std::filesystem::exists(font_path)) {
        std::ifstream in(font_path, std::ios::binary);
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                       std::istreambuf_iterator<char>());
        frame.font = {bytes, 0, 1};
        frame.has_font = true;
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes->data()), unsigned(bytes->size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        hb_font_t* font = hb_font_create(face);
        for (TextRun& run : frame.texts) run.glyphs = shape(font, run.text, run.size);
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    return frame;
}

const Color ink{0, 0, 0, 1};

// What the toolkit's views emit each frame.
void build_scene(const PickerFrame& f, double s, Scene& scene)
{
    scene.reset();
    for (const RoundedRect& r : f.rects) {
        Path path = Path::rounded_rect(r.x * s, r.y * s, r.w * s, r.h * s, {r.r * s, r.r * s, r.r * s, r.r * s});
        if (r.stroked) {
            scene.fill(FillRule::NonZero, {}, r.fill, path);
            scene.stroke({1.5 * s, LineJoin::Round, LineCap::Round, 4}, {}, ink, std::move(path));
        } else {
            scene.fill(FillRule::NonZero, {}, r.fill, std::move(path));
        }
    }
    if (f.has_font) {
        for (const TextRun& t : f.texts) {
            GlyphRunCommand run;
            run.font = f.font;
            run.size = float(t.size * s);
            run.glyphs = t.glyphs;
            for (Glyph& g : run.glyphs) g.x *= float(s);
            run.brush = ink;
            run.transform = Affine::translate(t.x * s, t.y * s);
            scene.draw_glyphs(std::move(run));
        }
    }
    for (const Icon& icon : f.icons) {
        const double w = icon.w * s, h = icon.h * s;
        const double k = std::min(w / icon.picture.width, h / icon.picture.height);
        const Affine placement = Affine::translate(icon.x * s + (w - k * icon.picture.width) / 2,
                                                   icon.y * s + (h - k * icon.picture.height) / 2) *
                                 Affine::scale(k);
        scene.append_recolored(icon.picture.scene, placement, Path::rect(icon.x * s, icon.y * s, w, h), ink);
    }
}

// ---- the same frame with direct cairo calls -------------------------------------------------------------

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    const double k = 0.5522847498307936 * r;
    cairo_move_to(cr, x + r, y);
    cairo_line_to(cr, x + w - r, y);
    cairo_curve_to(cr, x + w - r + k, y, x + w, y + r - k, x + w, y + r);
    cairo_line_to(cr, x + w, y + h - r);
    cairo_curve_to(cr, x + w, y + h - r + k, x + w - r + k, y + h, x + w - r, y + h);
    cairo_line_to(cr, x + r, y + h);
    cairo_curve_to(cr, x + r - k, y + h, x, y + h - r + k, x, y + h - r);
    cairo_line_to(cr, x, y + r);
    cairo_curve_to(cr, x, y + r - k, x + r - k, y, x + r, y);
    cairo_close_path(cr);
}

struct DirectCairo {
    std::unordered_map<std::uint32_t, cairo_path_t*> outlines;  // font units, cached like the renderer does
    double upem = 2048;

    explicit DirectCairo(const PickerFrame& f)
    {
        if (!f.has_font) return;
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f.font.data->data()),
                                         unsigned(f.font.data->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        hb_font_t* font = hb_font_create(face);
        upem = hb_face_get_upem(face);
        hb_font_set_scale(font, int(upem), int(upem));
        hb_draw_funcs_t* funcs = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            funcs,
            [](hb_draw_funcs_t*, void* cr, hb_draw_state_t*, float x, float y, void*) {
                cairo_move_to(static_cast<cairo_t*>(cr), x, y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            funcs,
            [](hb_draw_funcs_t*, void* cr, hb_draw_state_t*, float x, float y, void*) {
                cairo_line_to(static_cast<cairo_t*>(cr), x, y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            funcs,
            [](hb_draw_funcs_t*, void* cr, hb_draw_state_t* st, float qx, float qy, float x, float y, void*) {
                cairo_curve_to(static_cast<cairo_t*>(cr), st->current_x + 2.0 / 3 * (qx - st->current_x),
                               st->current_y + 2.0 / 3 * (qy - st->current_y), x + 2.0 / 3 * (qx - x),
                               y + 2.0 / 3 * (qy - y), x, y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            funcs,
            [](hb_draw_funcs_t*, void* cr, hb_draw_state_t*, void*) { cairo_close_path(static_cast<cairo_t*>(cr)); },
            nullptr, nullptr);
        cairo_surface_t* scratch_surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* scratch = cairo_create(scratch_surface);
        for (const TextRun& t : f.texts)
            for (const Glyph& g : t.glyphs) {
                if (outlines.count(g.id)) continue;
                cairo_new_path(scratch);
                hb_font_get_glyph_shape(font, g.id, funcs, scratch);
                outlines[g.id] = cairo_copy_path(scratch);
            }
        cairo_destroy(scratch);
        cairo_surface_destroy(scratch_surface);
        hb_draw_funcs_destroy(funcs);
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    ~DirectCairo()
    {
        for (auto& [id, path] : outlines) cairo_path_destroy(path);
    }

    void draw(const PickerFrame& f, double s, Frame& frame, std::uint32_t width, std::uint32_t height)
    {
        frame.pixels.resize(std::size_t(width) * height);
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(frame.pixels.data()),
                                                CAIRO_FORMAT_ARGB32, int(width), int(height), int(width) * 4);
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (const RoundedRect& r : f.rects) {
            rounded_rect(cr, r.x * s, r.y * s, r.w * s, r.h * s, r.r * s);
            cairo_set_source_rgba(cr, r.fill.r, r.fill.g, r.fill.b, r.fill.a);
            if (r.stroked) {
                cairo_fill_preserve(cr);
                cairo_set_line_width(cr, 1.5 * s);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_set_source_rgba(cr, 0, 0, 0, 1);
                cairo_stroke(cr);
            } else {
                cairo_fill(cr);
            }
        }
        for (const TextRun& t : f.texts) {
            const double scale = t.size * s / upem;
            for (const Glyph& g : t.glyphs) {
                cairo_matrix_t m = {scale, 0, 0, -scale, t.x * s + g.x * s, t.y * s};
                cairo_set_matrix(cr, &m);
                cairo_append_path(cr, outlines[g.id]);
            }
            cairo_identity_matrix(cr);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_fill(cr);
        }
        for (const Icon& icon : f.icons) {
            const double w = icon.w * s, h = icon.h * s;
            const double k = std::min(w / icon.picture.width, h / icon.picture.height);
            cairo_save(cr);
            cairo_rectangle(cr, icon.x * s, icon.y * s, w, h);
            cairo_clip(cr);
            cairo_push_group(cr);
            cairo_translate(cr, icon.x * s + (w - k * icon.picture.width) / 2,
                            icon.y * s + (h - k * icon.picture.height) / 2);
            cairo_scale(cr, k, k);
            // The icon's strokes, straight from the converted picture.
            for (const Command& command : icon.picture.scene->commands()) {
                const auto* stroke = std::get_if<StrokeCommand>(&command);
                if (!stroke) continue;
                cairo_save(cr);
                const cairo_matrix_t m = {stroke->transform.xx, stroke->transform.yx, stroke->transform.xy,
                                          stroke->transform.yy, stroke->transform.x0, stroke->transform.y0};
                cairo_transform(cr, &m);
                cairo_new_path(cr);
                const Point* p = stroke->path.points().data();
                for (Verb verb : stroke->path.verbs()) {
                    if (verb == Verb::Move)
                        cairo_move_to(cr, p->x, p->y), ++p;
                    else if (verb == Verb::Line)
                        cairo_line_to(cr, p->x, p->y), ++p;
                    else if (verb == Verb::Cubic)
                        cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y), p += 3;
                    else if (verb == Verb::Quad)
                        p += 2;
                    else
                        cairo_close_path(cr);
                }
                cairo_set_line_width(cr, stroke->style.width);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                cairo_set_source_rgba(cr, 0, 0, 0, 1);
                cairo_stroke(cr);
                cairo_restore(cr);
            }
            cairo_pattern_t* coverage = cairo_pop_group(cr);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_mask(cr, coverage);
            cairo_pattern_destroy(coverage);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

void write_png(const Frame& frame, const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(frame.pixels.data())), CAIRO_FORMAT_ARGB32,
        int(frame.width), int(frame.height), int(frame.width) * 4);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

const PickerFrame& picker()
{
    static const PickerFrame frame = [] {
        PickerFrame made = make_frame();
        // TW_DUMP_PNG=<dir> writes both versions of the 2× frame, to compare them by eye.
        if (const char* dir = std::getenv("TW_DUMP_PNG")) {
            Scene scene;
            build_scene(made, 2, scene);
            Renderer renderer;
            write_png(renderer.render(scene, 700, 500, {1, 1, 1, 1}), std::string(dir) + "/picker_scene.png");
            Frame direct_frame;
            direct_frame.width = 700, direct_frame.height = 500;
            DirectCairo(made).draw(made, 2, direct_frame, 700, 500);
            write_png(direct_frame, std::string(dir) + "/picker_direct.png");
        }
        return made;
    }();
    return frame;
}

void BM_DisplayList(benchmark::State& state)
{
    const double s = double(state.range(0));
    const auto width = std::uint32_t(350 * s), height = std::uint32_t(250 * s);
    Renderer renderer;
    Scene scene;
    Frame frame;
    for (auto _ : state) {
        build_scene(picker(), s, scene);
        renderer.render(scene, width, height, {1, 1, 1, 1}, frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    if (!picker().has_font) state.SetLabel("no font: text runs skipped");
}
BENCHMARK(BM_DisplayList)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_DisplayListRasterOnly(benchmark::State& state)
{
    const double s = double(state.range(0));
    Renderer renderer;
    Scene scene;
    Frame frame;
    build_scene(picker(), s, scene);
    for (auto _ : state) {
        renderer.render(scene, std::uint32_t(350 * s), std::uint32_t(250 * s), {1, 1, 1, 1}, frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_DisplayListRasterOnly)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_BuildScene(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        build_scene(picker(), double(state.range(0)), scene);
        benchmark::DoNotOptimize(scene.commands().data());
    }
}
BENCHMARK(BM_BuildScene)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DirectCairo(benchmark::State& state)
{
    const double s = double(state.range(0));
    DirectCairo direct(picker());
    Frame frame;
    for (auto _ : state) {
        direct.draw(picker(), s, frame, std::uint32_t(350 * s), std::uint32_t(250 * s));
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_DirectCairo)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One line of `range(0)` bytes in a 350 × 250 frame, like a long text pasted into a field: only its start
// is visible, so the frame should cost the same whatever the length.
void BM_LongLine(benchmark::State& state)
{
    if (!picker().has_font) {
        state.SkipWithError("no font");
        return;
    }
    const Font& font = picker().font;
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.data->data()), unsigned(font.data->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* hb = hb_font_create(face);
    std::string text;
    while (text.size() < std::size_t(state.range(0))) text += "Tintwell picks colours, #3366aa. ";
    text.resize(std::size_t(state.range(0)));
    GlyphRunCommand run;
    run.font = font;
    run.size = 14;
    run.glyphs = shape(hb, text, 14);
    run.brush = ink;
    run.transform = Affine::translate(12, 60);
    hb_font_destroy(hb);
    hb_face_destroy(face);
    hb_blob_destroy(blob);

    Renderer renderer;
    Scene scene;
    Frame frame;
    for (auto _ : state) {
        scene.reset();
        scene.draw_glyphs(run);  // copied each frame, as the toolkit's text drawing does
        renderer.render(scene, 350, 250, {1, 1, 1, 1}, frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_LongLine)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
