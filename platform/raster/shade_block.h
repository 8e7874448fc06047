// Block shaders: one loop per state combination, chosen once per draw, over
// the kernels K of one instruction set (kernels_*.h). Included by that
// instruction set's translation unit, which names its table SelectShader...
// with SelectShaderOf<K>.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "lane_math.h"
#include "pixel_ops.h"
#include "sampler.h"
#include "shade.h"
#include "shade_state.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// Texels per pixel along the steeper screen axis, squared, for choosing
// between the magnification and minification filters.
inline float FootprintSquared(const RasterTriangle& tri, const ShadeContext& ctx, float w, float u, float v) {
    const float sw = w * float(ctx.texWidth), sh = w * float(ctx.texHeight);
    const float dudx = (tri.u.dx - u * tri.q.dx) * sw;
    const float dvdx = (tri.v.dx - v * tri.q.dx) * sh;
    const float dudy = (tri.u.dy - u * tri.q.dy) * sw;
    const float dvdy = (tri.v.dy - v * tri.q.dy) * sh;
    return std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
}

// The texel of pixel i of the row (0 untextured).
template <class K, class S>
RASTER_INLINE uint32_t PixelTexel(const ShadeContext& ctx, const RasterTriangle& tri, const RowValues& row, int i) {
    if constexpr (S::kTaps == Taps::Linear) {
        const uint32_t* t = ctx.texels;
        return K::BilinearPixel(t[row.t00[i]], t[row.t10[i]], t[row.t01[i]], t[row.t11[i]], uint32_t(row.wx[i]),
                                uint32_t(row.wy[i])) |
               ctx.texAlphaOr;
    } else if constexpr (S::kTaps == Taps::Point) {
        return ctx.texels[row.t00[i]] | ctx.texAlphaOr;
    } else if constexpr (S::kTexture == TextureMode::Point) {
        return SamplePoint<false>(ctx, row.u[i], row.v[i]);
    } else if constexpr (S::kTexture == TextureMode::Linear) {
        return SampleLinear<false>(ctx, row.u[i], row.v[i]);
    } else if constexpr (S::kTexture == TextureMode::PerPixel) {
        // Magnification when a pixel spans at most one texel.
        const float u = row.u[i], v = row.v[i];
        const bool magnified = FootprintSquared(tri, ctx, row.w[i], u, v) <= 1.0f;
        if (ctx.fastWrap) {
            return magnified == ctx.magLinear ? SampleLinear<true>(ctx, u, v) : SamplePoint<true>(ctx, u, v);
        }
        return magnified == ctx.magLinear ? SampleLinear<false>(ctx, u, v) : SamplePoint<false>(ctx, u, v);
    } else {
        return 0;
    }
}

// One pixel, whose values `row` holds at i: texel, stage, alpha test,
// blend, stores at `colour` and `depth`. fixed1, fixed2: the Batch's, with
// a constant diffuse.
template <class K, class S>
RASTER_INLINE void ShadePixel(const ShadeContext& ctx, const RasterTriangle& tri, uint32_t fixed1, uint32_t fixed2,
                              const RowValues& row, int i, uint32_t* colour, uint16_t* depth) {
    if constexpr (S::kDiffuseVaries) {
        fixed1 = (row.diffuse[i] & ctx.diff1) | ctx.white1;
        fixed2 = (row.diffuse[i] & ctx.diff2) | ctx.white2;
    }
    const uint32_t texel = PixelTexel<K, S>(ctx, tri, row, i);
    uint32_t out = StageOperand(texel, ctx.tex1, fixed1);
    if (ctx.modulate) {
        out = ModulateArgb(out, StageOperand(texel, ctx.tex2, fixed2));
    }
    if (ctx.alphaTest) {
        if (!ComparePasses(ctx.alphaFunc, out >> 24, ctx.alphaRef)) {
            return;
        }
    }
    if constexpr (S::kBlend) {
        out = Blend(ctx, out, colour);
    }
    *colour = out;
    if (S::kDepthTest && ctx.depthWrite) {
        *depth = uint16_t(row.depth[i]);
    }
}

