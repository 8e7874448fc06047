// SSE2 steps on 4 pixels at a time (a suffix 4; 1 for one pixel in SSE2
// lanes), for the SSE2 kernels and, in VEX form, the AVX2 ones. Integer
// arithmetic identical to the per-pixel path, so both give the same bits.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "pixel_ops.h"
#include "sampler.h"
#include "shade.h"
#include "shade_state.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// 32-bit lanes as GCC vectors, for the steps written once in lane_math.h;
// casts to and from __m128i cost nothing.
using Int32x4 = int32_t __attribute__((vector_size(16)));
using Uint32x4 = uint32_t __attribute__((vector_size(16)));

// A left shift's count for every lane, as the shift instructions take it.
struct LaneShift {
    __m128i count;
};

inline LaneShift LaneShiftOf(int bits) { return {_mm_cvtsi32_si128(bits)}; }

inline Int32x4 operator<<(Int32x4 x, LaneShift shift) { return Int32x4(_mm_sll_epi32(__m128i(x), shift.count)); }

// A Compare as lane masks for its less, equal and greater results.
struct CompareLanes4 {
    __m128i less, equal, greater;
};

inline CompareLanes4 LanesFor4(Compare func) {
    const uint32_t f = uint32_t(func);
    return {_mm_set1_epi32((f & 1u) ? -1 : 0), _mm_set1_epi32((f & 2u) ? -1 : 0),
            _mm_set1_epi32((f & 4u) ? -1 : 0)};
}

inline __m128i Passes4(const CompareLanes4& c, __m128i lt, __m128i eq, __m128i gt) {
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(lt, c.less), _mm_and_si128(eq, c.equal)),
                        _mm_and_si128(gt, c.greater));
}

// The row's D16 values, offset by -32768 so that signed 16-bit compares order them.
inline __m128i BiasedDepth(const RowValues& row) {
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i lo = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(row.depth)), half);
    const __m128i hi =
        _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(row.depth + 4)), half);
    return _mm_packs_epi32(lo, hi);
}

// Bit i set where pixel i of a row of 8 passes the depth test.
inline uint32_t DepthPassBitsRow(const CompareLanes4& func, const RowValues& row, const uint16_t* stored) {
    const __m128i fresh = BiasedDepth(row);
    const __m128i old = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stored)),
                                      _mm_set1_epi16(short(0x8000)));
    const __m128i pass = Passes4(func, _mm_cmplt_epi16(fresh, old), _mm_cmpeq_epi16(fresh, old),
                                 _mm_cmpgt_epi16(fresh, old));
    return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(pass, _mm_setzero_si128()))) & 0xFFu;
}

// Writes the row's depth where bit i of `bits` is set.
inline void WriteDepthRow(const RowValues& row, uint16_t* stored, uint32_t bits) {
    const __m128i fresh = _mm_xor_si128(BiasedDepth(row), _mm_set1_epi16(short(0x8000)));
    const __m128i lane = _mm_set_epi16(128, 64, 32, 16, 8, 4, 2, 1);
    const __m128i mask = _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(short(bits)), lane), lane);
    __m128i* to = reinterpret_cast<__m128i*>(stored);
    const __m128i old = _mm_loadu_si128(to);
    _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(fresh, mask), _mm_andnot_si128(mask, old)));
}

// Bits 0..3: the lanes of `lanes` whose top bit is set (comparison results).
inline uint32_t LaneBits4(__m128i lanes) { return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(lanes))); }

// Lane masks of 4 pixels from bits 0..3.
inline __m128i PixelLanes4(uint32_t bits) {
    const __m128i lane = _mm_set_epi32(8, 4, 2, 1);
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(int(bits)), lane), lane);
}

// The bilinear filter's row step in every 16-bit lane: a (256 - w) + b w
// - 32640. The sum, at most 255 * 256, is a 256 + (b - a) w, exact modulo
// 2^16; the offset makes it a signed lane for ColumnLanes.
inline __m128i RowSumLanes(__m128i a, __m128i b, __m128i weight) {
    const __m128i sum = _mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), weight));
    return _mm_add_epi16(sum, _mm_set1_epi16(short(0x8080)));
}

// Its column step, as Bilinear: round((top (256 - wy) + bottom wy) / 65536)
// per 16-bit lane, halves up, from the rows' sums as RowSumLanes gives them
// and the pairs (256 - wy, wy) of the pixels of lanes 0..3 in `first` and
// 4..7 in `second`. As the weights sum to 256, the rows' offset takes 2^23
// (128 levels) from the multiply-add and adds the half to round by.
inline __m128i ColumnLanes(__m128i top, __m128i bottom, __m128i first, __m128i second) {
    const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(top, bottom), first), 16);
    const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(top, bottom), second), 16);
    return _mm_add_epi16(_mm_packs_epi32(lo, hi), _mm_set1_epi16(128));
}

