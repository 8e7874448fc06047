// The triangle set-up's body: edge functions in fixed point and attribute
// planes. Compiled into setup.cpp for the baseline and into setup_avx2.cpp
// with AVX2, whose planes are worked out four at a time; every lane does the
// double formula's operations in its order, so both give the same bits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
#include <immintrin.h>
#endif

#include "coverage_rows.h"
#include "setup.h"

#define RASTER_SETUP_INLINE inline __attribute__((always_inline))

// Internal linkage keeps each instruction set's copy apart.
namespace raster {
namespace {

#if !defined(__AVX2__) || defined(RASTER_PORTABLE)
// The edge from a to b of a clockwise triangle. Pixels exactly on it belong
// to the triangle when it is a top edge (horizontal, interior below) or a
// left edge (interior to its right); the bias of -1 on the others excludes them.
Edge MakeEdge(const ScreenVertex& a, const ScreenVertex& b, int originX, int originY) {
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
#endif

// Vertices this close together (in sub-pixels, each way) keep every edge
// value of their bounds' block in 32 bits: an edge's steps are at most
// 2^12 and its distances from the block's pixels below 24 * 2^8.
constexpr int32_t kNarrowSpan = 16 * kSubPixels;

// The pixels of the width x height rectangle (at most 8 x 8) from the
// edges' origin that no edge's value is negative at, bit row * 8 + column,
// for edges whose values over the block there fit 32 bits.
RASTER_SETUP_INLINE uint64_t NarrowCoverage(const Edge (&edges)[3], int width, int height) {
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    __m128i first[3], second[3], down[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t stepX = edges[k].stepX;
        first[k] = _mm_add_epi32(_mm_set1_epi32(int32_t(edges[k].atOrigin)),
                                 _mm_setr_epi32(0, stepX, stepX * 2, stepX * 3));
        second[k] = _mm_add_epi32(first[k], _mm_set1_epi32(int32_t(uint32_t(stepX) * 4u)));
        down[k] = _mm_set1_epi32(edges[k].stepY);
    }
    // The usual few columns take one register a row for each edge.
    const uint64_t negative = width <= 4 ? NegativeRows<false>(first, second, down, height)
                                         : NegativeRows<true>(first, second, down, height);
    return ~negative & RowsMask(width, height);
#else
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
#endif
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

// SetUpTriangleOfArea in this translation unit's instruction set.
RASTER_SETUP_INLINE bool SetUpTriangleHere(const ScreenVertex& a, const ScreenVertex& b0, const ScreenVertex& c0,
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
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    static_assert(offsetof(ScreenVertex, y) == offsetof(ScreenVertex, x) + sizeof(int32_t), "x and y in a row");
    // x and y in two lanes, the least and the greatest by masks: the order
    // of a triangle's corners is no pattern for a branch.
    const __m128i pa = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&a.x));
    const __m128i pb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&b.x));
    const __m128i pc = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&c.x));
    auto least = [](__m128i p, __m128i q) {
#if defined(__SSE4_1__)
        return _mm_min_epi32(p, q);
#else
        const __m128i greater = _mm_cmpgt_epi32(p, q);
        return _mm_or_si128(_mm_and_si128(greater, q), _mm_andnot_si128(greater, p));
#endif
    };
    auto greatest = [](__m128i p, __m128i q) {
#if defined(__SSE4_1__)
        return _mm_max_epi32(p, q);
#else
        const __m128i greater = _mm_cmpgt_epi32(p, q);
        return _mm_or_si128(_mm_and_si128(greater, p), _mm_andnot_si128(greater, q));
#endif
    };
    const __m128i low = least(pa, least(pb, pc)), high = greatest(pa, greatest(pb, pc));
    const int32_t minX = _mm_cvtsi128_si32(low), minY = _mm_cvtsi128_si32(_mm_shuffle_epi32(low, 1));
    const int32_t maxX = _mm_cvtsi128_si32(high), maxY = _mm_cvtsi128_si32(_mm_shuffle_epi32(high, 1));
#else
    const int32_t minX = std::min(a.x, std::min(b.x, c.x)), maxX = std::max(a.x, std::max(b.x, c.x));
    const int32_t minY = std::min(a.y, std::min(b.y, c.y)), maxY = std::max(a.y, std::max(b.y, c.y));
