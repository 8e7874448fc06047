// The AVX2 kernels: a block row of 8 pixels in one register. Whole LINEAR
// blocks go to ShadeLinearBlock8; other rows inside the buffers go to
// ShadeRow8 (LINEAR's among them); the rest runs the SSE2 kernels (in VEX
// form), with the row evaluation 8 pixels at a time. Chosen only when the
// CPU has AVX2.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "block_linear_avx2.h"
#include "kernels_sse2.h"
#include "lane_math.h"
#include "pixel_ops.h"
#include "row_avx2.h"
#include "shade_state.h"
#include "small_avx2.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

struct Avx2Kernels : Sse2Kernels {
    struct Batch : Sse2Kernels::Batch {
        CompareLanes8 depthLanes8, alphaLanes8;
    };

    template <class S>
    static RASTER_INLINE Batch StartBatch(const ShadeContext& ctx, const RasterTriangle& tri) {
        return {Sse2Kernels::StartBatch<S>(ctx, tri), LanesFor8(ctx.depthFunc), LanesFor8(ctx.alphaFunc)};
    }

    struct Block : Sse2Kernels::Block {
        BlockColumns columns;
        // All 8 pixels of each row lie inside the buffers.
        bool wholeRows;
    };

    template <class S>
    static RASTER_INLINE Block StartBlock(const ShadeContext& ctx, const RasterTriangle& tri, int bx) {
        const Sse2Kernels::Block narrow = Sse2Kernels::StartBlock<S>(ctx, tri, bx);
        return {narrow, MakeColumns<S::kNeedW, S::kDiffuseVaries>(tri, narrow.fx0), bx < ctx.wholeRowsBefore};
    }

    template <class S>
    static RASTER_INLINE bool ShadeWholeBlock(const ShadeContext& ctx, const RasterTriangle& tri, const Batch& batch,
                                              const Block& block, int bx, int by, uint64_t mask) {
        if constexpr (S::kTaps == Taps::Linear) {
            if (block.wholeRows) {
                ShadeLinearBlock8<S>(ctx, tri, block.columns, bx, by, mask, batch.depthLanes8);
                return true;
            }
        }
        return false;
    }

    // A plain untextured fill of one colour is bound by its stores, which
    // the SSE2 row makes faster (measured); everything else with a lane
    // form gains from 8 lanes.
    template <class S>
    static RASTER_INLINE bool ShadeRowInside(const ShadeContext& ctx, const RasterTriangle& tri, const Batch& batch,
                                             const Block& block, float fy, uint32_t rowMask, uint32_t* colourRow,
                                             uint16_t* depthRow) {
        if constexpr ((S::kTextured || S::kDepthTest || S::kDiffuseVaries) && S::kTexture != TextureMode::Linear) {
            if (block.wholeRows) {
                ShadeRow8<S>(ctx, tri, batch, block, fy, rowMask, colourRow, depthRow);
                return true;
            }
        }
        return false;
    }

