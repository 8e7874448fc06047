// AVX2 steps on a whole block row of 8 pixels in one register (a suffix 8),
// for the AVX2 kernels. The same IEEE operations in the same order as the
// SSE2 and portable forms (no fused multiply-add), and the same integer
// arithmetic, so the same bits.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "lane_math.h"
#include "pixel_ops.h"
#include "row_sse2.h"
#include "sampler.h"
#include "shade.h"
#include "shade_state.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// Lanes as GCC vectors, for the steps written once in lane_math.h; casts to
// and from __m256i cost nothing.
using Int32x8 = int32_t __attribute__((vector_size(32)));
using Uint32x8 = uint32_t __attribute__((vector_size(32)));
using Uint16x16 = uint16_t __attribute__((vector_size(32)));

RASTER_INLINE Int32x8 operator<<(Int32x8 x, LaneShift shift) {
    return Int32x8(_mm256_sll_epi32(__m256i(x), shift.count));
}

// The first two terms of Plane::At at the 8 columns of a block,
// base + dx * fx: the same for every row, so computed once per block.
struct BlockColumns {
    __m256 depth, q, u, v;
    __m256 colour[4];  // when the diffuse varies
};

RASTER_INLINE __m256 ColumnTerms(const Plane& p, float fx0) {
    // fx0 is a whole number well inside 2^24: fx0 + i is exact, as in the other forms.
    const __m256 fx = _mm256_add_ps(_mm256_set1_ps(fx0), _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0));
    return _mm256_add_ps(_mm256_set1_ps(p.base), _mm256_mul_ps(_mm256_set1_ps(p.dx), fx));
}

template <bool NeedW, bool DiffuseVaries>
RASTER_INLINE BlockColumns MakeColumns(const RasterTriangle& tri, float fx0) {
    BlockColumns c;
    c.depth = ColumnTerms(tri.depth, fx0);
    if constexpr (NeedW) {
        c.q = ColumnTerms(tri.q, fx0);
        c.u = ColumnTerms(tri.u, fx0);
        c.v = ColumnTerms(tri.v, fx0);
    } else {
        c.q = c.u = c.v = _mm256_setzero_ps();
    }
    for (int i = 0; i < 4; ++i) {
        c.colour[i] = DiffuseVaries ? ColumnTerms(tri.colour[i], fx0) : _mm256_setzero_ps();
    }
    return c;
}

// The plane at the row: the column terms plus dy * fy.
RASTER_INLINE __m256 AtRow(__m256 columns, const Plane& p, float fy) {
    return _mm256_add_ps(columns, _mm256_set1_ps(p.dy * fy));
}

// The D16 values of the row in 32-bit lanes.
RASTER_INLINE __m256i DepthValues8(const BlockColumns& c, const RasterTriangle& tri, float fy) {
    const __m256 at = AtRow(c.depth, tri.depth, fy);
    const __m256 z = _mm256_min_ps(_mm256_max_ps(at, _mm256_setzero_ps()), _mm256_set1_ps(65535.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(z, _mm256_set1_ps(0.5f)));
}

// ScaledCoordinate of 8 pixels: floor(clamp(c * scale - bias)).
RASTER_INLINE __m256i ScaledCoordinate8(__m256 c, float scale, float bias) {
    const __m256 bound = _mm256_set1_ps(1073741824.0f);
    __m256 t = _mm256_sub_ps(_mm256_mul_ps(c, _mm256_set1_ps(scale)), _mm256_set1_ps(bias));
    t = _mm256_min_ps(_mm256_max_ps(t, _mm256_sub_ps(_mm256_setzero_ps(), bound)), bound);
    // Within +-2^30 the rounding to -infinity is exact, as truncation corrected by one.
    return _mm256_cvttps_epi32(_mm256_floor_ps(t));
}

// u and v at the row's 8 pixels, given their 1/w.
struct TexCoords8 {
    __m256 u, v;
};

RASTER_INLINE TexCoords8 TexCoordsAt(const BlockColumns& c, const RasterTriangle& tri, float fy, __m256 w) {
    return {_mm256_mul_ps(AtRow(c.u, tri.u, fy), w), _mm256_mul_ps(AtRow(c.v, tri.v, fy), w)};
}

// 1/w at the row's 8 pixels.
RASTER_INLINE __m256 InverseQ8(const BlockColumns& c, const RasterTriangle& tri, float fy) {
    return _mm256_div_ps(_mm256_set1_ps(1.0f), AtRow(c.q, tri.q, fy));
}

// PixelDiffuse of 8 pixels from their 1/w and at(c), the plane of channel
// c there, for the channels (bytes) set in `used`; the others are 0.
// ChannelValue in lanes: the minimum takes a NaN from its second operand,
// which converts to the integer indefinite, and that, like every negative
// value, packs to 0.
template <class At>
RASTER_INLINE __m256i DiffuseOf8(__m256 w, uint32_t used, At at) {
    __m256i channels[4];
    for (int c = 0; c < 4; ++c) {
        channels[c] = _mm256_setzero_si256();
        if (((used >> (8 * c)) & 0xFFu) != 0) {
            const __m256 value = _mm256_min_ps(_mm256_set1_ps(255.0f), _mm256_mul_ps(at(c), w));
            channels[c] = _mm256_cvttps_epi32(_mm256_add_ps(value, _mm256_set1_ps(0.5f)));
        }
    }
    // Bytes b0-3 g0-3 r0-3 a0-3 in each half, then put in pixel order.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(channels[0], channels[1]),
                                              _mm256_packs_epi32(channels[2], channels[3]));
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(bytes, order);
}

