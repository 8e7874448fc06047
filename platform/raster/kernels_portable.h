// The portable kernels: plain C++, one pixel at a time. The reference the
// SIMD kernels must match to the bit; every kernel set offers the same
// members, which the block loop (shade_block.h) calls.
#pragma once

#include <cstdint>

#include "lane_math.h"
#include "pixel_ops.h"
#include "sampler.h"
#include "shade_state.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// Bits 0..7: the pixels of `pixels` whose depth passes the test against the
// stored row. Only those pixels are read: the others may lie past the
// buffer's edge.
RASTER_INLINE uint32_t DepthPassesEach(Compare func, const RowValues& row, uint32_t pixels,
                                       const uint16_t* depthRow) {
    uint32_t live = pixels;
    for (int i = 0; i < kBlockSize; ++i) {
        if (((pixels >> i) & 1u) != 0 && !ComparePasses(func, uint32_t(row.depth[i]), depthRow[i])) {
            live &= ~(1u << i);
        }
    }
    return live;
}

// The taps of one pixel whose axes are addressed each by its own mode: the
// texels and weights SamplePoint<false> and SampleLinear<false> use.
template <Taps Kind>
RASTER_INLINE TexelTaps<int32_t> AddressedTaps(const ShadeContext& ctx, float u, float v) {
    TexelTaps<int32_t> taps{};
    if constexpr (Kind == Taps::Point) {
        taps.t00 = PointIndex(v, ctx.texHeight, ctx.wrapV) * ctx.texWidth + PointIndex(u, ctx.texWidth, ctx.wrapU);
    } else {
        const AxisTaps tx = LinearAxisTaps(u, ctx.texWidth, ctx.wrapU);
        const AxisTaps ty = LinearAxisTaps(v, ctx.texHeight, ctx.wrapV);
        const int32_t row0 = ty.i0 * ctx.texWidth, row1 = ty.i1 * ctx.texWidth;
        taps.t00 = row0 + tx.i0;
        taps.t10 = row0 + tx.i1;
        taps.t01 = row1 + tx.i0;
        taps.t11 = row1 + tx.i1;
        taps.wx = int32_t(tx.weight);
        taps.wy = int32_t(ty.weight);
    }
    return taps;
}

struct PortableKernels {
    // What the blocks of one call share: worked out once, and kept apart
    // from the per-block values so that neither is copied about.
    struct Batch {
        Compare depthFunc;
        // The fixed parts of the stage's operands, (diffuse & diff) | white,
        // with the triangle's diffuse when it does not vary: read once here,
        // as the pixel stores could alias the triangle.
        uint32_t fixed1, fixed2;
        // The stage's output where it is the same at every pixel (no
        // texture, one diffuse).
        uint32_t colour;
    };

    template <class S>
    static RASTER_INLINE Batch StartBatch(const ShadeContext& ctx, const RasterTriangle& tri) {
        const uint32_t fixed1 = (tri.diffuse & ctx.diff1) | ctx.white1;
        const uint32_t fixed2 = (tri.diffuse & ctx.diff2) | ctx.white2;
        return {ctx.depthFunc, fixed1, fixed2, ctx.modulate ? ModulateArgb(fixed1, fixed2) : fixed1};
    }

    // What a block's rows share. fx0: the offset of the block's left column
    // from the triangle's origin, here and below.
    struct Block {
        float fx0;
    };

    template <class S>
    static RASTER_INLINE Block StartBlock(const ShadeContext&, const RasterTriangle& tri, int bx) {
        return {float(bx - tri.originX)};
    }

    // The hooks below return true when they have shaded what they are given,
    // false to leave it to the steps after them; here, where there is no
    // faster form, false.

    // A whole block at once (bx, by: its top-left pixel; mask: its coverage).
    template <class S>
    static RASTER_INLINE bool ShadeWholeBlock(const ShadeContext&, const RasterTriangle&, const Batch&, const Block&,
                                              int, int, uint64_t) {
        return false;
    }

    // A row at once, before the steps below (fy: its offset from the
    // triangle's origin; the row's coverage, colour and depth rows).
    template <class S>
    static RASTER_INLINE bool ShadeRowInside(const ShadeContext&, const RasterTriangle&, const Batch&, const Block&,
                                             float, uint32_t, uint32_t*, uint16_t*) {
        return false;
    }

    // The depth values of the row, as D16.
    static RASTER_INLINE void EvaluateDepth(const Block& block, const RasterTriangle& tri, float fy,
                                            RowValues& out) {
        for (int k = 0; k < kBlockSize; ++k) {
            out.depth[k] = DepthValue(tri.depth.At(block.fx0 + float(k), fy));
        }
    }

