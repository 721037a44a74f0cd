#pragma once
// Drawing in logical pixels. Views and drawables describe geometry, stroke widths and transforms in the
// toolkit's logical pixels; this is the one place the window's scale factor is applied on the way into
// the renderer's scene (physical pixels).

#include <memory>

#include <render/scene.h>

namespace ui {

class DrawContext {
public:
    DrawContext(platform::render::Scene& scene, double scale_factor) : scene_(&scene), scale_(scale_factor) {}

    double scale_factor() const { return scale_; }
    // Logical (under `transform`) to physical pixels.
    platform::render::Affine to_physical(const platform::render::Affine& transform = {}) const
    {
        return platform::render::Affine::scale(scale_) * transform;
    }

    void fill(const platform::render::Path& path, platform::render::Color color,
              const platform::render::Affine& transform = {},
              platform::render::FillRule rule = platform::render::FillRule::NonZero)
    {
        scene_->fill(rule, to_physical(transform), color, path);
    }
    // The style's width is in logical pixels too.
    void stroke(const platform::render::Path& path, const platform::render::StrokeStyle& style,
                platform::render::Color color, const platform::render::Affine& transform = {})
    {
        scene_->stroke(style, to_physical(transform), color, path);
    }
    // `run.transform` is composed after `transform`, as glyph runs of the text engine expect.
    void glyphs(platform::render::GlyphRunCommand run, const platform::render::Affine& transform = {})
    {
        run.transform = to_physical(transform) * run.transform;
        scene_->draw_glyphs(std::move(run));
    }
    void append(std::shared_ptr<const platform::render::Scene> fragment, const platform::render::Affine& transform)
    {
        scene_->append(std::move(fragment), to_physical(transform));
    }
    // `box` (logical, untransformed) bounds the recoloured picture; see Scene::append_recolored.
    void append_recolored(std::shared_ptr<const platform::render::Scene> fragment,
                          const platform::render::Affine& transform, const platform::render::Path& box,
                          platform::render::Color color)
    {
        scene_->push_layer(platform::render::BlendMode::Normal, 1, to_physical(), box);
        scene_->append(std::move(fragment), to_physical(transform));
        scene_->push_layer(platform::render::BlendMode::Clip, 1, to_physical(), box);
        scene_->fill(platform::render::FillRule::NonZero, to_physical(), color, box);
        scene_->pop_layer();
        scene_->pop_layer();
    }
    void push_layer(platform::render::BlendMode blend, float alpha, const platform::render::Path& clip,
                    const platform::render::Affine& transform = {})
    {
        scene_->push_layer(blend, alpha, to_physical(transform), clip);
    }
    void pop_layer() { scene_->pop_layer(); }

    platform::render::Scene& scene() { return *scene_; }

private:
    platform::render::Scene* scene_;
    double scale_;
};

}  // namespace ui