// The diffuse at the row's 8 pixels, given their 1/w, in the channels of `used`.
RASTER_INLINE __m256i DiffuseAtRow8(const BlockColumns& c, const RasterTriangle& tri, float fy, __m256 w,
                                    uint32_t used) {
    return DiffuseOf8(w, used, [&](int i) { return AtRow(c.colour[i], tri.colour[i], fy); });
}

// What TapsFromAddressed takes of one axis of 8 pixels, as
// AddressedCoordinate4 (the rounding instruction's floor is std::floor's).
RASTER_INLINE __m256i AddressedCoordinate8(__m256 c, const AxisAddressing& a) {
    if (a.wrap) {
        c = _mm256_sub_ps(c, _mm256_floor_ps(c));
    }
    __m256 t = _mm256_sub_ps(_mm256_mul_ps(c, _mm256_set1_ps(a.scale)), _mm256_set1_ps(a.bias));
    t = _mm256_min_ps(_mm256_max_ps(t, _mm256_set1_ps(a.lo)), _mm256_set1_ps(a.hi));
    return _mm256_cvttps_epi32(_mm256_floor_ps(t));
}

// The row's taps of kind T, as the other kernels work them out: by masks
// (FastWrap) or each axis by its own mode.
template <Taps T, bool FastWrap>
RASTER_INLINE TexelTaps<Int32x8> TexelTaps8(const TexCoords8& uv, const ShadeContext& ctx) {
    if constexpr (!FastWrap) {
        return TapsFromAddressed<T>(Int32x8(AddressedCoordinate8(uv.u, AddressingOf<T>(ctx.texWidth, ctx.wrapU))),
                                    Int32x8(AddressedCoordinate8(uv.v, AddressingOf<T>(ctx.texHeight, ctx.wrapV))),
                                    ctx.texWidth, ctx.texHeight, ctx.wrapU, ctx.wrapV);
    } else {
        constexpr bool kLinear = T == Taps::Linear;
        const float scaleU = kLinear ? float(ctx.texWidth) * 256.0f : float(ctx.texWidth);
        const float scaleV = kLinear ? float(ctx.texHeight) * 256.0f : float(ctx.texHeight);
        const float bias = kLinear ? 128.0f : 0.0f;
        return TapsFromScaled<T>(Int32x8(ScaledCoordinate8(uv.u, scaleU, bias)),
                                 Int32x8(ScaledCoordinate8(uv.v, scaleV, bias)), ctx.texWidth - 1,
                                 ctx.texHeight - 1, LaneShiftOf(ctx.texShift));
    }
}

