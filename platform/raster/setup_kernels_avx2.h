// The triangle set-up's AVX2 kernels: the three edges in lanes and the
// attribute planes four at a time, each lane with the portable kernels'
// operations in their order, so the same bits.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "setup_kernels_sse2.h"

namespace raster {
namespace {

struct Sse41MinMax {
    static __m128i Least(__m128i p, __m128i q) { return _mm_min_epi32(p, q); }
    static __m128i Greatest(__m128i p, __m128i q) { return _mm_max_epi32(p, q); }
};

struct Avx2SetUpKernels : Sse2SetUpKernels {
    static RASTER_SETUP_INLINE CornerExtent Extent(const Corners& t) {
        return Sse2SetUpKernels::Extent<Sse41MinMax>(t);
    }

    // MakeEdge of (b, c), (c, a) and (a, b) in lanes 0 to 2: the corners'
    // differences in 32 bits (the guard band keeps them there), the two
    // products of each edge's value at the origin exact in 64.
    static RASTER_SETUP_INLINE void Edges(const Corners& t, int originX, int originY, Edge (&edges)[3]) {
        static_assert(sizeof(Edge) == 16 && offsetof(Edge, stepX) == 8 && offsetof(Edge, stepY) == 12,
                      "an edge is its value and its two steps");
        const __m128i ab = _mm_unpacklo_epi32(t.pa, t.pb);                                              // a.x b.x a.y b.y
        const __m128i xs = _mm_unpacklo_epi64(ab, t.pc);                                                // a.x b.x c.x -
        const __m128i ys = _mm_unpackhi_epi64(ab, _mm_shuffle_epi32(t.pc, _MM_SHUFFLE(1, 1, 1, 1)));  // a.y b.y c.y -
        // From b, c and a to c, a and b.
        const __m128i fromX = _mm_shuffle_epi32(xs, _MM_SHUFFLE(0, 0, 2, 1));
        const __m128i fromY = _mm_shuffle_epi32(ys, _MM_SHUFFLE(0, 0, 2, 1));
        const __m128i dx = _mm_sub_epi32(_mm_shuffle_epi32(xs, _MM_SHUFFLE(1, 1, 0, 2)), fromX);
        const __m128i dy = _mm_sub_epi32(_mm_shuffle_epi32(ys, _MM_SHUFFLE(1, 1, 0, 2)), fromY);
        const __m128i px = _mm_sub_epi32(_mm_set1_epi32(originX * kSubPixels), fromX);
        const __m128i py = _mm_sub_epi32(_mm_set1_epi32(originY * kSubPixels), fromY);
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
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&edges[0]), _mm_unpacklo_epi64(values, steps));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&edges[1]), _mm_unpackhi_epi64(values, steps));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&edges[2]), _mm_unpacklo_epi64(valuesHigh, stepsHigh));
    }

    // Depth, q, u and v, then the four colours, from the vertices' four
    // values in a row; the distances in pixels as the SSE2 kernel makes them.
    static RASTER_SETUP_INLINE void Planes(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                                           double invArea, bool diffuseVaries, RasterTriangle& tri) {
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
                return _mm256_cvtps_pd(
                    _mm_loadu_ps(reinterpret_cast<const float*>(reinterpret_cast<const char*>(&v) + values)));
            };
            const __m256d at0 = at(a);
            const __m256d d1 = _mm256_sub_pd(at(b), at0);
            const __m256d d2 = _mm256_sub_pd(at(c), at0);
            const __m256d dx = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d1, e2y), _mm256_mul_pd(d2, e1y)), invAreas);
            const __m256d dy = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d2, e1x), _mm256_mul_pd(d1, e2x)), invAreas);
            const __m256d base = _mm256_add_pd(_mm256_add_pd(at0, _mm256_mul_pd(dx, toX)), _mm256_mul_pd(dy, toY));
            // Rounded to float, (base, dx, dy) of each plane in turn: twelve floats in three stores.
            const __m128 bases = _mm256_cvtpd_ps(base), steps = _mm256_cvtpd_ps(dx), rises = _mm256_cvtpd_ps(dy);
            const __m128 baseStep = _mm_unpacklo_ps(bases, steps);      // b0 x0 b1 x1
            const __m128 baseStepHigh = _mm_unpackhi_ps(bases, steps);  // b2 x2 b3 x3
            const __m128 riseBase = _mm_unpacklo_ps(rises, bases);      // y0 b0 y1 b1
            const __m128 riseBaseHigh = _mm_unpackhi_ps(rises, bases);  // y2 b2 y3 b3
            const __m128 stepRise = _mm_unpacklo_ps(steps, rises);      // x0 y0 x1 y1
            const __m128 stepRiseHigh = _mm_unpackhi_ps(steps, rises);  // x2 y2 x3 y3
            float* out = &planes[0].base;
            _mm_storeu_ps(out, _mm_shuffle_ps(baseStep, riseBase, _MM_SHUFFLE(3, 0, 1, 0)));               // b0 x0 y0 b1
            _mm_storeu_ps(out + 4, _mm_shuffle_ps(stepRise, baseStepHigh, _MM_SHUFFLE(1, 0, 3, 2)));      // x1 y1 b2 x2
            _mm_storeu_ps(out + 8, _mm_shuffle_ps(riseBaseHigh, stepRiseHigh, _MM_SHUFFLE(3, 2, 3, 0)));  // y2 b3 x3 y3
        };
        static_assert(offsetof(RasterTriangle, colour) + 4 * sizeof(Plane) <= sizeof(RasterTriangle) &&
                          sizeof(ScreenVertex::colourQ) == 4 * sizeof(float),
                      "four colours");
        four(offsetof(ScreenVertex, depth), &tri.depth);
        if (diffuseVaries) {
            four(offsetof(ScreenVertex, colourQ), tri.colour);
        }
    }
};

}  // namespace
}  // namespace raster
