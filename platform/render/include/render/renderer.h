#pragma once
// The cairo rasteriser: turns a Scene into a Frame on the CPU, with area anti-aliasing.
//
// Coordinates. Every command's transform is applied on top of the transform of the fragment it sits in
// (`Scene::append`), so fragments compose. A layer's transform places only its clip shape; the commands
// inside a layer keep their own transforms. An empty clip path means "no clip of its own" (the layer is
// as large as the enclosing clip, which is costly: give small layers a small clip).
//
// Layers. `push_layer` clips to its shape and then starts a group, so the group is only as large as
// the clip. At `pop_layer` the group is composited onto what is below with the layer's alpha:
//   - BlendMode::Normal: source-over.
//   - BlendMode::Clip:   source-in. What is below survives only where the layer drew, painted with
//                        the layer's colours, so it is normally used inside a Normal layer that holds
//                        the picture to recolour (otherwise it recolours everything below in its clip).
// Layers left open at the end of a fragment are closed there; surplus pops are ignored.
//
// Recolouring a picture to colour C (an SVG icon drawn in black, say) is `Scene::append_recolored`:
//   push_layer(Normal, clip = box); append(picture); push_layer(Clip, clip = box); fill(box, C); pop; pop
// A Clip layer holding exactly one fill is drawn without a group of its own (a source-in fill inside the
// outer group), so the whole recolouring costs one box-sized group.
//
// Caches. Glyph outlines are kept per (font id, variation coordinates, glyph id); decoded image surfaces
// per RgbaImage object for as long as that object lives (at most 64 font instances are kept: every distinct
// set of variation coordinates is one). A Renderer belongs to one thread.

#include <cstdint>
#include <memory>

#include "render/frame.h"
#include "render/scene.h"

namespace platform::render {

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(Renderer&&) noexcept;
    Renderer& operator=(Renderer&&) noexcept;

    // Rasterises `scene` into `frame` (resized to width × height, its storage reused) over `base`.
    // Returns false when cairo fails (out of memory); the frame's content is then undefined.
    bool render(const Scene& scene, std::uint32_t width, std::uint32_t height, Color base, Frame& frame);

    Frame render(const Scene& scene, std::uint32_t width, std::uint32_t height, Color base);

    // The same pixels as `render`, drawing only what changed: when `frame` still holds what the last call of
    // this function drew into it (same object, size and base, pixels untouched since), the scene's top-level
    // commands are compared with that call's, and only the pixels that the differing ones reach (before or
    // after) are drawn again, in separate rectangles; the rest are kept. Anything else draws the whole frame,
    // as does a call of `render` or `clear_caches` in between.
    //
    // The scene is kept for the next comparison: on return `scene` is empty (holding the storage of an earlier
    // scene, for reuse).
    //
    // Exactness. A command's reach is its device bounding box with a pixel to spare. A rectangle drawn again
    // wholly holds every command it touches, but boxes on whole pixels: a clip through any other shape could
    // change how cairo rounds its coverage, and a layer's group is as large as the clip it starts under. A
    // top-level layer that is the same as in the last scene and lands on the same clip extents composites its
    // last group instead of drawing its content again. A layer without a clip of its own reaches everything.
    bool render_changes(Scene& scene, std::uint32_t width, std::uint32_t height, Color base, Frame& frame);

    // Drops every cached outline, glyph and shape mask, and image surface.
    void clear_caches();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::render
