// The bilinear filter of 8 x 8 blocks in AVX2: each row's texel offsets and
// weights, texels read as two spans of 8 per texel row, permuted into place,
// when a row's pixels lie within one span; else as a 64-bit pair per pixel;
// else (a pair wrapping round the texture's edge, or clamped to it) by
// gathers. The arithmetic is that of the per-pixel loop, to the bit: each
// texel row's sum a (256 - wx) + b wx is made exact in 16-bit lanes by a
// multiply-add of bytes, and the column's weighted sum is made and rounded
// once by a multiply-add of the two, as Bilinear.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "lane_math.h"
#include "row_avx2.h"
#include "shade_state.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// What the filter needs of one block row.
struct LinearRow8 {
    alignas(32) int32_t top[kBlockSize];     // first texel of each pixel's upper pair
    alignas(32) int32_t bottom[kBlockSize];  // and of its lower pair (addressed textures)
    alignas(32) int32_t right[kBlockSize];   // the second texel of the upper pair (addressed textures)
    __m256i wx;                              // bytes (255 - wx, wx) of the columns' weights
    __m256i wy;                              // pairs (256 - wy, wy) of the rows' weights
};

// What MakeLinearRow8 takes of a texture that wraps by masks, worked out
// once per block: ScaledCoordinate8's scales, bias and bounds, the masks
// and the row shift of TapsFromScaled.
struct MaskedTaps8 {
    __m256 scaleU, scaleV, bias, lowest, highest;
    __m256i maskU, maskV;
    __m128i shift;
};

RASTER_INLINE MaskedTaps8 MakeMaskedTaps8(const ShadeContext& ctx) {
    return {_mm256_set1_ps(float(ctx.texWidth) * 256.0f),
            _mm256_set1_ps(float(ctx.texHeight) * 256.0f),
            _mm256_set1_ps(128.0f),
            _mm256_set1_ps(-1073741824.0f),
            _mm256_set1_ps(1073741824.0f),
            _mm256_set1_epi32(ctx.texWidth - 1),
            _mm256_set1_epi32(ctx.texHeight - 1),
            _mm_cvtsi32_si128(ctx.texShift)};
}

// ScaledCoordinate8 with the constants at hand.
RASTER_INLINE __m256i MaskedCoordinate8(__m256 c, __m256 scale, const MaskedTaps8& k) {
    __m256 t = _mm256_sub_ps(_mm256_mul_ps(c, scale), k.bias);
    t = _mm256_min_ps(_mm256_max_ps(t, k.lowest), k.highest);
    return _mm256_cvttps_epi32(_mm256_floor_ps(t));
}

// Weight bytes (255 - wx, wx) and pairs (256 - wy, wy) from wx and wy.
RASTER_INLINE void StoreWeights(__m256i wx, __m256i wy, LinearRow8& out) {
    out.wx = _mm256_or_si256(_mm256_slli_epi32(wx, 8), _mm256_xor_si256(wx, _mm256_set1_epi32(255)));
    out.wy = _mm256_or_si256(_mm256_slli_epi32(wy, 16), _mm256_sub_epi32(_mm256_set1_epi32(256), wy));
}

// The row's LINEAR taps from 1/w, as TexelTaps8 gives them. A texture that
// wraps by masks keeps the upper pairs alone: the lower ones are a texel
// row further on, wrapped (FilterRow works them out where it needs them).
template <bool FastWrap>
RASTER_INLINE void MakeLinearRow8(const BlockColumns& c, const RasterTriangle& tri, const ShadeContext& ctx,
                                  const MaskedTaps8& k, float fy, __m256 w, LinearRow8& out) {
    if constexpr (FastWrap) {
        const TexCoords8 uv = TexCoordsAt(c, tri, fy, w);
        const __m256i su = MaskedCoordinate8(uv.u, k.scaleU, k);
        const __m256i sv = MaskedCoordinate8(uv.v, k.scaleV, k);
        const __m256i x0 = _mm256_and_si256(_mm256_srai_epi32(su, 8), k.maskU);
        const __m256i y0 = _mm256_and_si256(_mm256_srai_epi32(sv, 8), k.maskV);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.top), _mm256_add_epi32(_mm256_sll_epi32(y0, k.shift), x0));
        const __m256i low = _mm256_set1_epi32(255);
        StoreWeights(_mm256_and_si256(su, low), _mm256_and_si256(sv, low), out);
    } else {
        const TexelTaps<Int32x8> taps = TexelTaps8<Taps::Linear, false>(TexCoordsAt(c, tri, fy, w), ctx);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.top), __m256i(taps.t00));
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.bottom), __m256i(taps.t01));
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.right), __m256i(taps.t10));
        StoreWeights(__m256i(taps.wx), __m256i(taps.wy), out);
    }
}