// The same with the addressing chosen as it runs.
template <Taps T>
RASTER_INLINE TexelTaps<Int32x8> TexelTaps8(const TexCoords8& uv, const ShadeContext& ctx, bool fastWrap) {
    return fastWrap ? TexelTaps8<T, true>(uv, ctx) : TexelTaps8<T, false>(uv, ctx);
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
// Narrow puts back in order.
struct Wide8 {
    __m256i lo, hi;
};

RASTER_INLINE Wide8 Widen8(__m256i c) {
    return {_mm256_unpacklo_epi8(c, _mm256_setzero_si256()), _mm256_unpackhi_epi8(c, _mm256_setzero_si256())};
}

RASTER_INLINE __m256i Narrow(const Wide8& c) { return _mm256_packus_epi16(c.lo, c.hi); }

// A 32-bit value per pixel (at most 32767) in each of its four channel
// lanes, in Widen8's order.
RASTER_INLINE Wide8 SpreadLanes8(__m256i values) {
    const __m256i lo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,
                                        0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
    const __m256i hi = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13,
                                        8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
    return {_mm256_shuffle_epi8(values, lo), _mm256_shuffle_epi8(values, hi)};
}

RASTER_INLINE __m256i Join(__m128i low, __m128i high) { return _mm256_set_m128i(high, low); }

// Div255 in every 16-bit lane (each at or below 65025), as the SSE2 form.
RASTER_INLINE __m256i Div255Lanes(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// ModulateArgb of 8 pixels.
RASTER_INLINE __m256i Modulate8(__m256i a, __m256i b) {
    const Wide8 wa = Widen8(a), wb = Widen8(b);
    return Narrow({Div255Lanes(_mm256_mullo_epi16(wa.lo, wb.lo)), Div255Lanes(_mm256_mullo_epi16(wa.hi, wb.hi))});
}

// src * fs + dst * fd in 16-bit lanes, rounded as Div255, with factors that
// never sum above 255 (fs and fd spread over each pixel's channels).
RASTER_INLINE Wide8 BlendWide8(const Wide8& src, const Wide8& dst, const Wide8& fs, const Wide8& fd) {
    return {Div255Lanes(_mm256_add_epi16(_mm256_mullo_epi16(src.lo, fs.lo), _mm256_mullo_epi16(dst.lo, fd.lo))),
            Div255Lanes(_mm256_add_epi16(_mm256_mullo_epi16(src.hi, fs.hi), _mm256_mullo_epi16(dst.hi, fd.hi)))};
}

// BlendLanes4 of 8 pixels: factors per pixel in 32-bit lanes.
RASTER_INLINE __m256i BlendLanes8(__m256i src, __m256i dst, __m256i fs, __m256i fd) {
    return Narrow(BlendWide8(Widen8(src), Widen8(dst), SpreadLanes8(fs), SpreadLanes8(fd)));
}

// SaturatingQuotient4 in every 16-bit lane.
RASTER_INLINE __m256i SaturatingQuotient8(__m256i a, __m256i b) {
    const __m256i x = _mm256_adds_epu16(_mm256_adds_epu16(a, b), _mm256_set1_epi16(127));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(short(0x8081))), 7);
}

// BlendSaturating4 of 8 pixels: factors that may sum above 255, per pixel in 32-bit lanes.
RASTER_INLINE __m256i BlendSaturating8(__m256i src, __m256i dst, __m256i fs, __m256i fd) {
    const Wide8 s = Widen8(src), d = Widen8(dst), ws = SpreadLanes8(fs), wd = SpreadLanes8(fd);
    return Narrow({SaturatingQuotient8(_mm256_mullo_epi16(s.lo, ws.lo), _mm256_mullo_epi16(d.lo, wd.lo)),
                   SaturatingQuotient8(_mm256_mullo_epi16(s.hi, ws.hi), _mm256_mullo_epi16(d.hi, wd.hi))});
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

// Bits 0..7: the lanes of `lanes` whose top bit is set (comparison results).
RASTER_INLINE uint32_t LaneBits8(__m256i lanes) {
    return uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(lanes)));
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
    switch (func) {
        case Compare::Less:
            return LaneBits8(_mm256_cmpgt_epi32(reference, value));
        case Compare::LessEqual:
            return ~LaneBits8(_mm256_cmpgt_epi32(value, reference)) & 0xFFu;
        case Compare::Greater:
            return LaneBits8(_mm256_cmpgt_epi32(value, reference));
        case Compare::GreaterEqual:
            return ~LaneBits8(_mm256_cmpgt_epi32(reference, value)) & 0xFFu;
        default:
            return LaneBits8(CompareResult8(lanes, value, reference));
    }
}

// PassBits8, with the lane masks of the less usual comparisons made only
// for them: nothing is kept in registers for the comparison.
RASTER_INLINE uint32_t PassBitsOf8(Compare func, __m256i value, __m256i reference) {
    switch (func) {
        case Compare::Less:
        case Compare::LessEqual:
        case Compare::Greater:
        case Compare::GreaterEqual:
            return PassBits8(func, CompareLanes8{}, value, reference);
        default:
            return PassBits8(func, LanesFor8(func), value, reference);
    }
}

// Lane masks of 8 pixels from bits 0..7.
RASTER_INLINE __m256i PixelLanes8(uint32_t bits) {
    const __m256i lane = _mm256_set_epi32(128, 64, 32, 16, 8, 4, 2, 1);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(bits)), lane), lane);
}

}  // namespace
}  // namespace raster
