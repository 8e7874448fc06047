// A small triangle's pixels (at most 8 x 8 from its corner) shaded eight at
// a time in AVX2, each lane one pixel wherever it lies in the rectangle:
// evaluation, early depth test, texels, stage, alpha test and blend stay in
// registers, and only the pixels' own colours and depths are read and
// written, each in its place. Every step is the lane form of the per-pixel
// one, with the IEEE operations in the same order, so the bits are the same.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "block_linear_avx2.h"
#include "lane_math.h"
#include "pixel_ops.h"
#include "row_avx2.h"
#include "sampler.h"
#include "shade_state.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// Offsets of the 8 rows from the corner stay inside 32-bit lanes.
constexpr ptrdiff_t kMaxSmallPitch = ptrdiff_t(1) << 27;

// Plane::At of 8 pixels, in its order: base + dx * fx + dy * fy.
RASTER_INLINE __m256 PlaneAt8(const Plane& p, __m256 fx, __m256 fy) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(p.base), _mm256_mul_ps(_mm256_set1_ps(p.dx), fx)),
                         _mm256_mul_ps(_mm256_set1_ps(p.dy), fy));
}

// The texels of 8 pixels at u, v by taps of kind T, with the format's alpha.
template <Taps T, bool FastWrap>
RASTER_INLINE Uint32x8 TexelsAt8(const ShadeContext& ctx, const TexCoords8& uv) {
    const TexelTaps<Int32x8> taps = TexelTaps8<T, FastWrap>(uv, ctx);
    if constexpr (T == Taps::Linear) {
        LinearRow8 row;
        // As MakeLinearRow8: a texture that wraps by masks needs the upper pairs alone.
        _mm256_store_si256(reinterpret_cast<__m256i*>(row.top), __m256i(taps.t00));
        if constexpr (!FastWrap) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(row.bottom), __m256i(taps.t01));
            _mm256_store_si256(reinterpret_cast<__m256i*>(row.right), __m256i(taps.t10));
        }
        StoreWeights(__m256i(taps.wx), __m256i(taps.wy), row);
        return Uint32x8(Narrow(FilterRow<FastWrap, false>(ctx, row))) | ctx.texAlphaOr;
    } else {
        return Uint32x8(_mm256_i32gather_epi32(reinterpret_cast<const int*>(ctx.texels), __m256i(taps.t00), 4)) |
               ctx.texAlphaOr;
    }
}

// The same with the addressing chosen as it runs.
template <Taps T>
RASTER_INLINE Uint32x8 TexelsAt8(const ShadeContext& ctx, const TexCoords8& uv, bool fastWrap) {
    return fastWrap ? TexelsAt8<T, true>(ctx, uv) : TexelsAt8<T, false>(ctx, uv);
}

// The lanes of 8 pixels that take the LINEAR filter where the magnification
// and minification filters differ: FootprintSquared in lanes, its maximum
// taken as std::max takes it (the first operand for NaN), then at most 1
// for magnification.
RASTER_INLINE __m256 LinearLanes8(const ShadeContext& ctx, const RasterTriangle& tri, __m256 w, const TexCoords8& uv) {
    const __m256 sw = _mm256_mul_ps(w, _mm256_set1_ps(float(ctx.texWidth)));
    const __m256 sh = _mm256_mul_ps(w, _mm256_set1_ps(float(ctx.texHeight)));
    auto slope = [](float d, __m256 c, float qd, __m256 scale) {
        return _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(d), _mm256_mul_ps(c, _mm256_set1_ps(qd))), scale);
    };
    const __m256 dudx = slope(tri.u.dx, uv.u, tri.q.dx, sw), dvdx = slope(tri.v.dx, uv.v, tri.q.dx, sh);
    const __m256 dudy = slope(tri.u.dy, uv.u, tri.q.dy, sw), dvdy = slope(tri.v.dy, uv.v, tri.q.dy, sh);
    const __m256 alongX = _mm256_add_ps(_mm256_mul_ps(dudx, dudx), _mm256_mul_ps(dvdx, dvdx));
    const __m256 alongY = _mm256_add_ps(_mm256_mul_ps(dudy, dudy), _mm256_mul_ps(dvdy, dvdy));
    // std::max(a, b) is a < b ? b : a; the instruction's max(b, a) is b > a ? b : a.
    const __m256 magnified = _mm256_cmp_ps(_mm256_max_ps(alongY, alongX), _mm256_set1_ps(1.0f), _CMP_LE_OQ);
    return ctx.magLinear ? magnified : _mm256_xor_ps(magnified, _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
}