#endif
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
#if defined(__AVX2__) && !defined(RASTER_PORTABLE)
    // MakeEdge of (b, c), (c, a) and (a, b) in lanes 0 to 2: the corners'
    // differences in 32 bits (the guard band keeps them there), the two
    // products of each edge's value at the origin exact in 64.
    static_assert(sizeof(Edge) == 16 && offsetof(Edge, stepX) == 8 && offsetof(Edge, stepY) == 12,
                  "an edge is its value and its two steps");
    {
        const __m128i ab = _mm_unpacklo_epi32(pa, pb);                                              // a.x b.x a.y b.y
        const __m128i xs = _mm_unpacklo_epi64(ab, pc);                                              // a.x b.x c.x -
        const __m128i ys = _mm_unpackhi_epi64(ab, _mm_shuffle_epi32(pc, _MM_SHUFFLE(1, 1, 1, 1)));  // a.y b.y c.y -
        // From b, c and a to c, a and b.
        const __m128i fromX = _mm_shuffle_epi32(xs, _MM_SHUFFLE(0, 0, 2, 1));
        const __m128i fromY = _mm_shuffle_epi32(ys, _MM_SHUFFLE(0, 0, 2, 1));
        const __m128i dx = _mm_sub_epi32(_mm_shuffle_epi32(xs, _MM_SHUFFLE(1, 1, 0, 2)), fromX);
        const __m128i dy = _mm_sub_epi32(_mm_shuffle_epi32(ys, _MM_SHUFFLE(1, 1, 0, 2)), fromY);
        const __m128i px = _mm_sub_epi32(_mm_set1_epi32(tri.originX * kSubPixels), fromX);
        const __m128i py = _mm_sub_epi32(_mm_set1_epi32(tri.originY * kSubPixels), fromY);
        const __m128i zero = _mm_setzero_si128();
        const __m128i topLeft = _mm_or_si128(_mm_cmpgt_epi32(zero, dy),
                                             _mm_and_si128(_mm_cmpeq_epi32(dy, zero), _mm_cmpgt_epi32(dx, zero)));
        // -1 on the edges that are neither top nor left.
        const __m128i bias = _mm_andnot_si128(topLeft, _mm_set1_epi32(-1));
        const __m256i atOrigin = _mm256_add_epi64(
            _mm256_sub_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(dx), _mm256_cvtepi32_epi64(py)),
                             _mm256_mul_epi32(_mm256_cvtepi32_epi64(dy), _mm256_cvtepi32_epi64(px))),
            _mm256_cvtepi32_epi64(bias));
        const __m128i stepX = _mm_sub_epi32(zero, _mm_slli_epi32(dy, kSubPixelBits));
        const __m128i stepY = _mm_slli_epi32(dx, kSubPixelBits);
        const __m128i steps = _mm_unpacklo_epi32(stepX, stepY), stepsHigh = _mm_unpackhi_epi32(stepX, stepY);
        const __m128i values = _mm256_castsi256_si128(atOrigin), valuesHigh = _mm256_extracti128_si256(atOrigin, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&tri.edges[0]), _mm_unpacklo_epi64(values, steps));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&tri.edges[1]), _mm_unpackhi_epi64(values, steps));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&tri.edges[2]), _mm_unpacklo_epi64(valuesHigh, stepsHigh));
    }
#else
    tri.edges[0] = MakeEdge(b, c, tri.originX, tri.originY);
    tri.edges[1] = MakeEdge(c, a, tri.originX, tri.originY);
    tri.edges[2] = MakeEdge(a, b, tri.originX, tri.originY);
#endif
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

    static_assert(sizeof(Plane) == 3 * sizeof(float) && offsetof(Plane, dx) == sizeof(float) &&
                      offsetof(Plane, dy) == 2 * sizeof(float),
                  "a plane is its three floats");
