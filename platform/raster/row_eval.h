// The float work of one block row: depth, 1/w and the texture coordinates
// of 8 pixels. The SSE2 and portable versions perform the same IEEE
// operations in the same order, so their results are equal to the bit.
#pragma once

#include <algorithm>
#include <cstdint>

// SSE2 where the compiler targets it, unless the portable path is asked for.
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
#define RASTER_SSE2 1
#include <emmintrin.h>
#else
#define RASTER_SSE2 0
#endif

#include "sampler.h"
#include "shade.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

struct RowValues {
    alignas(32) int32_t depth[kBlockSize];
    alignas(32) float w[kBlockSize];
    alignas(32) float u[kBlockSize];
    alignas(32) float v[kBlockSize];
    // FastWrap only: texel offsets into level 0 (POINT uses t00 alone) and
    // the LINEAR weights of the second column and row (0..255).
    alignas(32) int32_t t00[kBlockSize];
    alignas(32) int32_t t10[kBlockSize];
    alignas(32) int32_t t01[kBlockSize];
    alignas(32) int32_t t11[kBlockSize];
    alignas(32) int32_t wx[kBlockSize];
    alignas(32) int32_t wy[kBlockSize];
};

// D16 = round(z * 65535), halves up; the plane holds z * 65535. NaN gives 0.
inline int32_t DepthValue(float scaled) {
    return int32_t(std::min(65535.0f, std::max(0.0f, scaled)) + 0.5f);
}

enum class Taps : uint8_t { None, Point, Linear };

#if defined(__GNUC__)
#define RASTER_INLINE inline __attribute__((always_inline))
#else
#define RASTER_INLINE inline
#endif

// The depth values of the row, as D16. Here and below, fx0 is the offset of
// the row's first pixel from the triangle's origin.
RASTER_INLINE void EvaluateDepth(const TriangleSetup& tri, float fx0, float fy, RowValues& out) {
#if RASTER_SSE2
    const __m128 step = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    const __m128 rowTerm = _mm_set1_ps(tri.depth.dy * fy);
    for (int k = 0; k < kBlockSize; k += 4) {
        const __m128 fx = _mm_add_ps(_mm_set1_ps(fx0 + float(k)), step);
        const __m128 at = _mm_add_ps(
            _mm_add_ps(_mm_set1_ps(tri.depth.base), _mm_mul_ps(_mm_set1_ps(tri.depth.dx), fx)), rowTerm);
        const __m128 z = _mm_min_ps(_mm_max_ps(at, _mm_setzero_ps()), _mm_set1_ps(65535.0f));
        _mm_store_si128(reinterpret_cast<__m128i*>(out.depth + k),
                        _mm_cvttps_epi32(_mm_add_ps(z, _mm_set1_ps(0.5f))));
    }
#else
    for (int k = 0; k < kBlockSize; ++k) {
        out.depth[k] = DepthValue(tri.depth.At(fx0 + float(k), fy));
    }
#endif
}

