// The coverage of one 8 x 8 block by the edges that cross it, in the forms
// the block traversal (coverage.cpp) chooses from by instruction set: all
// give the same bits.
#pragma once

#include <cstdint>

#include "shade.h"
#include "setup.h"

namespace raster {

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
