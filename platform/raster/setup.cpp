// Triangle set-up: edge functions in fixed point and attribute planes.
#include <algorithm>
#include <cstddef>
#include <utility>

#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
#include <emmintrin.h>
#endif

#include "setup.h"

namespace raster {
namespace {

// The edge from a to b of a clockwise triangle. Pixels exactly on it belong
// to the triangle when it is a top edge (horizontal, interior below) or a
// left edge (interior to its right); the bias of -1 on the others excludes them.
Edge MakeEdge(const ScreenVertex& a, const ScreenVertex& b, int originX, int originY) {
    const int64_t dx = int64_t(b.x) - a.x;
    const int64_t dy = int64_t(b.y) - a.y;
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    const int64_t px = int64_t(originX) * kSubPixels - a.x;
    const int64_t py = int64_t(originY) * kSubPixels - a.y;
    Edge edge;
    edge.atOrigin = dx * py - dy * px - (topLeft ? 0 : 1);
    edge.stepX = int32_t(-dy * kSubPixels);
    edge.stepY = int32_t(dx * kSubPixels);
    return edge;
}

// Vertices this close together (in sub-pixels, each way) keep every edge
// value of their bounds' block in 32 bits: an edge's steps are at most
// 2^12 and its distances from the block's pixels below 24 * 2^8.
constexpr int32_t kNarrowSpan = 16 * kSubPixels;

// The pixels of the width x height rectangle (at most 8 x 8) from the
// edges' origin that no edge's value is negative at, bit row * 8 + column,
// for edges whose values over the block there fit 32 bits.
uint64_t NarrowCoverage(const Edge (&edges)[3], int width, int height) {
    uint64_t covered = 0;
    const uint32_t columns = (1u << width) - 1u;
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    __m128i first[3], second[3], down[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t stepX = edges[k].stepX;
        first[k] = _mm_add_epi32(_mm_set1_epi32(int32_t(edges[k].atOrigin)),
                                 _mm_setr_epi32(0, stepX, stepX * 2, stepX * 3));
        down[k] = _mm_set1_epi32(edges[k].stepY);
    }
    if (width <= 4) {
        // The usual few columns: one register a row for each edge.
        for (int j = 0; j < height; ++j) {
            const __m128i a = _mm_or_si128(_mm_or_si128(first[0], first[1]), first[2]);
            const uint32_t negative = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(a)));
            covered |= uint64_t(~negative & columns) << (j * kBlockSize);
            for (int k = 0; k < 3; ++k) {
                first[k] = _mm_add_epi32(first[k], down[k]);
            }
        }
        return covered;
    }
    for (int k = 0; k < 3; ++k) {
        second[k] = _mm_add_epi32(first[k], _mm_set1_epi32(edges[k].stepX * 4));
    }
    for (int j = 0; j < height; ++j) {
        // The sign bits of the three values or'd: clear where none is negative.
        const __m128i a = _mm_or_si128(_mm_or_si128(first[0], first[1]), first[2]);
        const __m128i b = _mm_or_si128(_mm_or_si128(second[0], second[1]), second[2]);
        const uint32_t negative = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(a))) |
                                  uint32_t(_mm_movemask_ps(_mm_castsi128_ps(b))) << 4;
        covered |= uint64_t(~negative & columns) << (j * kBlockSize);
        for (int k = 0; k < 3; ++k) {
            first[k] = _mm_add_epi32(first[k], down[k]);
            second[k] = _mm_add_epi32(second[k], down[k]);
        }
    }
#else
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
#endif
    return covered;
}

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

}  // namespace

