// AVX2 forms of the row evaluation: a whole block row of 8 pixels in one
// register. The same IEEE operations in the same order as the SSE2 and
// portable forms (no fused multiply-add), so the same bits.
#pragma once

#include "pixel_ops.h"
#include "row_eval.h"

#if RASTER_SSE2 && defined(__AVX2__)
#define RASTER_AVX2 1
#include <immintrin.h>

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// The first two terms of Plane::At at the 8 columns of a block,
// base + dx * fx: the same for every row, so computed once per block.
struct BlockColumns {
    __m256 depth, q, u, v;
};

RASTER_INLINE __m256 ColumnTerms(const Plane& p, float fx0) {
    // fx0 is a whole number well inside 2^24: fx0 + i is exact, as in the other forms.
    const __m256 fx = _mm256_add_ps(_mm256_set1_ps(fx0), _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0));
    return _mm256_add_ps(_mm256_set1_ps(p.base), _mm256_mul_ps(_mm256_set1_ps(p.dx), fx));
}

template <bool NeedW>
RASTER_INLINE BlockColumns MakeColumns(const TriangleSetup& tri, float fx0) {
    BlockColumns c;
    c.depth = ColumnTerms(tri.depth, fx0);
    if constexpr (NeedW) {
        c.q = ColumnTerms(tri.q, fx0);
        c.u = ColumnTerms(tri.u, fx0);
        c.v = ColumnTerms(tri.v, fx0);
    } else {
        c.q = c.u = c.v = _mm256_setzero_ps();
    }
    return c;
}

// The plane at the row: the column terms plus dy * fy.
RASTER_INLINE __m256 AtRow(__m256 columns, const Plane& p, float fy) {
    return _mm256_add_ps(columns, _mm256_set1_ps(p.dy * fy));
}

// A block row's values kept in registers, for rows shaded whole.
struct Row8 {
    __m256i depth;  // D16 values in 32-bit lanes
    __m256i t00, t10, t01, t11, wx, wy;
};

RASTER_INLINE __m256i DepthValues8(const BlockColumns& c, const TriangleSetup& tri, float fy) {
    const __m256 at = AtRow(c.depth, tri.depth, fy);
    const __m256 z = _mm256_min_ps(_mm256_max_ps(at, _mm256_setzero_ps()), _mm256_set1_ps(65535.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(z, _mm256_set1_ps(0.5f)));
}

RASTER_INLINE void EvaluateDepth8(const BlockColumns& c, const TriangleSetup& tri, float fy,
                                  RowValues& out) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.depth), DepthValues8(c, tri, fy));
}

// floor(clamp(c * scale - bias)) as in EvaluateRow.
RASTER_INLINE __m256i ToTaps8(__m256 c, float scale, float bias) {
    const __m256 bound = _mm256_set1_ps(1073741824.0f);
    __m256 t = _mm256_sub_ps(_mm256_mul_ps(c, _mm256_set1_ps(scale)), _mm256_set1_ps(bias));
    t = _mm256_min_ps(_mm256_max_ps(t, _mm256_sub_ps(_mm256_setzero_ps(), bound)), bound);
    // Within +-2^30 the rounding to -infinity is exact, as truncation corrected by one.
    return _mm256_cvttps_epi32(_mm256_floor_ps(t));
}

// The texel offsets and weights of u and v, as EvaluateRow computes them.
template <Taps T>
RASTER_INLINE void TexelTaps8(__m256 u, __m256 v, const ShadeContext& ctx, Row8& out) {
    const bool linear = T == Taps::Linear;
    const float scaleU = linear ? float(ctx.texWidth) * 256.0f : float(ctx.texWidth);
    const float scaleV = linear ? float(ctx.texHeight) * 256.0f : float(ctx.texHeight);
    const float bias = linear ? 128.0f : 0.0f;
    const __m256i su = ToTaps8(u, scaleU, bias), sv = ToTaps8(v, scaleV, bias);
    const __m256i maskU = _mm256_set1_epi32(ctx.texWidth - 1);
    const __m256i maskV = _mm256_set1_epi32(ctx.texHeight - 1);
    const __m128i shift = _mm_cvtsi32_si128(ctx.texShift);
    if constexpr (T == Taps::Point) {
        out.t00 = _mm256_add_epi32(_mm256_sll_epi32(_mm256_and_si256(sv, maskV), shift),
                                   _mm256_and_si256(su, maskU));
    } else {
        const __m256i one = _mm256_set1_epi32(1), low = _mm256_set1_epi32(255);
        const __m256i x0 = _mm256_and_si256(_mm256_srai_epi32(su, 8), maskU);
        const __m256i x1 = _mm256_and_si256(_mm256_add_epi32(x0, one), maskU);
        const __m256i y0 = _mm256_and_si256(_mm256_srai_epi32(sv, 8), maskV);
        const __m256i y1 = _mm256_and_si256(_mm256_add_epi32(y0, one), maskV);
        const __m256i r0 = _mm256_sll_epi32(y0, shift), r1 = _mm256_sll_epi32(y1, shift);
        out.t00 = _mm256_add_epi32(r0, x0);
        out.t10 = _mm256_add_epi32(r0, x1);
        out.t01 = _mm256_add_epi32(r1, x0);
        out.t11 = _mm256_add_epi32(r1, x1);
        out.wx = _mm256_and_si256(su, low);
        out.wy = _mm256_and_si256(sv, low);
    }
}