// The texels of 8 pixels of a triangle at u, v with 1/w, for the state's
// taps, or for filters chosen at each pixel (each kind worked out only if
// some lane takes it).
template <class S>
RASTER_INLINE Uint32x8 Texels8(const ShadeContext& ctx, const RasterTriangle& tri, __m256 w, const TexCoords8& uv) {
    if constexpr (S::kTexture == TextureMode::PerPixel) {
        const __m256 linear = LinearLanes8(ctx, tri, w, uv);
        const int bits = _mm256_movemask_ps(linear);
        if (bits == 0) {
            return TexelsAt8<Taps::Point>(ctx, uv, S::FastWrap(ctx));
        }
        if (bits == 0xFF) {
            return TexelsAt8<Taps::Linear>(ctx, uv, S::FastWrap(ctx));
        }
        return Uint32x8(_mm256_castps_si256(_mm256_blendv_ps(
            _mm256_castsi256_ps(__m256i(TexelsAt8<Taps::Point>(ctx, uv, S::FastWrap(ctx)))),
            _mm256_castsi256_ps(__m256i(TexelsAt8<Taps::Linear>(ctx, uv, S::FastWrap(ctx)))), linear)));
    } else {
        (void)tri;
        (void)w;
        return TexelsAt8<S::kTaps>(ctx, uv, S::FastWrap(ctx));
    }
}

// The values of one triangle, or of two shaded together, that a lane reads:
// with `kPair`, lanes from `second` on take the second triangle's.
template <bool kPair>
struct SmallLanes {
    const RasterTriangle& a;
    const RasterTriangle& b;
    __m256 second;  // kPair: all ones in the second triangle's lanes

    // Plane::At of 8 pixels, each lane with its own triangle's plane.
    RASTER_INLINE __m256 At(Plane RasterTriangle::*plane, __m256 fx, __m256 fy) const {
        if constexpr (kPair) {
            const Plane& p = a.*plane;
            const Plane& q = b.*plane;
            const __m256 base = _mm256_blendv_ps(_mm256_set1_ps(p.base), _mm256_set1_ps(q.base), second);
            const __m256 dx = _mm256_blendv_ps(_mm256_set1_ps(p.dx), _mm256_set1_ps(q.dx), second);
            const __m256 dy = _mm256_blendv_ps(_mm256_set1_ps(p.dy), _mm256_set1_ps(q.dy), second);
            return _mm256_add_ps(_mm256_add_ps(base, _mm256_mul_ps(dx, fx)), _mm256_mul_ps(dy, fy));
        } else {
            return PlaneAt8(a.*plane, fx, fy);
        }
    }
    RASTER_INLINE __m256 Colour(int c, __m256 fx, __m256 fy) const {
        if constexpr (kPair) {
            const Plane& p = a.colour[c];
            const Plane& q = b.colour[c];
            const __m256 base = _mm256_blendv_ps(_mm256_set1_ps(p.base), _mm256_set1_ps(q.base), second);
            const __m256 dx = _mm256_blendv_ps(_mm256_set1_ps(p.dx), _mm256_set1_ps(q.dx), second);
            const __m256 dy = _mm256_blendv_ps(_mm256_set1_ps(p.dy), _mm256_set1_ps(q.dy), second);
            return _mm256_add_ps(_mm256_add_ps(base, _mm256_mul_ps(dx, fx)), _mm256_mul_ps(dy, fy));
        } else {
            return PlaneAt8(a.colour[c], fx, fy);
        }
    }
    // One value of each triangle, by lane.
    RASTER_INLINE __m256i Choose(int32_t first, int32_t other) const {
        if constexpr (kPair) {
            return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_set1_epi32(first)),
                                                        _mm256_castsi256_ps(_mm256_set1_epi32(other)), second));
        } else {
            return _mm256_set1_epi32(first);
        }
    }
};