// A texel row's pairs for 8 pixels: in each 16-bit lane one channel of a
// pixel's first texel (low byte) and of its second (high byte); `lo` holds
// pixels 0, 1 | 4, 5 and `hi` 2, 3 | 6, 7, as in Wide8.
struct Pairs8 {
    __m256i lo, hi;
};

// From the first and second texels of 8 pixels in pixel order.
RASTER_INLINE Pairs8 Interleave(__m256i first, __m256i second) {
    return {_mm256_unpacklo_epi8(first, second), _mm256_unpackhi_epi8(first, second)};
}

// Both texels of each pixel's pair in one row, where no pair wraps: one
// 64-bit load per pixel, its bytes interleaved.
RASTER_INLINE Pairs8 LoadPairs(const uint32_t* texels, const int32_t* offsets) {
    auto pair = [&](int a, int b) {
        const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + offsets[a]));
        return _mm_castpd_si128(
            _mm_loadh_pd(_mm_castsi128_pd(x), reinterpret_cast<const double*>(texels + offsets[b])));
    };
    // Per 128-bit half: a pixel's first texel, its second, the next pixel's first, its second.
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                                0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    return {_mm256_shuffle_epi8(Join(pair(0, 1), pair(4, 5)), interleave),
            _mm256_shuffle_epi8(Join(pair(2, 3), pair(6, 7)), interleave)};
}

// LoadPairs of the upper pairs at `offsets` from `upper` and of the lower
// ones, where every pixel's lower pair is as far on: at the same offsets
// from `lower`. Each offset is read once for both loads.
RASTER_INLINE void LoadPairRows(const uint32_t* upper, const uint32_t* lower, const int32_t* offsets, Pairs8& top,
                                Pairs8& bottom) {
    // Pixels a and b of both rows, each offset used at once for both.
    auto pairs = [&](int a, int b, __m128i& up, __m128i& down) {
        const int32_t i = offsets[a], j = offsets[b];
        auto load = [&](const uint32_t* texels) {
            const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + i));
            return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(x), reinterpret_cast<const double*>(texels + j)));
        };
        up = load(upper);
        down = load(lower);
    };
    __m128i up01, down01, up45, down45, up23, down23, up67, down67;
    pairs(0, 1, up01, down01);
    pairs(4, 5, up45, down45);
    pairs(2, 3, up23, down23);
    pairs(6, 7, up67, down67);
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                                0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    top = {_mm256_shuffle_epi8(Join(up01, up45), interleave), _mm256_shuffle_epi8(Join(up23, up67), interleave)};
    bottom = {_mm256_shuffle_epi8(Join(down01, down45), interleave),
              _mm256_shuffle_epi8(Join(down23, down67), interleave)};
}

// The same when some pair wraps from the last column to the first.
RASTER_INLINE Pairs8 GatherPairs(const uint32_t* texels, const int32_t* offsets, int32_t lastColumn) {
    const __m256i at = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets));
    const __m256i last = _mm256_set1_epi32(lastColumn);
    const __m256i x0 = _mm256_and_si256(at, last);
    const __m256i x1 = _mm256_and_si256(_mm256_add_epi32(x0, _mm256_set1_epi32(1)), last);
    const __m256i at1 = _mm256_add_epi32(_mm256_sub_epi32(at, x0), x1);
    const int* base = reinterpret_cast<const int*>(texels);
    return Interleave(_mm256_i32gather_epi32(base, at, 4), _mm256_i32gather_epi32(base, at1, 4));
}

// The same for a texture addressed axis by axis: the pixels' second texels
// at `second` in the upper row, and as far from the lower row's first.
RASTER_INLINE void GatherAddressed(const uint32_t* texels, const LinearRow8& row, Pairs8& top, Pairs8& bottom) {
    const __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(row.top));
    const __m256i second = _mm256_load_si256(reinterpret_cast<const __m256i*>(row.right));
    const __m256i below = _mm256_load_si256(reinterpret_cast<const __m256i*>(row.bottom));
    const __m256i belowSecond = _mm256_add_epi32(below, _mm256_sub_epi32(second, first));
    const int* base = reinterpret_cast<const int*>(texels);
    top = Interleave(_mm256_i32gather_epi32(base, first, 4), _mm256_i32gather_epi32(base, second, 4));
    bottom = Interleave(_mm256_i32gather_epi32(base, below, 4), _mm256_i32gather_epi32(base, belowSecond, 4));
}

