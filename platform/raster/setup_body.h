// The triangle set-up: the bounds, the edge functions in fixed point, a
// small triangle's pixels and the attribute planes, over one instruction
// set's kernels (setup_kernels_*.h). Compiled into setup.cpp for the
// baseline and into setup_avx2.cpp with AVX2; every kernel does the
// portable one's operations in its order, so each gives the same bits.
#pragma once

#include <algorithm>
#include <cstdint>

#include "setup.h"
#include "setup_kernels_portable.h"

// Internal linkage keeps each instruction set's copy apart.
namespace raster {
namespace {

// Vertices this close together (in sub-pixels, each way) keep every edge
// value of their bounds' block in 32 bits: an edge's steps are at most
// 2^12 and its distances from the block's pixels below 24 * 2^8.
constexpr int32_t kNarrowSpan = 16 * kSubPixels;

// SetUpTriangleOfArea over the kernels K.
template <class K>
RASTER_SETUP_INLINE bool SetUpTriangleWith(const ScreenVertex& a, const ScreenVertex& b0, const ScreenVertex& c0,
                                           int64_t area, bool diffuseVaries, uint32_t diffuse, const Rect& scissor,
                                           RasterTriangle& tri) {
    if (area == 0) {
        return false;
    }
    const ScreenVertex& b = area > 0 ? b0 : c0;
    const ScreenVertex& c = area > 0 ? c0 : b0;
    // The planes' 1 / (e1x e2y - e2x e1y) in pixels, begun first so that the
    // division runs beside the bounds and the edges: with the vertices in
    // the guard band every term of that determinant is exact in double, so
    // it is the area in sub-pixels times 2^-16 exactly, and 2^16 / area is
    // the same double.
    const double invArea = double(kSubPixels * kSubPixels) / double(area > 0 ? area : -area);

    // Pixel centres x with x * kSubPixels >= min and <= max.
    const typename K::Corners corners(a, b, c);
    const CornerExtent extent = K::Extent(corners);
    Rect bounds;
    bounds.left = std::max((extent.minX + kSubPixels - 1) >> kSubPixelBits, scissor.left);
    bounds.top = std::max((extent.minY + kSubPixels - 1) >> kSubPixelBits, scissor.top);
    bounds.right = std::min((extent.maxX >> kSubPixelBits) + 1, scissor.right);
    bounds.bottom = std::min((extent.maxY >> kSubPixelBits) + 1, scissor.bottom);
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) {
        return false;
    }
    tri.bounds = bounds;
    tri.originX = bounds.left;
    tri.originY = bounds.top;
    K::Edges(corners, tri.originX, tri.originY, tri.edges);
    // A small triangle's pixels are found here: one that covers no pixel
    // centre (a sliver between them) needs no planes and no drawing.
    tri.covered = 0;
    if (bounds.right - bounds.left <= kBlockSize && bounds.bottom - bounds.top <= kBlockSize &&
        extent.maxX - extent.minX <= kNarrowSpan && extent.maxY - extent.minY <= kNarrowSpan) {
        tri.covered = K::NarrowCoverage(tri.edges, bounds.right - bounds.left, bounds.bottom - bounds.top);
        if (tri.covered == 0) {
            return false;
        }
    }
    K::Planes(a, b, c, invArea, diffuseVaries, tri);
    tri.diffuse = diffuse;
    return true;
}

// Both set-ups inline, one after the other, the second's independent of
// the first's.
template <class K>
RASTER_SETUP_INLINE unsigned SetUpTwoTrianglesWith(const TriangleToSetUp& first, const TriangleToSetUp& second,
                                                   const Rect& scissor) {
    const bool kept = SetUpTriangleWith<K>(*first.a, *first.b, *first.c, first.area, first.diffuseVaries,
                                           first.diffuse, scissor, *first.tri);
    const bool keptToo = SetUpTriangleWith<K>(*second.a, *second.b, *second.c, second.area, second.diffuseVaries,
                                              second.diffuse, scissor, *second.tri);
    return unsigned(kept) | unsigned(keptToo) << 1;
}

}  // namespace
}  // namespace raster