// Up to 8 pixels of `bits` (a byte each: row * 8 + column from the corner;
// lanes past `count` repeat the first) shaded in the lanes; `colourCorner`
// and `depthCorner` are the corner's pixels.
template <class S, bool kPair>
RASTER_INLINE void ShadeSmallLanes8(const ShadeContext& ctx, const SmallLanes<kPair>& lanes, int left, int top,
                                    uint64_t bits, int count, uint32_t* colourCorner, uint16_t* depthCorner) {
    static_assert(!kPair || S::kTexture != TextureMode::PerPixel, "the filter's choice reads one triangle's slopes");
    const ptrdiff_t colourPitch = ctx.colourPitch, depthPitch = S::kDepthTest ? ctx.depthPitch : 0;
    const __m256i colourPitches = _mm256_set1_epi32(int32_t(colourPitch));
    const __m256i depthPitches = _mm256_set1_epi32(int32_t(depthPitch));
    const __m256i toX = lanes.Choose(left - lanes.a.originX, left - lanes.b.originX);
    const __m256i toY = lanes.Choose(top - lanes.a.originY, top - lanes.b.originY);
    const Compare depthFunc = ctx.depthFunc, alphaFunc = ctx.alphaFunc;
    uint32_t live = (1u << count) - 1u;
    const __m256i bit = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(bits)));
    const __m256i column = _mm256_and_si256(bit, _mm256_set1_epi32(kBlockSize - 1));
    const __m256i row = _mm256_srli_epi32(bit, 3);
    // float(x - originX) and float(y - originY), as the other forms.
    const __m256 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(column, toX));
    const __m256 fy = _mm256_cvtepi32_ps(_mm256_add_epi32(row, toY));
    [[maybe_unused]] alignas(32) int32_t depthAt[kBlockSize];
    [[maybe_unused]] alignas(32) int32_t depthValues[kBlockSize];
    if constexpr (S::kDepthTest) {
        const __m256 z = _mm256_min_ps(_mm256_max_ps(lanes.At(&RasterTriangle::depth, fx, fy), _mm256_setzero_ps()),
                                       _mm256_set1_ps(65535.0f));
        const __m256i depth = _mm256_cvttps_epi32(_mm256_add_ps(z, _mm256_set1_ps(0.5f)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(depthValues), depth);
        _mm256_store_si256(reinterpret_cast<__m256i*>(depthAt),
                           _mm256_add_epi32(_mm256_mullo_epi32(row, depthPitches), column));
        const __m256i stored = _mm256_setr_epi32(
            depthCorner[depthAt[0]], depthCorner[depthAt[1]], depthCorner[depthAt[2]], depthCorner[depthAt[3]],
            depthCorner[depthAt[4]], depthCorner[depthAt[5]], depthCorner[depthAt[6]], depthCorner[depthAt[7]]);
        live &= PassBitsOf8(depthFunc, depth, stored);
        if (live == 0) {
            return;
        }
    }
    Uint32x8 texel = {};
    Uint32x8 first = {}, second = {};
    if constexpr (S::kNeedW) {
        const __m256 w = _mm256_div_ps(_mm256_set1_ps(1.0f), lanes.At(&RasterTriangle::q, fx, fy));
        if constexpr (S::kTextured) {
            const TexCoords8 uv{_mm256_mul_ps(lanes.At(&RasterTriangle::u, fx, fy), w),
                                _mm256_mul_ps(lanes.At(&RasterTriangle::v, fx, fy), w)};
            texel = Texels8<S>(ctx, lanes.a, w, uv);
        }
        if constexpr (S::kDiffuseVaries) {
            // Every channel: a test of which are read costs more here, a few pixels a triangle.
            const Uint32x8 diffuse =
                Uint32x8(DiffuseOf8(w, ~0u, [&](int c) { return lanes.Colour(c, fx, fy); }));
            first = (diffuse & ctx.diff1) | ctx.white1;
            second = (diffuse & ctx.diff2) | ctx.white2;
        }
    }
    if constexpr (!S::kDiffuseVaries) {
        const uint32_t a = lanes.a.diffuse, b = lanes.b.diffuse;
        first = first | Uint32x8(lanes.Choose(int32_t((a & ctx.diff1) | ctx.white1), int32_t((b & ctx.diff1) | ctx.white1)));
        second = second | Uint32x8(lanes.Choose(int32_t((a & ctx.diff2) | ctx.white2), int32_t((b & ctx.diff2) | ctx.white2)));
    }
    __m256i out = __m256i((texel & ctx.tex1) | first);
    if (ctx.modulate) {
        out = Modulate8(out, __m256i((texel & ctx.tex2) | second));
    }
    if (ctx.alphaTest) {
        live &= PassBitsOf8(alphaFunc, _mm256_srli_epi32(out, 24), _mm256_set1_epi32(int(ctx.alphaRef)));
        if (live == 0) {
            return;
        }
    }
    alignas(32) int32_t at[kBlockSize];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(_mm256_mullo_epi32(row, colourPitches), column));
    if constexpr (S::kBlend) {
        // Pixels whose factors are (255, 0) keep the source; if all do, the destination is not read.
        const SourceFactors<Uint32x8> f = SourceFactorsOf(Uint32x8(out), ctx);
        if ((LaneBits8(__m256i(KeepsSource(f))) & live) != live) {
            // Loads one by one: a gather waits longer for them.
            const __m256i dst = _mm256_setr_epi32(
                int(colourCorner[at[0]]), int(colourCorner[at[1]]), int(colourCorner[at[2]]),
                int(colourCorner[at[3]]), int(colourCorner[at[4]]), int(colourCorner[at[5]]),
                int(colourCorner[at[6]]), int(colourCorner[at[7]]));
            out = ctx.blendInLanes ? BlendLanes8(out, dst, __m256i(f.fs), __m256i(f.fd))
                                   : BlendSaturating8(out, dst, __m256i(f.fs), __m256i(f.fd));
        }
    }
    alignas(32) uint32_t result[kBlockSize];
    _mm256_store_si256(reinterpret_cast<__m256i*>(result), out);
    for (uint32_t written = live; written != 0; written &= written - 1) {
        const int i = __builtin_ctz(written);
        colourCorner[at[i]] = result[i];
        if (S::kDepthTest && ctx.depthWrite) {
            depthCorner[depthAt[i]] = uint16_t(depthValues[i]);
        }
    }
}