    static RASTER_INLINE void EvaluateDepth(const Block& block, const RasterTriangle& tri, float fy, RowValues& out) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.depth), DepthValues8(block.columns, tri, fy));
    }

    template <class S>
    static RASTER_INLINE void EvaluateRow(const Block& block, const RasterTriangle& tri, const ShadeContext& ctx,
                                          float fy, RowValues& out) {
        if constexpr (S::kNeedW) {
            const __m256 w = InverseQ8(block.columns, tri, fy);
            _mm256_store_ps(out.w, w);
            if constexpr (S::kTextured) {
                const TexCoords8 uv = TexCoordsAt(block.columns, tri, fy, w);
                _mm256_store_ps(out.u, uv.u);
                _mm256_store_ps(out.v, uv.v);
                if constexpr (S::kTaps != Taps::None) {
                    const TexelTaps<Int32x8> taps = TexelTaps8<S::kTaps>(uv, ctx, S::FastWrap(ctx));
                    auto store = [](int32_t* to, Int32x8 value) {
                        _mm256_store_si256(reinterpret_cast<__m256i*>(to), __m256i(value));
                    };
                    store(out.t00, taps.t00);
                    if constexpr (S::kTaps == Taps::Linear) {
                        store(out.t10, taps.t10);
                        store(out.t01, taps.t01);
                        store(out.t11, taps.t11);
                        store(out.wx, taps.wx);
                        store(out.wy, taps.wy);
                    }
                }
            }
            if constexpr (S::kDiffuseVaries) {
                _mm256_store_si256(reinterpret_cast<__m256i*>(out.diffuse), DiffuseAtRow8(block.columns, tri, fy, w, ctx.diff1 | ctx.diff2));
            }
        }
    }

    // A small triangle's pixels eight at a time (small_avx2.h).
    template <class S>
    static RASTER_INLINE bool ShadeSmallWhole(const ShadeContext& ctx, const RasterTriangle& tri, int left, int top,
                                              uint64_t mask) {
        return ShadeSmall8<S>(ctx, tri, left, top, mask);
    }

  private:
    // A block row whose 8 pixels lie inside the buffers, shaded with every
    // value in registers: masked pixels are computed but neither tested,
    // blended nor stored. The same steps as the other kernels' rows.
    template <class S>
    static RASTER_INLINE void ShadeRow8(const ShadeContext& ctx, const RasterTriangle& tri, const Batch& batch,
                                        const Block& block, float fy, uint32_t rowMask, uint32_t* colourRow,
                                        uint16_t* depthRow) {
        static_assert(S::kTexture != TextureMode::Linear, "whole LINEAR blocks are shaded by ShadeLinearBlock8");
        __m256i pass = PixelLanes8(rowMask);
        __m256i depth = _mm256_setzero_si256();
        if constexpr (S::kDepthTest) {
            // Early depth test: the rest is evaluated only if some pixel passes.
            depth = DepthValues8(block.columns, tri, fy);
            pass = _mm256_and_si256(pass, CompareResult8(batch.depthLanes8, depth, StoredDepth8(depthRow)));
            if (_mm256_testz_si256(pass, pass)) {
                return;
            }
        }
        Uint32x8 texel = {};
        Uint32x8 first = {}, second = {};
        if constexpr (S::kNeedW) {
            const __m256 w = InverseQ8(block.columns, tri, fy);
            if constexpr (S::kTextured) {
                texel = Texels8<S>(ctx, tri, w, TexCoordsAt(block.columns, tri, fy, w));
            }
            if constexpr (S::kDiffuseVaries) {
                const Uint32x8 diffuse = Uint32x8(DiffuseAtRow8(block.columns, tri, fy, w, ctx.diff1 | ctx.diff2));
                first = (diffuse & ctx.diff1) | ctx.white1;
                second = (diffuse & ctx.diff2) | ctx.white2;
            }
        }
        if constexpr (!S::kDiffuseVaries) {
            first = first | batch.fixed1;
            second = second | batch.fixed2;
        }
        __m256i out = _mm256_set1_epi32(int(batch.colour));
        if constexpr (S::kTextured || S::kDiffuseVaries) {
            out = __m256i((texel & ctx.tex1) | first);
            if (ctx.modulate) {
                out = Modulate8(out, __m256i((texel & ctx.tex2) | second));
            }
        }
        if (ctx.alphaTest) {
            pass = _mm256_and_si256(pass, CompareResult8(batch.alphaLanes8, _mm256_srli_epi32(out, 24),
                                                         _mm256_set1_epi32(int(ctx.alphaRef))));
        }
        const uint32_t passBits = LaneBits8(pass);
        if (passBits == 0) {
            return;
        }
        __m256i* to = reinterpret_cast<__m256i*>(colourRow);
        if constexpr (S::kBlend) {
            // Pixels whose factors are (255, 0) keep the source; if all do, the destination is not read.
            const SourceFactors<Uint32x8> f = SourceFactorsOf(Uint32x8(out), ctx);
            if ((LaneBits8(__m256i(KeepsSource(f))) & passBits) == passBits) {
                // every written pixel keeps its source
            } else if (ctx.blendInLanes) {
                out = BlendLanes8(out, _mm256_loadu_si256(to), __m256i(f.fs), __m256i(f.fd));
            } else {
                out = BlendSaturating8(out, _mm256_loadu_si256(to), __m256i(f.fs), __m256i(f.fd));
            }
        }
        if (passBits == 0xFFu) {
            _mm256_storeu_si256(to, out);
        } else {
            _mm256_maskstore_epi32(reinterpret_cast<int*>(colourRow), pass, out);
        }
        if (S::kDepthTest && ctx.depthWrite) {
            WriteDepth8(depth, pass, passBits, depthRow);
        }
    }
};

}  // namespace
}  // namespace raster