// The pixels set in `live` one at a time.
template <class K, class S>
RASTER_INLINE void ShadePixels(const ShadeContext& ctx, const RasterTriangle& tri, const typename K::Batch& batch,
                               const RowValues& row, uint32_t live, uint32_t* colourRow, uint16_t* depthRow) {
    for (int i = 0; i < kBlockSize; ++i) {
        if (((live >> i) & 1u) != 0) {
            ShadePixel<K, S>(ctx, tri, batch.fixed1, batch.fixed2, row, i, colourRow + i,
                             S::kDepthTest ? depthRow + i : nullptr);
        }
    }
}

template <class K, class S>
RASTER_INLINE void ShadeBlock(const ShadeContext& ctx, const RasterTriangle& tri, const typename K::Batch& batch, int bx,
                              int by, uint64_t mask) {
    const typename K::Block block = K::template StartBlock<S>(ctx, tri, bx);
    if (K::template ShadeWholeBlock<S>(ctx, tri, batch, block, bx, by, mask)) {
        return;
    }
    RowValues row;
    for (int j = 0; j < kBlockSize; ++j) {
        const uint32_t rowMask = uint32_t(mask >> (j * kBlockSize)) & 0xFFu;
        if (rowMask == 0) {
            continue;
        }
        const int py = by + j;
        const float fy = float(py - tri.originY);
        uint32_t* colourRow = ctx.colour + py * ctx.colourPitch + bx;
        uint16_t* depthRow = S::kDepthTest ? ctx.depth + py * ctx.depthPitch + bx : nullptr;
        if (K::template ShadeRowInside<S>(ctx, tri, batch, block, fy, rowMask, colourRow, depthRow)) {
            continue;
        }
        uint32_t live = rowMask;
        if constexpr (S::kDepthTest) {
            // Early depth test for the whole row; the rest is evaluated only if some pixel passes.
            K::EvaluateDepth(block, tri, fy, row);
            live = rowMask == 0xFFu ? K::DepthPassesCoveredRow(batch, row, depthRow)
                                    : DepthPassesEach(ctx.depthFunc, row, rowMask, depthRow);
            if (live == 0) {
                continue;
            }
        }
        K::template EvaluateRow<S>(block, tri, ctx, fy, row);
        if (rowMask == 0xFFu && K::template ShadeCoveredRow<S>(ctx, tri, batch, row, live, colourRow, depthRow)) {
            continue;
        }
        ShadePixels<K, S>(ctx, tri, batch, row, live, colourRow, depthRow);
    }
}

// A batch of one block row's blocks, with what does not change from block
// to block worked out once.
template <class K, class S>
void ShadeBlocks(const ShadeContext& shared, const RasterTriangle& tri, int by, const CoveredBlock* blocks,
                 int count) {
    // A local copy: the pixel stores cannot alias it, so its fields stay in registers.
    const ShadeContext ctx = shared;
    const typename K::Batch batch = K::template StartBatch<S>(ctx, tri);
    for (int b = 0; b < count; ++b) {
        ShadeBlock<K, S>(ctx, tri, batch, blocks[b].x, by, blocks[b].mask);
    }
}

// A small triangle's pixels (PixelShader) one by one: each with the same
// steps, in the same order, as the block loop's pixel by pixel path, with
// none of the set-up of blocks and rows.
template <class K, class S>
void ShadeSmall(const ShadeContext& shared, const RasterTriangle& tri, int left, int top, uint64_t mask) {
    if (K::template ShadeSmallWhole<S>(shared, tri, left, top, mask)) {
        return;
    }
    // A local copy: the pixel stores cannot alias it, so its fields stay in registers.
    const ShadeContext ctx = shared;
    const uint32_t fixed1 = (tri.diffuse & ctx.diff1) | ctx.white1;
    const uint32_t fixed2 = (tri.diffuse & ctx.diff2) | ctx.white2;
    while (mask != 0) {
        // Up to 8 pixels evaluated together, then shaded one by one.
        SmallPixels pixels;
        int count = 0;
        for (; mask != 0 && count < kBlockSize; mask &= mask - 1, ++count) {
            const int bit = __builtin_ctzll(mask);
            pixels.x[count] = left + (bit % kBlockSize);
            pixels.y[count] = top + (bit / kBlockSize);
        }
        for (int i = count; i < kBlockSize; ++i) {  // lanes past the last: any pixel will do
            pixels.x[i] = pixels.x[0];
            pixels.y[i] = pixels.y[0];
        }
        K::template EvaluateSmall<S>(tri, ctx, pixels, count);
        if (K::template ShadeSmallLanes<S>(ctx, tri, fixed1, fixed2, pixels, count)) {
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const int x = pixels.x[i], y = pixels.y[i];
            uint32_t* colour = ctx.colour + y * ctx.colourPitch + x;
            uint16_t* depth = S::kDepthTest ? ctx.depth + y * ctx.depthPitch + x : nullptr;
            if constexpr (S::kDepthTest) {
                if (!ComparePasses(ctx.depthFunc, uint32_t(pixels.values.depth[i]), *depth)) {
                    continue;
                }
            }
            ShadePixel<K, S>(ctx, tri, fixed1, fixed2, pixels.values, i, colour, depth);
        }
    }
}