// a (256 - wx) + b wx - 32640 in each lane from the pairs (a, b) and the
// weight bytes (255 - wx, wx): with a' = a - 128, b' = b - 128 as signed
// bytes, a' (255 - wx) + b' wx + a is that sum (at most 255 * 256) less
// 128 * 255, a signed lane for ColumnRound.
RASTER_INLINE Wide8 RowSum(const Pairs8& pairs, const Wide8& weights) {
    const __m256i flip = _mm256_set1_epi8(char(0x80));
    const __m256i firstByte = _mm256_set1_epi16(0xFF);
    auto lanes = [&](__m256i p, __m256i w) {
        const __m256i products = _mm256_maddubs_epi16(w, _mm256_xor_si256(p, flip));
        return _mm256_add_epi16(products, _mm256_and_si256(p, firstByte));
    };
    return {lanes(pairs.lo, weights.lo), lanes(pairs.hi, weights.hi)};
}

// round((top (256 - wy) + bottom wy) / 65536) in each lane, halves up, from
// the rows' sums as RowSum gives them; `pairs` holds pixel i's pair
// (256 - wy, wy) in 32-bit lane i. As the weights sum to 256, the offset
// takes 2^23 (128 levels) from the multiply-add and adds the half to round
// by. Wide8's lo holds pixels 0, 1 | 4, 5 and hi 2, 3 | 6, 7. The rows'
// sums are paired by blends rather than unpacks: channels 0 and 2 of each
// pixel in one register, 1 and 3 in another, so that one spread of the
// weights serves both and the two results' upper halves blend back into
// channel order without a pack. Biased: the values less 128, -128..127, left
// so for a caller that packs them to bytes with signed saturation and flips
// their top bits.
template <bool Biased, bool Uniform = false>
RASTER_INLINE Wide8 ColumnRound(const Wide8& top, const Wide8& bottom, __m256i pairs) {
    auto half = [&](__m256i t, __m256i b, __m256i weights) {
        const __m256i even = _mm256_blend_epi16(t, _mm256_slli_epi32(b, 16), 0xAA);
        const __m256i odd = _mm256_blend_epi16(_mm256_srli_epi32(t, 16), b, 0xAA);
        const __m256i sumEven = _mm256_madd_epi16(even, weights);
        const __m256i sumOdd = _mm256_madd_epi16(odd, weights);
        const __m256i biased = _mm256_blend_epi16(_mm256_srli_epi32(sumEven, 16), sumOdd, 0xAA);
        return Biased ? biased : _mm256_add_epi16(biased, _mm256_set1_epi16(128));
    };
    if constexpr (Uniform) {
        return {half(top.lo, bottom.lo, pairs), half(top.hi, bottom.hi, pairs)};  // every pixel's pair the same
    }
    return {half(top.lo, bottom.lo, _mm256_shuffle_epi32(pairs, 0x50)),
            half(top.hi, bottom.hi, _mm256_shuffle_epi32(pairs, 0xFA))};
}

// Two loads of 8 texels per texel row, picked from by permutation, when
// every pixel's first texel lies within 8 of the first pixel's (`start`),
// to its right, its second is the next in memory, and its lower pair is as
// far from its upper one as the first pixel's (`below` - `start`).
RASTER_INLINE void LoadSpans(const uint32_t* texels, int32_t start, int32_t below, __m256i pick, Pairs8& top,
                             Pairs8& bottom) {
    auto span = [&](int32_t at) {
        return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + at)), pick);
    };
    top = Interleave(span(start), span(start + 1));
    bottom = Interleave(span(below), span(below + 1));
}