// 1/w and the texture coordinates of the row.
template <bool NeedW, bool NeedUV, Taps T>
RASTER_INLINE void EvaluateRow(const TriangleSetup& tri, const ShadeContext& ctx, float fx0, float fy,
                 RowValues& out) {
    const float scaleU = T == Taps::Linear ? float(ctx.texWidth) * 256.0f : float(ctx.texWidth);
    const float scaleV = T == Taps::Linear ? float(ctx.texHeight) * 256.0f : float(ctx.texHeight);
    const float bias = T == Taps::Linear ? 128.0f : 0.0f;
#if RASTER_SSE2
    const __m128 step = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    auto at = [&](const Plane& p, __m128 fx) {
        const __m128 rowTerm = _mm_set1_ps(p.dy * fy);
        return _mm_add_ps(_mm_add_ps(_mm_set1_ps(p.base), _mm_mul_ps(_mm_set1_ps(p.dx), fx)),
                          rowTerm);
    };
    auto toTaps = [&](__m128 c, float scale) {
        const __m128 bound = _mm_set1_ps(1073741824.0f);
        __m128 t = _mm_sub_ps(_mm_mul_ps(c, _mm_set1_ps(scale)), _mm_set1_ps(bias));
        t = _mm_min_ps(_mm_max_ps(t, _mm_sub_ps(_mm_setzero_ps(), bound)), bound);
        const __m128i i = _mm_cvttps_epi32(t);
        // floor: one less where truncation went up (negative fractions)
        const __m128 back = _mm_cvtepi32_ps(i);
        return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(back, t)));
    };
    for (int k = 0; k < kBlockSize; k += 4) {
        const __m128 fx = _mm_add_ps(_mm_set1_ps(fx0 + float(k)), step);
        if constexpr (NeedW) {
            const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), at(tri.q, fx));
            _mm_store_ps(out.w + k, w);
            if constexpr (NeedUV) {
                const __m128 u = _mm_mul_ps(at(tri.u, fx), w);
                const __m128 v = _mm_mul_ps(at(tri.v, fx), w);
                _mm_store_ps(out.u + k, u);
                _mm_store_ps(out.v + k, v);
                if constexpr (T != Taps::None) {
                    const __m128i su = toTaps(u, scaleU), sv = toTaps(v, scaleV);
                    const __m128i maskU = _mm_set1_epi32(ctx.texWidth - 1);
                    const __m128i maskV = _mm_set1_epi32(ctx.texHeight - 1);
                    const __m128i shift = _mm_cvtsi32_si128(ctx.texShift);
                    auto store = [&](int32_t* to, __m128i value) {
                        _mm_store_si128(reinterpret_cast<__m128i*>(to + k), value);
                    };
                    if constexpr (T == Taps::Point) {
                        store(out.t00, _mm_add_epi32(_mm_sll_epi32(_mm_and_si128(sv, maskV), shift),
                                                     _mm_and_si128(su, maskU)));
                    } else {
                        const __m128i one = _mm_set1_epi32(1), low = _mm_set1_epi32(255);
                        const __m128i x0 = _mm_and_si128(_mm_srai_epi32(su, 8), maskU);
                        const __m128i x1 = _mm_and_si128(_mm_add_epi32(x0, one), maskU);
                        const __m128i y0 = _mm_and_si128(_mm_srai_epi32(sv, 8), maskV);
                        const __m128i y1 = _mm_and_si128(_mm_add_epi32(y0, one), maskV);
                        const __m128i r0 = _mm_sll_epi32(y0, shift), r1 = _mm_sll_epi32(y1, shift);
                        store(out.t00, _mm_add_epi32(r0, x0));
                        store(out.t10, _mm_add_epi32(r0, x1));
                        store(out.t01, _mm_add_epi32(r1, x0));
                        store(out.t11, _mm_add_epi32(r1, x1));
                        store(out.wx, _mm_and_si128(su, low));
                        store(out.wy, _mm_and_si128(sv, low));
                    }
                }
            }
        }
    }
#else
    for (int k = 0; k < kBlockSize; ++k) {
        const float fx = fx0 + float(k);
        if constexpr (NeedW) {
            const float w = 1.0f / tri.q.At(fx, fy);
            out.w[k] = w;
            if constexpr (NeedUV) {
                out.u[k] = tri.u.At(fx, fy) * w;
                out.v[k] = tri.v.At(fx, fy) * w;
                if constexpr (T != Taps::None) {
                    const int32_t su = FloorToInt(ClampCoordinate(out.u[k] * scaleU - bias));
                    const int32_t sv = FloorToInt(ClampCoordinate(out.v[k] * scaleV - bias));
                    const int32_t maskU = ctx.texWidth - 1, maskV = ctx.texHeight - 1;
                    if constexpr (T == Taps::Point) {
                        out.t00[k] = ((sv & maskV) << ctx.texShift) + (su & maskU);
                    } else {
                        const int32_t x0 = (su >> 8) & maskU, x1 = (x0 + 1) & maskU;
                        const int32_t y0 = (sv >> 8) & maskV, y1 = (y0 + 1) & maskV;
                        out.t00[k] = (y0 << ctx.texShift) + x0;
                        out.t10[k] = (y0 << ctx.texShift) + x1;
                        out.t01[k] = (y1 << ctx.texShift) + x0;
                        out.t11[k] = (y1 << ctx.texShift) + x1;
                        out.wx[k] = su & 255;
                        out.wy[k] = sv & 255;
                    }
                }
            }
        }
    }
#endif
}

// Bilinear blend of four texels: each row by weight x, then the rows by
// weight y, each step round((a * (256 - w) + b * w) / 256) per channel.
RASTER_INLINE uint32_t Bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx,
                         uint32_t wy) {
#if RASTER_SSE2
    const __m128i zero = _mm_setzero_si128();
    // 16-bit lanes: row 0 texels in the low half, row 1 in the high half.
    const __m128i left = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(c01), int(c00)), zero);
    const __m128i right = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(c11), int(c10)), zero);
    const __m128i round = _mm_set1_epi16(128);
    const __m128i rows = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(short(256 - wx))),
                                    _mm_mullo_epi16(right, _mm_set1_epi16(short(wx)))),
                      round),
        8);
    const __m128i bottom = _mm_unpackhi_epi64(rows, rows);
    const __m128i both = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(rows, _mm_set1_epi16(short(256 - wy))),
                                    _mm_mullo_epi16(bottom, _mm_set1_epi16(short(wy)))),
                      round),
        8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(both, both)));
#else
    return Lerp256(Lerp256(c00, c10, wx), Lerp256(c01, c11, wx), wy);
#endif
}

}  // namespace
}  // namespace raster