// The table of every combination, indexed by ShaderIndex.
constexpr size_t kTextureModes = 4;
constexpr size_t kShaderCount = kTextureModes * 2 * 2 * 2 * 2;

constexpr size_t ShaderIndex(TextureMode tex, bool fastWrap, bool diffuseVaries, bool depthTest, bool blend) {
    size_t index = size_t(tex);
    index = index * 2 + fastWrap;
    index = index * 2 + diffuseVaries;
    index = index * 2 + depthTest;
    index = index * 2 + blend;
    return index;
}

// The state of table entry Index: the wrap flag is part of LINEAR's alone,
// so the other modes' two entries share one loop.
template <size_t Index>
using StateAt = ShaderState<TextureMode(Index / 16), TextureMode(Index / 16) == TextureMode::Linear && Index / 8 % 2,
                            bool(Index / 4 % 2), bool(Index / 2 % 2), bool(Index % 2)>;

inline size_t IndexOf(const ShaderKey& key) {
    return ShaderIndex(key.texture, key.fastWrap, key.diffuseVaries, key.depth != DepthMode::Off, key.blend);
}

template <class K, size_t... Indices>
constexpr std::array<PixelShader, sizeof...(Indices)> MakeSmallTable(std::index_sequence<Indices...>) {
    return {&ShadeSmall<K, StateAt<Indices>>...};
}

// The block shaders of one texture mode, entries First onwards.
constexpr size_t kModeShaders = kShaderCount / kTextureModes;

template <class K, size_t First, size_t... Offsets>
constexpr std::array<BlockShader, sizeof...(Offsets)> MakeModeTable(std::index_sequence<Offsets...>) {
    static_assert(((ShaderIndex(StateAt<First + Offsets>::kTexture, (First + Offsets) / 8 % 2,
                                StateAt<First + Offsets>::kDiffuseVaries, StateAt<First + Offsets>::kDepthTest,
                                StateAt<First + Offsets>::kBlend) == First + Offsets) &&
                   ...));
    return {&ShadeBlocks<K, StateAt<First + Offsets>>...};
}

template <class K, TextureMode Tex>
constexpr std::array<BlockShader, kModeShaders> s_shaders =
    MakeModeTable<K, size_t(Tex) * kModeShaders>(std::make_index_sequence<kModeShaders>());

template <class K>
constexpr std::array<PixelShader, kShaderCount> s_smallShaders =
    MakeSmallTable<K>(std::make_index_sequence<kShaderCount>());

// The shader of kernel set K for `key`, whose texture mode is Tex: a
// translation unit may compile one mode's shaders alone.
template <class K, TextureMode Tex>
BlockShader SelectModeShaderOf(const ShaderKey& key) {
    return s_shaders<K, Tex>[IndexOf(key) % kModeShaders];
}

// The shader of kernel set K for `key`; LINEAR's from `Linear`, which may
// be another translation unit's.
template <class K, BlockShader (*Linear)(const ShaderKey&) = &SelectModeShaderOf<K, TextureMode::Linear>>
BlockShader SelectShaderOf(const ShaderKey& key) {
    switch (key.texture) {
        case TextureMode::None:
            return SelectModeShaderOf<K, TextureMode::None>(key);
        case TextureMode::Point:
            return SelectModeShaderOf<K, TextureMode::Point>(key);
        case TextureMode::Linear:
            return Linear(key);
        case TextureMode::PerPixel:
            return SelectModeShaderOf<K, TextureMode::PerPixel>(key);
    }
    return nullptr;
}

// The same for small triangles, pixel by pixel.
template <class K>
PixelShader SelectPixelShaderOf(const ShaderKey& key) {
    return s_smallShaders<K>[IndexOf(key)];
}

}  // namespace
}  // namespace raster