template <bool NeedW, bool NeedUV, Taps T>
RASTER_INLINE void EvaluateRow8(const BlockColumns& c, const TriangleSetup& tri, const ShadeContext& ctx,
                                float fy, RowValues& out) {
    if constexpr (NeedW) {
        const __m256 w = _mm256_div_ps(_mm256_set1_ps(1.0f), AtRow(c.q, tri.q, fy));
        _mm256_store_ps(out.w, w);
        if constexpr (NeedUV) {
            const __m256 u = _mm256_mul_ps(AtRow(c.u, tri.u, fy), w);
            const __m256 v = _mm256_mul_ps(AtRow(c.v, tri.v, fy), w);
            _mm256_store_ps(out.u, u);
            _mm256_store_ps(out.v, v);
            if constexpr (T != Taps::None) {
                Row8 taps;
                TexelTaps8<T>(u, v, ctx, taps);
                auto store = [](int32_t* to, __m256i value) {
                    _mm256_store_si256(reinterpret_cast<__m256i*>(to), value);
                };
                store(out.t00, taps.t00);
                if constexpr (T == Taps::Linear) {
                    store(out.t10, taps.t10);
                    store(out.t01, taps.t01);
                    store(out.t11, taps.t11);
                    store(out.wx, taps.wx);
                    store(out.wy, taps.wy);
                }
            }
        }
    }
}

// EvaluateRow8's texel offsets and weights, in registers.
template <Taps T>
RASTER_INLINE void Taps8(const BlockColumns& c, const TriangleSetup& tri, const ShadeContext& ctx, float fy,
                         Row8& out) {
    const __m256 w = _mm256_div_ps(_mm256_set1_ps(1.0f), AtRow(c.q, tri.q, fy));
    const __m256 u = _mm256_mul_ps(AtRow(c.u, tri.u, fy), w);
    const __m256 v = _mm256_mul_ps(AtRow(c.v, tri.v, fy), w);
    TexelTaps8<T>(u, v, ctx, out);
}

// The stored D16 values of the row in 32-bit lanes.
RASTER_INLINE __m256i StoredDepth8(const uint16_t* stored) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stored)));
}

// Writes the row's depth in the lanes set in `pass` (passBits, one bit a lane).
RASTER_INLINE void WriteDepth8(__m256i depth, __m256i pass, uint32_t passBits, uint16_t* stored) {
    const __m128i fresh = _mm_packus_epi32(_mm256_castsi256_si128(depth), _mm256_extracti128_si256(depth, 1));
    __m128i* to = reinterpret_cast<__m128i*>(stored);
    if (passBits == 0xFFu) {
        _mm_storeu_si128(to, fresh);
        return;
    }
    const __m128i mask = _mm_packs_epi32(_mm256_castsi256_si128(pass), _mm256_extracti128_si256(pass, 1));
    _mm_storeu_si128(to, _mm_blendv_epi8(_mm_loadu_si128(to), fresh, mask));
}

// 8-bit channels of 8 pixels in 16-bit lanes: pixels 0, 1 | 4, 5 in `lo` and
// 2, 3 | 6, 7 in `hi` (AVX2 unpacks work within each 128-bit half), which
// _mm256_packus_epi16(lo, hi) puts back in order.
RASTER_INLINE void Widen8(__m256i c, __m256i& lo, __m256i& hi) {
    lo = _mm256_unpacklo_epi8(c, _mm256_setzero_si256());
    hi = _mm256_unpackhi_epi8(c, _mm256_setzero_si256());
}

// One 32-bit value per pixel spread over its four channel lanes, in Widen8's order.
RASTER_INLINE void Spread8(__m256i values, __m256i& lo, __m256i& hi) {
    __m256i w = _mm256_packs_epi32(values, values);
    w = _mm256_unpacklo_epi16(w, w);
    lo = _mm256_unpacklo_epi32(w, w);
    hi = _mm256_unpackhi_epi32(w, w);
}