    // Bits 0..7: the pixels of a fully covered row that pass the depth test.
    static RASTER_INLINE uint32_t DepthPassesCoveredRow(const Batch& batch, const RowValues& row,
                                                        const uint16_t* depthRow) {
        return DepthPassesEach(batch.depthFunc, row, 0xFFu, depthRow);
    }

    // 1/w, the texture coordinates and the taps of the row, and the
    // diffuse when it varies, as S needs them.
    template <class S>
    static RASTER_INLINE void EvaluateRow(const Block& block, const RasterTriangle& tri, const ShadeContext& ctx,
                                          float fy, RowValues& out) {
        for (int k = 0; k < kBlockSize; ++k) {
            EvaluatePixel<S>(tri, ctx, block.fx0 + float(k), fy, out, k);
        }
    }

    // The same for the one pixel at (fx, fy), into place k of `out`.
    template <class S>
    static RASTER_INLINE void EvaluatePixel(const RasterTriangle& tri, const ShadeContext& ctx, float fx, float fy,
                                            RowValues& out, int k) {
        if constexpr (S::kNeedW) {
            constexpr bool kLinear = S::kTaps == Taps::Linear;
            const float w = 1.0f / tri.q.At(fx, fy);
            out.w[k] = w;
            if constexpr (S::kTextured) {
                out.u[k] = tri.u.At(fx, fy) * w;
                out.v[k] = tri.v.At(fx, fy) * w;
                if constexpr (S::kTaps != Taps::None) {
                    TexelTaps<int32_t> taps;
                    if (S::FastWrap(ctx)) {
                        const float scaleU = kLinear ? float(ctx.texWidth) * 256.0f : float(ctx.texWidth);
                        const float scaleV = kLinear ? float(ctx.texHeight) * 256.0f : float(ctx.texHeight);
                        const float bias = kLinear ? 128.0f : 0.0f;
                        taps = TapsFromScaled<S::kTaps>(ScaledCoordinate(out.u[k], scaleU, bias),
                                                        ScaledCoordinate(out.v[k], scaleV, bias),
                                                        ctx.texWidth - 1, ctx.texHeight - 1, ctx.texShift);
                    } else {
                        taps = AddressedTaps<S::kTaps>(ctx, out.u[k], out.v[k]);
                    }
                    out.t00[k] = taps.t00;
                    if constexpr (kLinear) {
                        out.t10[k] = taps.t10;
                        out.t01[k] = taps.t01;
                        out.t11[k] = taps.t11;
                        out.wx[k] = taps.wx;
                        out.wy[k] = taps.wy;
                    }
                }
            }
            if constexpr (S::kDiffuseVaries) {
                out.diffuse[k] = PixelDiffuse(tri, fx, fy, w);
            }
        }
    }

    // The values of the first `count` pixels of a small triangle: their
    // depths (with a depth test), and the rest as EvaluatePixel.
    template <class S>
    static RASTER_INLINE void EvaluateSmall(const RasterTriangle& tri, const ShadeContext& ctx, SmallPixels& pixels,
                                            int count) {
        for (int i = 0; i < count; ++i) {
            const float fx = float(pixels.x[i] - tri.originX), fy = float(pixels.y[i] - tri.originY);
            if constexpr (S::kDepthTest) {
                pixels.values.depth[i] = DepthValue(tri.depth.At(fx, fy));
            }
            EvaluatePixel<S>(tri, ctx, fx, fy, pixels.values, i);
        }
    }

    // Shades all of a small triangle's pixels (PixelShader's mask) from
    // its set-up, several at a time; false to leave them to EvaluateSmall
    // and the steps below.
    template <class S>
    static RASTER_INLINE bool ShadeSmallWhole(const ShadeContext&, const RasterTriangle&, int, int, uint64_t) {
        return false;
    }

    // Shades the first `count` pixels of a small triangle after
    // EvaluateSmall, several at a time; false to leave them to ShadePixel.
    template <class S>
    static RASTER_INLINE bool ShadeSmallLanes(const ShadeContext&, const RasterTriangle&, uint32_t, uint32_t,
                                              const SmallPixels&, int) {
        return false;
    }

    // A fully covered row after its evaluation, several pixels at a time;
    // `live` holds the pixels that passed the depth test.
    template <class S>
    static RASTER_INLINE bool ShadeCoveredRow(const ShadeContext&, const RasterTriangle&, const Batch&,
                                              const RowValues&, uint32_t, uint32_t*, uint16_t*) {
        return false;
    }

    // The bilinear filter of one pixel, as Bilinear.
    static RASTER_INLINE uint32_t BilinearPixel(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11,
                                                uint32_t wx, uint32_t wy) {
        return Bilinear(c00, c10, c01, c11, wx, wy);
    }
};

}  // namespace
}  // namespace raster