// The pairs (256 - w, w) of ColumnLanes from one weight per 32-bit lane.
inline __m128i WeightPairs(__m128i weights) {
    return _mm_or_si128(_mm_slli_epi32(weights, 16), _mm_sub_epi32(_mm_set1_epi32(256), weights));
}

// Spreads one 32-bit value per pixel over that pixel's four 16-bit channel
// lanes: pixels 0, 1 in `lo`, 2, 3 in `hi`.
inline void SpreadLanes4(__m128i values, __m128i& lo, __m128i& hi) {
    __m128i w = _mm_packs_epi32(values, values);
    w = _mm_unpacklo_epi16(w, w);
    lo = _mm_unpacklo_epi32(w, w);
    hi = _mm_unpackhi_epi32(w, w);
}


// Div255 in every 16-bit lane (each lane at or below 65025): with t = x + 128,
// (t + (t >> 8)) >> 8 equals (t * 257) >> 16, the high half of one product.
inline __m128i Div255Lanes(__m128i x) {
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// ModulateArgb of 4 pixels.
inline __m128i Modulate4(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Div255Lanes(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)));
    const __m128i hi = Div255Lanes(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)));
    return _mm_packus_epi16(lo, hi);
}

// Blend's result for factors that may sum above 255, in every 16-bit lane,
// from the two products (each at most 255 * 255): round((a + b) / 255),
// halves up, saturated at 255. The sum is saturated at 65535 (every sum
// from 255 * 255 - 127 on gives 255 either way) and so is adding 127; the
// quotient by 255 is then the high half of the product by 0x8081 shifted by
// 7, exact below 65536. Packing saturates the 256 and 257 it may give.
inline __m128i SaturatingQuotient4(__m128i a, __m128i b) {
    const __m128i x = _mm_adds_epu16(_mm_adds_epu16(a, b), _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7);
}

// src * fs + dst * fd per channel with factors per pixel: the two products
// of each channel, in 16-bit lanes, made into the result by `quotient`.
template <class Quotient>
inline __m128i BlendProducts4(__m128i src, __m128i dst, __m128i fs, __m128i fd, Quotient quotient) {
    const __m128i zero = _mm_setzero_si128();
    __m128i fsLo, fsHi, fdLo, fdHi;
    SpreadLanes4(fs, fsLo, fsHi);
    SpreadLanes4(fd, fdLo, fdHi);
    const __m128i lo = quotient(_mm_mullo_epi16(_mm_unpacklo_epi8(src, zero), fsLo),
                                _mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), fdLo));
    const __m128i hi = quotient(_mm_mullo_epi16(_mm_unpackhi_epi8(src, zero), fsHi),
                                _mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), fdHi));
    return _mm_packus_epi16(lo, hi);
}

// For factors that never sum above 255, rounded as Div255: the lane form of Blend.
inline __m128i BlendLanes4(__m128i src, __m128i dst, __m128i fs, __m128i fd) {
    return BlendProducts4(src, dst, fs, fd, [](__m128i a, __m128i b) { return Div255Lanes(_mm_add_epi16(a, b)); });
}

// For factors that may sum above 255 (to 510), saturating as Blend.
inline __m128i BlendSaturating4(__m128i src, __m128i dst, __m128i fs, __m128i fd) {
    return BlendProducts4(src, dst, fs, fd, SaturatingQuotient4);
}

inline __m128i Gather4(const uint32_t* texels, const int32_t* offsets) {
    return _mm_set_epi32(int(texels[offsets[3]]), int(texels[offsets[2]]), int(texels[offsets[1]]),
                         int(texels[offsets[0]]));
}

// Texels p and p + 1 of pixels k and k + 1: [first k, first k+1, second k, second k+1].
inline __m128i PairsOfTwo(const uint32_t* texels, const int32_t* offsets) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + offsets[0]));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + offsets[1]));
    return _mm_unpacklo_epi32(a, b);
}