#if defined(__AVX2__) && !defined(RASTER_PORTABLE)
    // Four planes at a time, each lane with Make's operations in its order:
    // depth, q, u and v, then the four colours, from the vertices' four
    // values in a row. The distances in pixels as below.
    static_assert(offsetof(ScreenVertex, q) == offsetof(ScreenVertex, depth) + sizeof(float) &&
                      offsetof(ScreenVertex, uq) == offsetof(ScreenVertex, depth) + 2 * sizeof(float) &&
                      offsetof(ScreenVertex, vq) == offsetof(ScreenVertex, depth) + 3 * sizeof(float),
                  "depth, q, u and v in a row");
    static_assert(offsetof(RasterTriangle, q) == offsetof(RasterTriangle, depth) + sizeof(Plane) &&
                      offsetof(RasterTriangle, u) == offsetof(RasterTriangle, depth) + 2 * sizeof(Plane) &&
                      offsetof(RasterTriangle, v) == offsetof(RasterTriangle, depth) + 3 * sizeof(Plane),
                  "the planes of depth, q, u and v follow each other");
    const double s = 1.0 / kSubPixels;
    const __m256d e1x = _mm256_set1_pd(double(b.x - a.x) * s), e1y = _mm256_set1_pd(double(b.y - a.y) * s);
    const __m256d e2x = _mm256_set1_pd(double(c.x - a.x) * s), e2y = _mm256_set1_pd(double(c.y - a.y) * s);
    const __m256d invAreas = _mm256_set1_pd(invArea);
    const __m256d toX = _mm256_set1_pd(double(tri.originX * kSubPixels - a.x) * s);
    const __m256d toY = _mm256_set1_pd(double(tri.originY * kSubPixels - a.y) * s);
    // `values` is the offset of four floats in a vertex, `planes` four planes one after the other in `tri`.
    auto four = [&](size_t values, Plane* planes) {
        auto at = [values](const ScreenVertex& v) {
            return _mm256_cvtps_pd(_mm_loadu_ps(reinterpret_cast<const float*>(reinterpret_cast<const char*>(&v) + values)));
        };
        const __m256d at0 = at(a);
        const __m256d d1 = _mm256_sub_pd(at(b), at0);
        const __m256d d2 = _mm256_sub_pd(at(c), at0);
        const __m256d dx = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d1, e2y), _mm256_mul_pd(d2, e1y)), invAreas);
        const __m256d dy = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d2, e1x), _mm256_mul_pd(d1, e2x)), invAreas);
        const __m256d base = _mm256_add_pd(_mm256_add_pd(at0, _mm256_mul_pd(dx, toX)), _mm256_mul_pd(dy, toY));
        // Rounded to float, (base, dx, dy) of each plane in turn: twelve floats in three stores.
        const __m128 bases = _mm256_cvtpd_ps(base), steps = _mm256_cvtpd_ps(dx), rises = _mm256_cvtpd_ps(dy);
        const __m128 baseStep = _mm_unpacklo_ps(bases, steps);       // b0 x0 b1 x1
        const __m128 baseStepHigh = _mm_unpackhi_ps(bases, steps);   // b2 x2 b3 x3
        const __m128 riseBase = _mm_unpacklo_ps(rises, bases);       // y0 b0 y1 b1
        const __m128 riseBaseHigh = _mm_unpackhi_ps(rises, bases);   // y2 b2 y3 b3
        const __m128 stepRise = _mm_unpacklo_ps(steps, rises);       // x0 y0 x1 y1
        const __m128 stepRiseHigh = _mm_unpackhi_ps(steps, rises);   // x2 y2 x3 y3
        float* out = &planes[0].base;
        _mm_storeu_ps(out, _mm_shuffle_ps(baseStep, riseBase, _MM_SHUFFLE(3, 0, 1, 0)));               // b0 x0 y0 b1
        _mm_storeu_ps(out + 4, _mm_shuffle_ps(stepRise, baseStepHigh, _MM_SHUFFLE(1, 0, 3, 2)));      // x1 y1 b2 x2
        _mm_storeu_ps(out + 8, _mm_shuffle_ps(riseBaseHigh, stepRiseHigh, _MM_SHUFFLE(3, 2, 3, 0)));  // y2 b3 x3 y3
    };
    static_assert(offsetof(RasterTriangle, colour) + 4 * sizeof(Plane) <= sizeof(RasterTriangle) &&
                      sizeof(ScreenVertex::colourQ) == 4 * sizeof(float),
                  "four colours");
    four(offsetof(ScreenVertex, depth), &tri.depth);
    tri.diffuse = diffuse;
    if (diffuseVaries) {
        four(offsetof(ScreenVertex, colourQ), tri.colour);
    }
