// The triangle set-up's kernels in plain C++: the corners' bounds, the edge
// functions, a small triangle's pixels and the attribute planes. The SSE2
// and AVX2 kernels replace some of these with lane forms that give the same
// bits; setup_body.h runs whichever set it is given.
#pragma once

#include <algorithm>
#include <cstdint>

#include "setup.h"

// Every kernel inline in the set-up that calls it, as one function.
#define RASTER_SETUP_INLINE inline __attribute__((always_inline))

namespace raster {
// Compiled into each instruction set's set-up: internal linkage keeps the copies apart.
namespace {

// The least and greatest sub-pixel x and y of a triangle's corners.
struct CornerExtent {
    int32_t minX, minY, maxX, maxY;
};

struct PortableSetUpKernels {
    // The corners as the kernels read them.
    struct Corners {
        Corners(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) : a(a), b(b), c(c) {}
        const ScreenVertex &a, &b, &c;
    };

    static RASTER_SETUP_INLINE CornerExtent Extent(const Corners& t) {
        return {std::min(t.a.x, std::min(t.b.x, t.c.x)), std::min(t.a.y, std::min(t.b.y, t.c.y)),
                std::max(t.a.x, std::max(t.b.x, t.c.x)), std::max(t.a.y, std::max(t.b.y, t.c.y))};
    }

    // The edge from a to b of a clockwise triangle. Pixels exactly on it
    // belong to the triangle when it is a top edge (horizontal, interior
    // below) or a left edge (interior to its right); the bias of -1 on the
    // others excludes them.
    static RASTER_SETUP_INLINE Edge MakeEdge(const ScreenVertex& a, const ScreenVertex& b, int originX, int originY) {
        const int64_t dx = int64_t(b.x) - a.x;
        const int64_t dy = int64_t(b.y) - a.y;
        // Or'd and and'ed, not short-circuited: which edges are top or left
        // follows the mesh, not a pattern a branch would learn.
        const int64_t topLeft = int64_t(dy < 0) | (int64_t(dy == 0) & int64_t(dx > 0));
        const int64_t px = int64_t(originX) * kSubPixels - a.x;
        const int64_t py = int64_t(originY) * kSubPixels - a.y;
        Edge edge;
        edge.atOrigin = dx * py - dy * px - (topLeft ^ 1);
        edge.stepX = int32_t(-dy * kSubPixels);
        edge.stepY = int32_t(dx * kSubPixels);
        return edge;
    }

    // The edges (b, c), (c, a) and (a, b), from the origin pixel.
    static RASTER_SETUP_INLINE void Edges(const Corners& t, int originX, int originY, Edge (&edges)[3]) {
        edges[0] = MakeEdge(t.b, t.c, originX, originY);
        edges[1] = MakeEdge(t.c, t.a, originX, originY);
        edges[2] = MakeEdge(t.a, t.b, originX, originY);
    }

    // The pixels of the width x height rectangle (at most 8 x 8) from the
    // edges' origin that no edge's value is negative at, bit row * 8 +
    // column, for edges whose values over the block there fit 32 bits.
    static RASTER_SETUP_INLINE uint64_t NarrowCoverage(const Edge (&edges)[3], int width, int height) {
        uint64_t covered = 0;
        const uint32_t columns = (1u << width) - 1u;
        for (int j = 0; j < height; ++j) {
            uint32_t row = 0;
            for (int i = 0; i < width; ++i) {
                int32_t value = 0;
                for (const Edge& e : edges) {
                    value |= int32_t(e.atOrigin) + e.stepY * j + e.stepX * i;
                }
                row |= uint32_t(value >= 0) << i;
            }
            covered |= uint64_t(row & columns) << (j * kBlockSize);
        }
        return covered;
    }

    // An attribute's plane from its values at the corners, in double.
    struct PlaneBuilder {
        double x0, y0, e1x, e1y, e2x, e2y, invArea, ox, oy;

        Plane Make(float a0, float a1, float a2) const {
            const double d1 = double(a1) - a0;
            const double d2 = double(a2) - a0;
            const double dx = (d1 * e2y - d2 * e1y) * invArea;
            const double dy = (d2 * e1x - d1 * e2x) * invArea;
            Plane plane;
            plane.base = float(a0 + dx * (ox - x0) + dy * (oy - y0));
            plane.dx = float(dx);
            plane.dy = float(dy);
            return plane;
        }
    };

    // The planes of depth, q, u and v, and of the colours when the diffuse
    // varies, from the origin pixel; `invArea` is 2^16 over the area in
    // sub-pixels, the planes' 1 / (e1x e2y - e2x e1y) in pixels.
    static RASTER_SETUP_INLINE void Planes(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, double invArea,
                       bool diffuseVaries, RasterTriangle& tri) {
        PlaneBuilder pb;
        const double s = 1.0 / kSubPixels;
        pb.x0 = a.x * s;
        pb.y0 = a.y * s;
        pb.e1x = b.x * s - pb.x0;
        pb.e1y = b.y * s - pb.y0;
        pb.e2x = c.x * s - pb.x0;
        pb.e2y = c.y * s - pb.y0;
        pb.invArea = invArea;
        pb.ox = tri.originX;
        pb.oy = tri.originY;
        tri.depth = pb.Make(a.depth, b.depth, c.depth);
        tri.q = pb.Make(a.q, b.q, c.q);
        tri.u = pb.Make(a.uq, b.uq, c.uq);
        tri.v = pb.Make(a.vq, b.vq, c.vq);
        if (diffuseVaries) {
            for (int i = 0; i < 4; ++i) {
                tri.colour[i] = pb.Make(a.colourQ[i], b.colourQ[i], c.colourQ[i]);
            }
        }
    }
};

}  // namespace
}  // namespace raster
