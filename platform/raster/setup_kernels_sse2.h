// The triangle set-up's SSE2 kernels: the corners' bounds in lanes, a small
// triangle's pixels four columns a register, and the attribute planes two
// at a time, each lane with the portable kernels' operations in their order.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "coverage_rows.h"
#include "setup_kernels_portable.h"

namespace raster {
namespace {

// The least and greatest of 32-bit lanes by masks: SSE2 has no instruction for them.
struct Sse2MinMax {
    static __m128i Least(__m128i p, __m128i q) {
        const __m128i greater = _mm_cmpgt_epi32(p, q);
        return _mm_or_si128(_mm_and_si128(greater, q), _mm_andnot_si128(greater, p));
    }
    static __m128i Greatest(__m128i p, __m128i q) {
        const __m128i greater = _mm_cmpgt_epi32(p, q);
        return _mm_or_si128(_mm_and_si128(greater, p), _mm_andnot_si128(greater, q));
    }
};

struct Sse2SetUpKernels : PortableSetUpKernels {
    // Each corner's x and y in two lanes.
    struct Corners : PortableSetUpKernels::Corners {
        static_assert(offsetof(ScreenVertex, y) == offsetof(ScreenVertex, x) + sizeof(int32_t), "x and y in a row");
        Corners(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c)
            : PortableSetUpKernels::Corners(a, b, c),
              pa(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&a.x))),
              pb(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&b.x))),
              pc(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&c.x))) {}
        __m128i pa, pb, pc;
    };

    // The least and the greatest by masks: the order of a triangle's corners
    // is no pattern for a branch.
    template <class MinMax = Sse2MinMax>
    static RASTER_SETUP_INLINE CornerExtent Extent(const Corners& t) {
        const __m128i low = MinMax::Least(t.pa, MinMax::Least(t.pb, t.pc));
        const __m128i high = MinMax::Greatest(t.pa, MinMax::Greatest(t.pb, t.pc));
        return {_mm_cvtsi128_si32(low), _mm_cvtsi128_si32(_mm_shuffle_epi32(low, 1)), _mm_cvtsi128_si32(high),
                _mm_cvtsi128_si32(_mm_shuffle_epi32(high, 1))};
    }

    static RASTER_SETUP_INLINE uint64_t NarrowCoverage(const Edge (&edges)[3], int width, int height) {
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
    }

    // Two planes at a time. The vertices' distances in pixels, each the
    // difference of two exact doubles, are made from the integer
    // differences, which is the same value.
    static RASTER_SETUP_INLINE void Planes(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                                           double invArea, bool diffuseVaries, RasterTriangle& tri) {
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
        static_assert(sizeof(Plane) == 3 * sizeof(float) && offsetof(Plane, dx) == sizeof(float) &&
                          offsetof(Plane, dy) == 2 * sizeof(float),
                      "a plane is its three floats");
        static_assert(offsetof(RasterTriangle, q) == offsetof(RasterTriangle, depth) + sizeof(Plane) &&
                          offsetof(RasterTriangle, v) == offsetof(RasterTriangle, u) + sizeof(Plane),
                      "planes set up together follow each other");
        pair(a.depth, a.q, b.depth, b.q, c.depth, c.q, &tri.depth);
        pair(a.uq, a.vq, b.uq, b.vq, c.uq, c.vq, &tri.u);
        if (diffuseVaries) {
            pair(a.colourQ[0], a.colourQ[1], b.colourQ[0], b.colourQ[1], c.colourQ[0], c.colourQ[1], &tri.colour[0]);
            pair(a.colourQ[2], a.colourQ[3], b.colourQ[2], b.colourQ[3], c.colourQ[2], c.colourQ[3], &tri.colour[2]);
        }
    }
};

}  // namespace
}  // namespace raster