// The bit positions of `mask` a byte each from byte `count` on, while
// fewer than 8; `mask` keeps those not taken.
RASTER_INLINE uint64_t TakeBits(uint64_t& mask, int& count, uint64_t bits) {
    for (; mask != 0 && count < kBlockSize; mask &= mask - 1, ++count) {
        bits |= uint64_t(__builtin_ctzll(mask)) << (8 * count);
    }
    return bits;
}

// Lanes past the last (count of 8) repeat the first, so that every address
// they make is a pixel's; they are never written.
RASTER_INLINE uint64_t RepeatFirst(uint64_t bits, int count) {
    return count < kBlockSize ? bits | (bits & 0xFFu) * (0x0101010101010101ull << (8 * count)) : bits;
}

// The buffers' pitches keep the offsets of 8 rows from a corner in 32 bits.
template <class S>
RASTER_INLINE bool SmallPitchesFit(const ShadeContext& ctx) {
    const ptrdiff_t colourPitch = ctx.colourPitch, depthPitch = S::kDepthTest ? ctx.depthPitch : 0;
    return colourPitch >= 0 && colourPitch <= kMaxSmallPitch && depthPitch >= 0 && depthPitch <= kMaxSmallPitch;
}

// The pixels of `mask` (bit row * 8 + column for the pixel at (left +
// column, top + row)); false, with nothing done, for buffers too large for
// 32-bit offsets.
template <class S>
RASTER_INLINE bool ShadeSmall8(const ShadeContext& ctx, const RasterTriangle& tri, int left, int top, uint64_t mask) {
    if (!SmallPitchesFit<S>(ctx)) {
        return false;
    }
    uint32_t* const colourCorner = ctx.colour + top * ctx.colourPitch + left;
    uint16_t* const depthCorner = S::kDepthTest ? ctx.depth + top * ctx.depthPitch + left : nullptr;
    const SmallLanes<false> lanes{tri, tri, _mm256_setzero_ps()};
    while (mask != 0) {
        // Their bits a byte each, gathered in a register: bytes stored
        // one by one and loaded whole would wait for the stores.
        int count = 0;
        const uint64_t bits = TakeBits(mask, count, 0);
        ShadeSmallLanes8<S, false>(ctx, lanes, left, top, RepeatFirst(bits, count), count, colourCorner,
                                   depthCorner);
    }
    return true;
}

// Two small triangles at once (PixelPairShader): the pixels of `maskA` of
// `a` in the first lanes, then those of `maskB` of `b`, none in both, so
// that neither reads what the other writes. False, with nothing done, for
// more than 8 pixels in all and where ShadeSmall8 would refuse.
template <class S>
RASTER_INLINE bool ShadeSmallPair8(const ShadeContext& ctx, const RasterTriangle& a, const RasterTriangle& b, int left,
                                   int top, uint64_t maskA, uint64_t maskB) {
    if constexpr (S::kTextured && S::kTaps == Taps::None) {
        return false;
    } else {
        if (__builtin_popcountll(maskA) + __builtin_popcountll(maskB) > kBlockSize || !SmallPitchesFit<S>(ctx)) {
            return false;
        }
        uint32_t* const colourCorner = ctx.colour + top * ctx.colourPitch + left;
        uint16_t* const depthCorner = S::kDepthTest ? ctx.depth + top * ctx.depthPitch + left : nullptr;
        int count = 0;
        uint64_t bits = TakeBits(maskA, count, 0);
        const int countA = count;
        bits = TakeBits(maskB, count, bits);
        const __m256 second = _mm256_castsi256_ps(
            _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(countA - 1)));
        const SmallLanes<true> lanes{a, b, second};
        ShadeSmallLanes8<S, true>(ctx, lanes, left, top, RepeatFirst(bits, count), count, colourCorner, depthCorner);
        return true;
    }
}

}  // namespace
}  // namespace raster