// Bilinear for pixels k..k+3 of the row. fastWrap: the taps wrap by masks
// (TapsFromScaled), so a pixel's second column is its first plus one unless
// the first is the last; else they may be anywhere (TapsFromAddressed).
inline __m128i Bilinear4(const ShadeContext& ctx, const RowValues& row, int k, bool fastWrap) {
    const uint32_t* texels = ctx.texels;
    const int32_t lastColumn = ctx.texWidth - 1;
    const __m128i zero = _mm_setzero_si128();
    __m128i c00, c10, c01, c11;
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.t00 + k));
    bool adjacent;
    if (fastWrap) {
        const __m128i x0 = _mm_and_si128(first, _mm_set1_epi32(lastColumn));
        adjacent = _mm_movemask_epi8(_mm_cmpeq_epi32(x0, _mm_set1_epi32(lastColumn))) == 0;
    } else {
        // Both texel rows of a pixel share its columns: t11 - t01 is t10 - t00.
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.t10 + k));
        adjacent = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_sub_epi32(second, first), _mm_set1_epi32(1))) == 0xFFFF;
    }
    if (adjacent) {
        // No pixel wraps between its two columns: each row's pair is adjacent in memory.
        const __m128i top01 = PairsOfTwo(texels, row.t00 + k), top23 = PairsOfTwo(texels, row.t00 + k + 2);
        const __m128i bot01 = PairsOfTwo(texels, row.t01 + k), bot23 = PairsOfTwo(texels, row.t01 + k + 2);
        c00 = _mm_unpacklo_epi64(top01, top23);
        c10 = _mm_unpackhi_epi64(top01, top23);
        c01 = _mm_unpacklo_epi64(bot01, bot23);
        c11 = _mm_unpackhi_epi64(bot01, bot23);
    } else {
        c00 = Gather4(texels, row.t00 + k);
        c10 = Gather4(texels, row.t10 + k);
        c01 = Gather4(texels, row.t01 + k);
        c11 = Gather4(texels, row.t11 + k);
    }
    __m128i wxLo, wxHi;
    SpreadLanes4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.wx + k)), wxLo, wxHi);
    const __m128i topLo = RowSumLanes(_mm_unpacklo_epi8(c00, zero), _mm_unpacklo_epi8(c10, zero), wxLo);
    const __m128i topHi = RowSumLanes(_mm_unpackhi_epi8(c00, zero), _mm_unpackhi_epi8(c10, zero), wxHi);
    const __m128i botLo = RowSumLanes(_mm_unpacklo_epi8(c01, zero), _mm_unpacklo_epi8(c11, zero), wxLo);
    const __m128i botHi = RowSumLanes(_mm_unpackhi_epi8(c01, zero), _mm_unpackhi_epi8(c11, zero), wxHi);
    const __m128i wy = WeightPairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.wy + k)));
    return _mm_packus_epi16(ColumnLanes(topLo, botLo, _mm_shuffle_epi32(wy, 0x00), _mm_shuffle_epi32(wy, 0x55)),
                            ColumnLanes(topHi, botHi, _mm_shuffle_epi32(wy, 0xAA), _mm_shuffle_epi32(wy, 0xFF)));
}

// Bilinear of one pixel in 16-bit lanes: row 0's texels in the low half,
// row 1's in the high half.
inline uint32_t Bilinear1(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx, uint32_t wy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i left = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(c01), int(c00)), zero);
    const __m128i right = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(c11), int(c10)), zero);
    const __m128i rows = RowSumLanes(left, right, _mm_set1_epi16(short(wx)));
    const __m128i pair = _mm_set1_epi32(int((wy << 16) | (256 - wy)));
    const __m128i both = ColumnLanes(rows, _mm_unpackhi_epi64(rows, rows), pair, pair);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(both, both)));
}

// floor(x) of 4 values, as std::floor but for the sign of a zero result:
// below 2^23 in magnitude truncation corrected by one, beyond it x itself
// (whole already, or not a number).
inline __m128 Floor4(__m128 x) {
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    const __m128 down = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, x), _mm_set1_ps(1.0f)));
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    return _mm_or_ps(_mm_and_ps(small, down), _mm_andnot_ps(small, x));
}

// What TapsFromAddressed takes of one axis of 4 pixels (AxisAddressing). A
// zero's sign is lost in c * scale - bias or in the clamp, whose maximum
// gives lo for NaN.
inline __m128i AddressedCoordinate4(__m128 c, const AxisAddressing& a) {
    if (a.wrap) {
        c = _mm_sub_ps(c, Floor4(c));
    }
    __m128 t = _mm_sub_ps(_mm_mul_ps(c, _mm_set1_ps(a.scale)), _mm_set1_ps(a.bias));
    t = _mm_min_ps(_mm_max_ps(t, _mm_set1_ps(a.lo)), _mm_set1_ps(a.hi));
    const __m128i i = _mm_cvttps_epi32(t);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), t)));
}

// ScaledCoordinate of 4 pixels: floor(clamp(c * scale - bias)).
inline __m128i ScaledCoordinate4(__m128 c, float scale, float bias) {
    const __m128 bound = _mm_set1_ps(1073741824.0f);
    __m128 t = _mm_sub_ps(_mm_mul_ps(c, _mm_set1_ps(scale)), _mm_set1_ps(bias));
    t = _mm_min_ps(_mm_max_ps(t, _mm_sub_ps(_mm_setzero_ps(), bound)), bound);
    const __m128i i = _mm_cvttps_epi32(t);
    // floor: one less where truncation went up (negative fractions)
    const __m128 back = _mm_cvtepi32_ps(i);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(back, t)));
}

}  // namespace
}  // namespace raster