// The bilinear filter of one row's 8 pixels, in 16-bit lanes. FastWrap:
// the texture wraps by masks, so a pair is adjacent unless its first texel
// ends its row, and its lower pair is a texel row on unless it lies in the
// last; where neither happens, each pixel's offset serves both its pairs.
// Spans are not tried there: whether a row's pixels lie within one changes
// from row to row on a surface in perspective, and the branch that chose
// cost more than the loads it saved. Else each of those is tested, and the
// spans are kept inside the texture. Biased as ColumnRound.
template <bool FastWrap, bool Biased>
RASTER_INLINE Wide8 FilterRow(const ShadeContext& ctx, const LinearRow8& row) {
    const uint32_t* texels = ctx.texels;
    const int32_t start = row.top[0];
    const __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(row.top));
    const __m256i pick = _mm256_sub_epi32(first, _mm256_set1_epi32(start));
    const bool near = _mm256_testz_si256(pick, _mm256_set1_epi32(~7));
    Pairs8 top, bottom;
    if constexpr (FastWrap) {
        // A texel row on, wrapped: sizes are powers of two and a first
        // texel's column is below the width.
        const int32_t lastColumn = ctx.texWidth - 1;
        const int32_t lastTexel = ctx.texWidth * ctx.texHeight - 1;
        // A pixel whose pair ends its texel row, or whose lower pair is the
        // texture's first row.
        const __m256i last = _mm256_set1_epi32(lastColumn);
        const __m256i apart = _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_and_si256(first, last), last),
                                              _mm256_cmpgt_epi32(first, _mm256_set1_epi32(lastTexel - ctx.texWidth)));
        if (_mm256_testz_si256(apart, apart)) {
            LoadPairRows(texels, texels + ctx.texWidth, row.top, top, bottom);
        } else {
            alignas(32) int32_t below[kBlockSize];
            _mm256_store_si256(reinterpret_cast<__m256i*>(below),
                               _mm256_and_si256(_mm256_add_epi32(first, _mm256_set1_epi32(ctx.texWidth)),
                                                _mm256_set1_epi32(lastTexel)));
            if (_mm256_testz_si256(_mm256_cmpeq_epi32(_mm256_and_si256(first, last), last), _mm256_set1_epi32(-1))) {
                top = LoadPairs(texels, row.top);
                bottom = LoadPairs(texels, below);
            } else {
                top = GatherPairs(texels, row.top, lastColumn);
                bottom = GatherPairs(texels, below, lastColumn);
            }
        }
    } else {
        const __m256i second = _mm256_load_si256(reinterpret_cast<const __m256i*>(row.right));
        const __m256i one = _mm256_set1_epi32(1);
        const __m256i all = _mm256_set1_epi32(-1);
        const bool adjacent = _mm256_testc_si256(_mm256_cmpeq_epi32(_mm256_sub_epi32(second, first), one), all);
        if (adjacent) {
            const int32_t below = row.bottom[0];
            const __m256i lower = _mm256_load_si256(reinterpret_cast<const __m256i*>(row.bottom));
            const __m256i rows = _mm256_sub_epi32(lower, first);
            const int64_t last = int64_t(ctx.texWidth) * ctx.texHeight - 9;  // the last start of a span
            const bool together = _mm256_testc_si256(_mm256_cmpeq_epi32(rows, _mm256_set1_epi32(below - start)), all);
            if (near && together && std::max(start, below) <= last) {
                LoadSpans(texels, start, below, pick, top, bottom);
            } else if (together) {
                // The offsets from the first pixel's pairs.
                alignas(32) int32_t along[kBlockSize];
                _mm256_store_si256(reinterpret_cast<__m256i*>(along), pick);
                LoadPairRows(texels + start, texels + below, along, top, bottom);
            } else {
                top = LoadPairs(texels, row.top);
                bottom = LoadPairs(texels, row.bottom);
            }
        } else {
            GatherAddressed(texels, row, top, bottom);
        }
    }
    const Wide8 wx = SpreadLanes8(row.wx);
    return ColumnRound<Biased>(RowSum(top, wx), RowSum(bottom, wx), row.wy);
}

// FilterRow of each row's taps as pass 2 of ShadeLinearBlock8 left them.
template <bool FastWrap>
struct TapsFilter {
    const ShadeContext& ctx;
    const LinearRow8* taps;

    template <bool Biased>
    RASTER_INLINE Wide8 Row(int j) const {
        return FilterRow<FastWrap, Biased>(ctx, taps[j]);
    }
};

// A block whose texture coordinates are separable: u the same down each
// column and v the same along each row, as on a quad facing the screen
// with its texture square to it (w the same everywhere, u not changing
// with y nor v with x). A masked texture's column taps and weights are then
// worked out once for the block and its row taps once per row, with the
// same operations on the same values as for each pixel, so to the bit.
struct SeparableColumns8 {
    alignas(32) int32_t x0[kBlockSize];  // each column's first texel, within its texel row
    __m256i pick;                        // x0 less the first column's
    Wide8 wx;                            // bytes (255 - wx, wx), spread over the channel lanes
    bool spans;                          // LoadSpans reads the pairs: all within 8, none reaching the row's end
    bool adjacent;                       // no pair wraps from the last column to the first
};