bool SetUpTriangleOfArea(const ScreenVertex& a, const ScreenVertex& b0, const ScreenVertex& c0, int64_t area,
                         bool diffuseVaries, uint32_t diffuse, const Rect& scissor, TriangleSetup& tri) {
    if (area == 0) {
        return false;
    }
    const ScreenVertex& b = area > 0 ? b0 : c0;
    const ScreenVertex& c = area > 0 ? c0 : b0;

    // Pixel centres x with x * kSubPixels >= min and <= max.
    const int32_t minX = std::min(a.x, std::min(b.x, c.x)), maxX = std::max(a.x, std::max(b.x, c.x));
    const int32_t minY = std::min(a.y, std::min(b.y, c.y)), maxY = std::max(a.y, std::max(b.y, c.y));
    Rect bounds;
    bounds.left = std::max((minX + kSubPixels - 1) >> kSubPixelBits, scissor.left);
    bounds.top = std::max((minY + kSubPixels - 1) >> kSubPixelBits, scissor.top);
    bounds.right = std::min((maxX >> kSubPixelBits) + 1, scissor.right);
    bounds.bottom = std::min((maxY >> kSubPixelBits) + 1, scissor.bottom);
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) {
        return false;
    }
    tri.bounds = bounds;
    tri.originX = bounds.left;
    tri.originY = bounds.top;
    tri.edges[0] = MakeEdge(b, c, tri.originX, tri.originY);
    tri.edges[1] = MakeEdge(c, a, tri.originX, tri.originY);
    tri.edges[2] = MakeEdge(a, b, tri.originX, tri.originY);
    // A small triangle's pixels are found here: one that covers no pixel
    // centre (a sliver between them) needs no planes and no drawing.
    tri.covered = 0;
    if (bounds.right - bounds.left <= kBlockSize && bounds.bottom - bounds.top <= kBlockSize &&
        maxX - minX <= kNarrowSpan && maxY - minY <= kNarrowSpan) {
        tri.covered = NarrowCoverage(tri.edges, bounds.right - bounds.left, bounds.bottom - bounds.top);
        if (tri.covered == 0) {
            return false;
        }
    }

    PlaneBuilder pb;
    const double s = 1.0 / kSubPixels;
    pb.x0 = a.x * s;
    pb.y0 = a.y * s;
    pb.e1x = b.x * s - pb.x0;
    pb.e1y = b.y * s - pb.y0;
    pb.e2x = c.x * s - pb.x0;
    pb.e2y = c.y * s - pb.y0;
    pb.invArea = 1.0 / (pb.e1x * pb.e2y - pb.e2x * pb.e1y);
    pb.ox = tri.originX;
    pb.oy = tri.originY;
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    // Two planes at a time, each lane with Make's operations in its order.
    const __m128d e1x = _mm_set1_pd(pb.e1x), e1y = _mm_set1_pd(pb.e1y);
    const __m128d e2x = _mm_set1_pd(pb.e2x), e2y = _mm_set1_pd(pb.e2y);
    const __m128d invArea = _mm_set1_pd(pb.invArea);
    const __m128d toX = _mm_set1_pd(pb.ox - pb.x0), toY = _mm_set1_pd(pb.oy - pb.y0);
    // `planes` points at two planes one after the other in `tri`.
    auto pair = [&](float a0, float b0, float a1, float b1, float a2, float b2, Plane* planes) {
        const __m128d at0 = _mm_setr_pd(a0, b0);
        const __m128d d1 = _mm_sub_pd(_mm_setr_pd(a1, b1), at0);
        const __m128d d2 = _mm_sub_pd(_mm_setr_pd(a2, b2), at0);
        const __m128d dx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d1, e2y), _mm_mul_pd(d2, e1y)), invArea);
        const __m128d dy = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d2, e1x), _mm_mul_pd(d1, e2x)), invArea);
        const __m128d base = _mm_add_pd(_mm_add_pd(at0, _mm_mul_pd(dx, toX)), _mm_mul_pd(dy, toY));
        // Rounded to float, (base, dx, dy) of the first and then of the second, stored in place.
        const __m128 bases = _mm_cvtpd_ps(base), steps = _mm_cvtpd_ps(dx), rises = _mm_cvtpd_ps(dy);
        const __m128 baseStep = _mm_unpacklo_ps(bases, steps);  // b0 x0 b1 x1
        const __m128 riseBase = _mm_unpacklo_ps(rises, bases);  // y0 b0 y1 b1
        _mm_storeu_ps(&planes[0].base, _mm_shuffle_ps(baseStep, riseBase, _MM_SHUFFLE(3, 0, 1, 0)));
        _mm_storeh_pi(reinterpret_cast<__m64*>(&planes[1].dx), _mm_unpacklo_ps(steps, rises));
    };
    static_assert(sizeof(Plane) == 3 * sizeof(float) && offsetof(Plane, dx) == sizeof(float) &&
                      offsetof(Plane, dy) == 2 * sizeof(float),
                  "a plane is its three floats");
    static_assert(offsetof(TriangleSetup, q) == offsetof(TriangleSetup, depth) + sizeof(Plane) &&
                      offsetof(TriangleSetup, v) == offsetof(TriangleSetup, u) + sizeof(Plane),
                  "planes set up together follow each other");
    pair(a.depth, a.q, b.depth, b.q, c.depth, c.q, &tri.depth);
    pair(a.uq, a.vq, b.uq, b.vq, c.uq, c.vq, &tri.u);
    tri.diffuse = diffuse;
    if (diffuseVaries) {
        pair(a.colourQ[0], a.colourQ[1], b.colourQ[0], b.colourQ[1], c.colourQ[0], c.colourQ[1], &tri.colour[0]);
        pair(a.colourQ[2], a.colourQ[3], b.colourQ[2], b.colourQ[3], c.colourQ[2], c.colourQ[3], &tri.colour[2]);
    }
#else
    tri.depth = pb.Make(a.depth, b.depth, c.depth);
    tri.q = pb.Make(a.q, b.q, c.q);
    tri.u = pb.Make(a.uq, b.uq, c.uq);
    tri.v = pb.Make(a.vq, b.vq, c.vq);
    tri.diffuse = diffuse;
    if (diffuseVaries) {
        for (int i = 0; i < 4; ++i) {
            tri.colour[i] = pb.Make(a.colourQ[i], b.colourQ[i], c.colourQ[i]);
        }
    }
#endif
    return true;
}

}  // namespace raster
