// The front of a draw: what a draw's state makes of its triangles, for the
// frame to rasterise later (frame_record.cpp, frame_pipeline.cpp).
#pragma once

#include <cstddef>
#include <vector>

#include "clip.h"
#include "coverage.h"
#include "raster.h"
#include "setup.h"
#include "shade.h"

namespace raster {

// One stage-0 operand as byte masks: the operand is
// (texture & tex) | (diffuse & diff) | white.
struct Operand {
    uint32_t tex = 0, diff = 0, white = 0;
};

// The guard band and the near and far planes, for this viewport.
struct ClipVolume {
    ClipPlane planes[kMaxClipPlanes];
    // The viewport's own planes: a triangle wholly outside one is invisible.
    ClipPlane view[kMaxClipPlanes];
};

// Everything about a draw that does not depend on its triangles.
struct DrawState {
    ShadeContext ctx{};
    ShaderKey key{};
    Operand first, second;
    Rect scissor{};
    Viewport viewport{};
    ClipVolume volume{};
    Cull cull = Cull::None;
    bool texelOpaque = false;  // every texel sampled has alpha 255
    bool drawable = false;
};

// The draw's state; `drawable` is false when it can write no pixel.
DrawState MakeDrawState(const Target& target, const PipelineState& state);

// Clips, projects, culls and sets up `count` vertices' triangles (count a
// multiple of 3) and appends the pieces to `out`, in their order. With
// `clipFromModel`, the positions are taken to clip space first
// (Renderer::DrawReserved).
void MakePieces(const DrawState& draw, const ClipVertex* vertices, size_t count,
                    const float (*clipFromModel)[4], PieceList& out);

}  // namespace raster