struct SeparableRows8 {
    alignas(32) int32_t sv[kBlockSize];  // ScaledCoordinate8 of v in each row
};

RASTER_INLINE bool Separable(const RasterTriangle& tri) {
    return tri.q.dx == 0.0f && tri.q.dy == 0.0f && tri.u.dy == 0.0f && tri.v.dx == 0.0f;
}

// The taps of a separable block. u + dy * fy is u itself at every row,
// v + dx * fx at every column (dy, dx zero); so each column's su comes from
// any row, and each row's sv from any column, here column 0, worked out for
// the 8 rows in one register: fy in lane j, the products dy * fy the same.
RASTER_INLINE void MakeSeparableTaps8(const ShadeContext& ctx, const RasterTriangle& tri, const BlockColumns& c,
                                      const MaskedTaps8& k, int by, SeparableColumns8& columns,
                                      SeparableRows8& rows) {
    const __m256 w = _mm256_div_ps(_mm256_set1_ps(1.0f), c.q);
    const float fy0 = float(by - tri.originY);
    const __m256i su = MaskedCoordinate8(_mm256_mul_ps(AtRow(c.u, tri.u, fy0), w), k.scaleU, k);
    const __m256i x0 = _mm256_and_si256(_mm256_srai_epi32(su, 8), k.maskU);
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns.x0), x0);
    const __m256i wx = _mm256_and_si256(su, _mm256_set1_epi32(255));
    columns.wx = SpreadLanes8(_mm256_or_si256(_mm256_slli_epi32(wx, 8), _mm256_xor_si256(wx, _mm256_set1_epi32(255))));
    const int32_t lastColumn = ctx.texWidth - 1;
    const int32_t start = columns.x0[0];
    columns.pick = _mm256_sub_epi32(x0, _mm256_set1_epi32(start));
    columns.spans = _mm256_testz_si256(columns.pick, _mm256_set1_epi32(~7)) && start <= lastColumn - 8;
    columns.adjacent = _mm256_testz_si256(_mm256_cmpeq_epi32(x0, k.maskU), _mm256_set1_epi32(-1));
    const __m256 fy = _mm256_add_ps(_mm256_set1_ps(fy0), _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0));
    const __m256 v = _mm256_add_ps(_mm256_set1_ps(_mm256_cvtss_f32(c.v)), _mm256_mul_ps(_mm256_set1_ps(tri.v.dy), fy));
    const __m256i sv = MaskedCoordinate8(_mm256_mul_ps(v, _mm256_set1_ps(_mm256_cvtss_f32(w))), k.scaleV, k);
    _mm256_store_si256(reinterpret_cast<__m256i*>(rows.sv), sv);
}

// The filter of a separable block's rows, the texels read as FilterRow
// reads them for a masked texture.
struct SeparableFilter {
    const ShadeContext& ctx;
    const SeparableColumns8& columns;
    const SeparableRows8& rows;

    template <bool Biased>
    RASTER_INLINE Wide8 Row(int j) const {
        const int32_t sv = rows.sv[j];
        const int32_t y0 = (sv >> 8) & (ctx.texHeight - 1);
        const uint32_t* upper = ctx.texels + (y0 << ctx.texShift);
        const uint32_t* lower = ctx.texels + (((y0 + 1) & (ctx.texHeight - 1)) << ctx.texShift);
        Pairs8 top, bottom;
        if (columns.spans) {
            LoadSpans(upper, columns.x0[0], int32_t(lower - upper) + columns.x0[0], columns.pick, top, bottom);
        } else if (columns.adjacent) {
            top = LoadPairs(upper, columns.x0);
            bottom = LoadPairs(lower, columns.x0);
        } else {
            top = GatherPairs(upper, columns.x0, ctx.texWidth - 1);
            bottom = GatherPairs(lower, columns.x0, ctx.texWidth - 1);
        }
        const uint32_t wy = uint32_t(sv) & 255u;
        return ColumnRound<Biased, true>(RowSum(top, columns.wx), RowSum(bottom, columns.wx),
                                         _mm256_set1_epi32(int((wy << 16) | (256 - wy))));
    }
};

}  // namespace
}  // namespace raster