#elif defined(__SSE2__) && !defined(RASTER_PORTABLE)
    // Two planes at a time, each lane with Make's operations in its order.
    // The vertices' distances in pixels, each the difference of two exact
    // doubles, are made from the integer differences, which is the same value.
    const double s = 1.0 / kSubPixels;
    const __m128d e1x = _mm_set1_pd(double(b.x - a.x) * s), e1y = _mm_set1_pd(double(b.y - a.y) * s);
    const __m128d e2x = _mm_set1_pd(double(c.x - a.x) * s), e2y = _mm_set1_pd(double(c.y - a.y) * s);
    const __m128d invAreas = _mm_set1_pd(invArea);
    const __m128d toX = _mm_set1_pd(double(tri.originX * kSubPixels - a.x) * s);
    const __m128d toY = _mm_set1_pd(double(tri.originY * kSubPixels - a.y) * s);
    // `planes` points at two planes one after the other in `tri`.
    auto pair = [&](float a0, float b0, float a1, float b1, float a2, float b2, Plane* planes) {
        const __m128d at0 = _mm_setr_pd(a0, b0);
        const __m128d d1 = _mm_sub_pd(_mm_setr_pd(a1, b1), at0);
        const __m128d d2 = _mm_sub_pd(_mm_setr_pd(a2, b2), at0);
        const __m128d dx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d1, e2y), _mm_mul_pd(d2, e1y)), invAreas);
        const __m128d dy = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d2, e1x), _mm_mul_pd(d1, e2x)), invAreas);
        const __m128d base = _mm_add_pd(_mm_add_pd(at0, _mm_mul_pd(dx, toX)), _mm_mul_pd(dy, toY));
        // Rounded to float, (base, dx, dy) of the first and then of the second, stored in place.
        const __m128 bases = _mm_cvtpd_ps(base), steps = _mm_cvtpd_ps(dx), rises = _mm_cvtpd_ps(dy);
        const __m128 baseStep = _mm_unpacklo_ps(bases, steps);  // b0 x0 b1 x1
        const __m128 riseBase = _mm_unpacklo_ps(rises, bases);  // y0 b0 y1 b1
        _mm_storeu_ps(&planes[0].base, _mm_shuffle_ps(baseStep, riseBase, _MM_SHUFFLE(3, 0, 1, 0)));
        _mm_storeh_pi(reinterpret_cast<__m64*>(&planes[1].dx), _mm_unpacklo_ps(steps, rises));
    };
    static_assert(offsetof(RasterTriangle, q) == offsetof(RasterTriangle, depth) + sizeof(Plane) &&
                      offsetof(RasterTriangle, v) == offsetof(RasterTriangle, u) + sizeof(Plane),
                  "planes set up together follow each other");
    pair(a.depth, a.q, b.depth, b.q, c.depth, c.q, &tri.depth);
    pair(a.uq, a.vq, b.uq, b.vq, c.uq, c.vq, &tri.u);
    tri.diffuse = diffuse;
    if (diffuseVaries) {
        pair(a.colourQ[0], a.colourQ[1], b.colourQ[0], b.colourQ[1], c.colourQ[0], c.colourQ[1], &tri.colour[0]);
        pair(a.colourQ[2], a.colourQ[3], b.colourQ[2], b.colourQ[3], c.colourQ[2], c.colourQ[3], &tri.colour[2]);
    }
#else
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
    tri.diffuse = diffuse;
    if (diffuseVaries) {
        for (int i = 0; i < 4; ++i) {
            tri.colour[i] = pb.Make(a.colourQ[i], b.colourQ[i], c.colourQ[i]);
        }
    }
#endif
    return true;
}

// Both set-ups inline, one after the other, the second's independent of
// the first's.
RASTER_SETUP_INLINE unsigned SetUpTwoTrianglesHere(const TriangleToSetUp& first, const TriangleToSetUp& second,
                                                   const Rect& scissor) {
    const bool kept = SetUpTriangleHere(*first.a, *first.b, *first.c, first.area, first.diffuseVaries, first.diffuse,
                                        scissor, *first.tri);
    const bool keptToo = SetUpTriangleHere(*second.a, *second.b, *second.c, second.area, second.diffuseVaries,
                                           second.diffuse, scissor, *second.tri);
    return unsigned(kept) | unsigned(keptToo) << 1;
}

}  // namespace
}  // namespace raster