RASTER_INLINE __m256i Join(__m128i low, __m128i high) { return _mm256_set_m128i(high, low); }

// Div255 in every 16-bit lane (each at or below 65025): with t = x + 128,
// (t + (t >> 8)) >> 8 equals (t * 257) >> 16, the high half of one product.
RASTER_INLINE __m256i Div255Lanes16x(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// ModulateArgb of 8 pixels.
RASTER_INLINE __m256i Modulate8(__m256i a, __m256i b) {
    __m256i aLo, aHi, bLo, bHi;
    Widen8(a, aLo, aHi);
    Widen8(b, bLo, bHi);
    return _mm256_packus_epi16(Div255Lanes16x(_mm256_mullo_epi16(aLo, bLo)),
                               Div255Lanes16x(_mm256_mullo_epi16(aHi, bHi)));
}

// BlendLanes4 of 8 pixels: factors that never sum above 255, rounded as Div255.
RASTER_INLINE __m256i BlendLanes8(__m256i src, __m256i dst, __m256i fs, __m256i fd) {
    __m256i sLo, sHi, dLo, dHi, fsLo, fsHi, fdLo, fdHi;
    Widen8(src, sLo, sHi);
    Widen8(dst, dLo, dHi);
    Spread8(fs, fsLo, fsHi);
    Spread8(fd, fdLo, fdHi);
    const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(sLo, fsLo), _mm256_mullo_epi16(dLo, fdLo));
    const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(sHi, fsHi), _mm256_mullo_epi16(dHi, fdHi));
    return _mm256_packus_epi16(Div255Lanes16x(lo), Div255Lanes16x(hi));
}

// Blend of the pixels set in passBits one by one, for factors that may sum
// above 255 (no lane form).
RASTER_INLINE __m256i BlendEachPixel8(const ShadeContext& ctx, __m256i src, uint32_t passBits,
                                      const uint32_t* dstRow) {
    alignas(32) uint32_t lanes[kBlockSize];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), src);
    for (int i = 0; i < kBlockSize; ++i) {
        if ((passBits >> i) & 1) {
            lanes[i] = Blend(ctx, lanes[i], dstRow + i);
        }
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

// A Compare as lane masks for its less, equal and greater results.
struct CompareLanes8 {
    __m256i less, equal, greater;
};

RASTER_INLINE CompareLanes8 LanesFor8(Compare func) {
    const uint32_t f = uint32_t(func);
    return {_mm256_set1_epi32((f & 1u) ? -1 : 0), _mm256_set1_epi32((f & 2u) ? -1 : 0),
            _mm256_set1_epi32((f & 4u) ? -1 : 0)};
}

RASTER_INLINE __m256i CompareResult8(const CompareLanes8& c, __m256i value, __m256i reference) {
    const __m256i gt = _mm256_cmpgt_epi32(value, reference), eq = _mm256_cmpeq_epi32(value, reference);
    const __m256i lt = _mm256_andnot_si256(_mm256_or_si256(gt, eq), _mm256_set1_epi32(-1));
    return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(lt, c.less), _mm256_and_si256(eq, c.equal)),
                           _mm256_and_si256(gt, c.greater));
}

// Bits 0..7: the lanes where `value` passes against `reference`; the usual
// orderings in one comparison, the rest through CompareResult8.
RASTER_INLINE uint32_t PassBits8(Compare func, const CompareLanes8& lanes, __m256i value, __m256i reference) {
    auto bits = [](__m256i m) { return uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(m))); };
    switch (func) {
        case Compare::Less:
            return bits(_mm256_cmpgt_epi32(reference, value));
        case Compare::LessEqual:
            return ~bits(_mm256_cmpgt_epi32(value, reference)) & 0xFFu;
        case Compare::Greater:
            return bits(_mm256_cmpgt_epi32(value, reference));
        case Compare::GreaterEqual:
            return ~bits(_mm256_cmpgt_epi32(reference, value)) & 0xFFu;
        default:
            return bits(CompareResult8(lanes, value, reference));
    }
}

// Lane masks of 8 pixels from bits 0..7.
RASTER_INLINE __m256i PixelLanes8(uint32_t bits) {
    const __m256i lane = _mm256_set_epi32(128, 64, 32, 16, 8, 4, 2, 1);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(bits)), lane), lane);
}

}  // namespace
}  // namespace raster

#else
#define RASTER_AVX2 0
#endif
