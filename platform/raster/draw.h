// The front of a draw: what a draw's state makes of its triangles, for the
// frame to rasterise later (frame_record.cpp, frame_pipeline.cpp).
#pragma once

#include <cstddef>
#include <vector>

#include "clip.h"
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

// The draw's setup; `drawable` is false when it can write no pixel.
DrawState MakeDrawState(const Target& target, const PipelineState& state);

// A triangle ready to rasterise, with the shader and the context it reads.
struct Piece {
    // Filled in where it is made: nothing but the planes' own defaults is
    // set first.
    Piece() {}
    RasterTriangle tri;
    uint32_t context;  // in PieceList::contexts
    BlockShader shader;
    PixelShader pixels;  // for a piece that turns out small in its tile
    PixelPairShader pairs;  // for two such pieces together, or null
};

// Pieces in their order, and their contexts: one for each run of pieces
// that share it (the triangles of a draw, as a rule).
struct PieceList {
    std::vector<Piece> pieces;
    std::vector<ShadeContext> contexts;

    void Clear() {
        pieces.clear();
        contexts.clear();
    }
};

// Rasterises the pieces order[0 .. count - 1] of `set` inside `clip`, in
// their order. Two in a row of one context whose pixels the set-up found,
// none shared, are shaded together when their pair shader can.
void RasterisePieces(const PieceList& set, const uint32_t* order, size_t count, const Rect& clip);

// Clips, projects, culls and sets up `count` vertices' triangles (count a
// multiple of 3) and appends the pieces to `out`, in their order. With
// `clipFromModel`, the positions are taken to clip space first
// (Renderer::DrawReserved).
void MakePieces(const DrawState& draw, const ClipVertex* vertices, size_t count,
                    const float (*clipFromModel)[4], PieceList& out);

}  // namespace raster
