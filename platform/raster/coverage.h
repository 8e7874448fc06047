// The rasteriser: pieces of triangles, visited a block at a time (or pixel
// by pixel when small) and handed to their shaders; and the coverage of one
// 8 x 8 block by the edges that cross it, in the forms the block traversal
// (coverage.cpp) chooses from by instruction set: all give the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shade.h"
#include "setup.h"

namespace raster {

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

// Visits the blocks of `tri` inside `clip` and shades the covered pixels.
// A triangle whose pixels inside the clip span at most a block each way
// goes to `pixels` when it is given (the same pixels, to the bit), else to
// `shade` as any other.
void RasteriseTriangle(const RasterTriangle& tri, const Rect& clip, const ShadeContext& ctx,
                       BlockShader shade, PixelShader pixels = nullptr);

// An edge's value at a block's top-left pixel and its steps, for a block
// it crosses: there every value in the block fits in 32 bits.
struct CrossingEdge {
    int32_t value, stepX, stepY;
};

// Bit (row * 8 + column) set for the pixels of the block inside all `count`
// edges (1 to 3) that cross it. A pixel is inside when no edge's value is
// negative: the OR of the values has its sign bit clear. SSE2 where the
// build has it, else portable.
uint64_t CrossingMask(const CrossingEdge* edges, int count);

// The same 8 pixels a compare, in AVX2: x86-64 builds only, called only
// where the CPU has AVX2.
uint64_t CrossingMaskAvx2(const CrossingEdge* edges, int count);

// The block traversal of a triangle larger than a block (RasteriseTriangle)
// inside left..bottom, in AVX2: the same blocks with the same masks.
void RasteriseBlocksAvx2(const RasterTriangle& tri, int left, int top, int right, int bottom, const ShadeContext& ctx,
                         BlockShader shade);

}  // namespace raster
