// A whole 8 x 8 block of bilinear texturing in AVX2, in three passes over its
// rows: depth, then texel offsets and weights (linear_filter_avx2.h), then
// fetching, filtering, combining and blending. Each pass's rows are
// independent of each other, so their long chains of latency overlap. The
// colour stays in 16-bit lanes from the filter to the blend, with the
// per-pixel loop's arithmetic, to the bit.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "lane_math.h"
#include "linear_filter_avx2.h"
#include "pixel_ops.h"
#include "row_avx2.h"
#include "shade_state.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// A pixel value broadcast to the four channel lanes of every pixel.
RASTER_INLINE __m256i WideConstant(uint32_t value) {
    return _mm256_cvtepu8_epi16(_mm_set1_epi32(int(value)));
}

// Each pixel's alpha lane copied to its four lanes.
RASTER_INLINE __m256i AlphaLanes(__m256i x) {
    const __m256i pick = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                                          6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    return _mm256_shuffle_epi8(x, pick);
}

// The stage's operands as (texel & tex) | fixed, and the blend's factor
// masks, in 16-bit lanes.
struct WideStage {
    __m256i tex1, fixed1, tex2, fixed2;
    Uint16x16 srcAnd, srcXor, dstAnd, dstXor;
    __m256i fixedSrc, fixedDst;  // the factors when they are fixed
};

RASTER_INLINE WideStage MakeWideStage(const ShadeContext& ctx, uint32_t diffuse) {
    WideStage s;
    // The texel's forced alpha is folded into the fixed part.
    s.tex1 = WideConstant(ctx.tex1);
    s.fixed1 = WideConstant((ctx.texAlphaOr & ctx.tex1) | (diffuse & ctx.diff1) | ctx.white1);
    s.tex2 = WideConstant(ctx.tex2);
    s.fixed2 = WideConstant((ctx.texAlphaOr & ctx.tex2) | (diffuse & ctx.diff2) | ctx.white2);
    s.srcAnd = Uint16x16(_mm256_set1_epi16(short(ctx.srcAnd)));
    s.srcXor = Uint16x16(_mm256_set1_epi16(short(ctx.srcXor)));
    s.dstAnd = Uint16x16(_mm256_set1_epi16(short(ctx.dstAnd)));
    s.dstXor = Uint16x16(_mm256_set1_epi16(short(ctx.dstXor)));
    s.fixedSrc = _mm256_set1_epi16(short(ctx.fixedSrc));
    s.fixedDst = _mm256_set1_epi16(short(ctx.fixedDst));
    return s;
}

// The fixed parts of the stage's operands of a row, in Wide8's lanes.
struct WideFixed {
    Wide8 first, second;
};

// The stage's operands of the row whose diffuse is `diffuse` (S: when it
// varies; else the stage's own fixed parts).
template <class S>
RASTER_INLINE WideFixed RowFixed(const ShadeContext& ctx, const WideStage& s, __m256i diffuse) {
    if constexpr (S::kDiffuseVaries) {
        const Uint32x8 d = Uint32x8(diffuse);
        return {Widen8(__m256i((d & ctx.diff1) | ((ctx.texAlphaOr & ctx.tex1) | ctx.white1))),
                Widen8(__m256i((d & ctx.diff2) | ((ctx.texAlphaOr & ctx.tex2) | ctx.white2)))};
    } else {
        return {{s.fixed1, s.fixed1}, {s.fixed2, s.fixed2}};
    }
}

// Simple: the first operand is the texel itself and the second, if any, fixed.
template <bool Modulate, bool Simple>
RASTER_INLINE __m256i CombineLanes(__m256i texel, const WideStage& s, __m256i fixed1, __m256i fixed2) {
    __m256i out = Simple ? texel : StageOperand(texel, s.tex1, fixed1);
    if constexpr (Modulate) {
        const __m256i second = Simple ? fixed2 : StageOperand(texel, s.tex2, fixed2);
        out = Div255Lanes(_mm256_mullo_epi16(out, second));
    }
    return out;
}

// src * fs + dst * fd with the destination row, in 16-bit lanes.
RASTER_INLINE void BlendByFactors(Wide8& src, const uint32_t* dstRow, __m256i fsLo, __m256i fsHi, __m256i fdLo,
                                  __m256i fdHi) {
    const Wide8 dst = Widen8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dstRow)));
    src = BlendWide8(src, dst, {fsLo, fsHi}, {fdLo, fdHi});
}

// BlendLanes8 in 16-bit lanes; false (and nothing changed) when every
// pixel's factors are (255, 0), which keep the source as it is.
RASTER_INLINE bool BlendWide(Wide8& src, const uint32_t* dstRow, const WideStage& s) {
    const Uint16x16 aLo = Uint16x16(AlphaLanes(src.lo)), aHi = Uint16x16(AlphaLanes(src.hi));
    const Uint16x16 fsLo = FactorOf(aLo, s.srcAnd, s.srcXor), fsHi = FactorOf(aHi, s.srcAnd, s.srcXor);
    const Uint16x16 fdLo = FactorOf(aLo, s.dstAnd, s.dstXor), fdHi = FactorOf(aHi, s.dstAnd, s.dstXor);
    const __m256i change = __m256i(SourceChanges(fsLo, fdLo) | SourceChanges(fsHi, fdHi));
    if (_mm256_testz_si256(change, change)) {
        return false;
    }
    BlendByFactors(src, dstRow, __m256i(fsLo), __m256i(fsHi), __m256i(fdLo), __m256i(fdHi));
    return true;
}

// How pass 3 blends, chosen once per block: not at all, by the fixed
// factors, by per-pixel factors in lanes, or by factors that may sum above
// 255 (saturating).
enum class WideBlend : uint8_t { None, Fixed, Lanes, Saturating };

// Pass 3 of ShadeLinearBlock8: filter, combine, test, blend and store.
// `filter.Row<Biased>(j)` filters row j's 8 pixels; diffuse[j]: their
// diffuse, when it varies.
template <class S, bool Simple, WideBlend Blend, class Filter>
RASTER_INLINE void FinishLinearRows(const ShadeContext& ctx, const WideStage& stage, const Filter& filter,
                                    const uint32_t* live, const __m256i* depth, const __m256i* diffuse, int bx,
                                    int by) {
    for (int j = 0; j < kBlockSize; ++j) {
        if (live[j] == 0) {
            continue;
        }
        const int py = by + j;
        uint32_t* colourRow = ctx.colour + py * ctx.colourPitch + bx;
        // The filtered texel itself is written: its lanes go to bytes as they come.
        constexpr bool kTexelAlone = Simple && !S::kModulate && Blend == WideBlend::None;
        Wide8 out = filter.template Row<kTexelAlone>(j);
        __m256i packed;
        if constexpr (kTexelAlone) {
            packed = _mm256_xor_si256(_mm256_packs_epi16(out.lo, out.hi), _mm256_set1_epi8(char(0x80)));
        } else {
            const WideFixed fixed = RowFixed<S>(ctx, stage, S::kDiffuseVaries ? diffuse[j] : __m256i{});
            out.lo = CombineLanes<S::kModulate, Simple>(out.lo, stage, fixed.first.lo, fixed.second.lo);
            out.hi = CombineLanes<S::kModulate, Simple>(out.hi, stage, fixed.first.hi, fixed.second.hi);
            packed = Narrow(out);
        }
        uint32_t passBits = live[j];
        if (ctx.alphaTest) {
            passBits &= PassBitsOf8(ctx.alphaFunc, _mm256_srli_epi32(packed, 24), _mm256_set1_epi32(int(ctx.alphaRef)));
            if (passBits == 0) {
                continue;
            }
        }
        if constexpr (Blend == WideBlend::Fixed) {
            BlendByFactors(out, colourRow, stage.fixedSrc, stage.fixedSrc, stage.fixedDst, stage.fixedDst);
            packed = Narrow(out);
        } else if constexpr (Blend == WideBlend::Lanes) {
            if (BlendWide(out, colourRow, stage)) {
                packed = Narrow(out);
            }
        } else if constexpr (Blend == WideBlend::Saturating) {
            const SourceFactors<Uint32x8> f = SourceFactorsOf(Uint32x8(packed), ctx);
            packed = BlendSaturating8(packed, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colourRow)),
                                      __m256i(f.fs), __m256i(f.fd));
        }
        const __m256i pass = PixelLanes8(passBits);
        if (passBits == 0xFFu) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(colourRow), packed);
        } else {
            _mm256_maskstore_epi32(reinterpret_cast<int*>(colourRow), pass, packed);
        }
        if (S::kDepthTest && ctx.depthWrite) {
            WriteDepth8(depth[j], pass, passBits, ctx.depth + py * ctx.depthPitch + bx);
        }
    }
}

// A LINEAR state with the second operand's multiply fixed as well: the
// engine's own state draws these blocks, so each is compiled for both.
template <class S, bool Modulate>
struct LinearBlockState : S {
    static constexpr bool kFastWrap = S::kLinearFastWrap;
    static constexpr bool kModulate = Modulate;
};

// Out of line: its passes' loops are compiled as one function of their own
// (inlined in the block loop, they lost registers to it).
template <class S>
__attribute__((noinline)) void ShadeLinearBlockOf8(const ShadeContext& ctx, const RasterTriangle& tri, const BlockColumns& columns,
                                                   int bx, int by, uint64_t mask, const CompareLanes8& depthLanes) {
    uint32_t live[kBlockSize];
    __m256i depth[kBlockSize];
    // Pass 1: the early depth test of every row. A triangle parallel to
    // the screen has one depth everywhere: base + 0 * fx + 0 * fy is base.
    // The usual comparisons are chosen once for the block, not row by row.
    uint32_t anyLive = 0;
    auto testRows = [&](auto flatDepth, auto func) {
        const __m256i flat = flatDepth ? DepthValues8(columns, tri, 0.0f) : _mm256_setzero_si256();
        for (int j = 0; j < kBlockSize; ++j) {
            live[j] = uint32_t(mask >> (j * kBlockSize)) & 0xFFu;
            if constexpr (S::kDepthTest) {
                if (live[j] == 0) {
                    continue;
                }
                const int py = by + j;
                const uint16_t* depthRow = ctx.depth + py * ctx.depthPitch + bx;
                if constexpr (decltype(flatDepth)::value) {
                    depth[j] = flat;
                } else {
                    depth[j] = DepthValues8(columns, tri, float(py - tri.originY));
                }
                live[j] &= PassBits8(Compare(func), depthLanes, depth[j], StoredDepth8(depthRow));
            }
            anyLive |= live[j];
        }
    };
    auto testWith = [&](auto func) {
        if (tri.depth.dx == 0.0f && tri.depth.dy == 0.0f) {
            testRows(std::true_type{}, func);
        } else {
            testRows(std::false_type{}, func);
        }
    };
    if (!S::kDepthTest || ctx.depthFunc == Compare::LessEqual) {
        testWith(std::integral_constant<Compare, Compare::LessEqual>{});
    } else if (ctx.depthFunc == Compare::Less) {
        testWith(std::integral_constant<Compare, Compare::Less>{});
    } else {
        testWith(ctx.depthFunc);
    }
    if (anyLive == 0) {
        return;  // hidden: nothing else to work out
    }
    // The diffuse of the rows, when it varies, from their 1/w. Each
    // plane's dy * fy is made for the 8 rows at once (fy + j is exact) and
    // read back a row at a time.
    [[maybe_unused]] __m256i diffuse[kBlockSize];
    [[maybe_unused]] alignas(32) float colourRows[4][kBlockSize];
    if constexpr (S::kDiffuseVaries) {
        const __m256 fy = _mm256_add_ps(_mm256_set1_ps(float(by - tri.originY)), _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0));
        for (int c = 0; c < 4; ++c) {
            _mm256_store_ps(colourRows[c], _mm256_mul_ps(_mm256_set1_ps(tri.colour[c].dy), fy));
        }
    }
    auto rowDiffuse = [&](int j, __m256 w) {
        if constexpr (S::kDiffuseVaries) {
            diffuse[j] = DiffuseOf8(w, ctx.diff1 | ctx.diff2, [&](int c) {
                return _mm256_add_ps(columns.colour[c], _mm256_broadcast_ss(&colourRows[c][j]));
            });
        }
    };
    // Pass 3 (filter, combine, test, blend and store) with `filter`.
    const WideStage stage = MakeWideStage(ctx, tri.diffuse);
    const uint32_t diffuse1 = S::kDiffuseVaries ? ctx.diff1 : tri.diffuse & ctx.diff1;
    const bool simple = ctx.tex1 == ~0u && (ctx.texAlphaOr & ctx.tex1) == 0 && diffuse1 == 0 && ctx.white1 == 0 &&
                        (!S::kModulate || ctx.tex2 == 0);
    auto finish = [&](const auto& filter) __attribute__((always_inline)) {
        auto rows = [&](auto simpleStage) __attribute__((always_inline)) {
            constexpr bool kSimple = decltype(simpleStage)::value;
            if constexpr (!S::kBlend) {
                FinishLinearRows<S, kSimple, WideBlend::None>(ctx, stage, filter, live, depth, diffuse, bx, by);
            } else if (ctx.fixedFactors && ctx.blendInLanes) {
                FinishLinearRows<S, kSimple, WideBlend::Fixed>(ctx, stage, filter, live, depth, diffuse, bx, by);
            } else if (ctx.blendInLanes) {
                FinishLinearRows<S, kSimple, WideBlend::Lanes>(ctx, stage, filter, live, depth, diffuse, bx, by);
            } else {
                FinishLinearRows<S, kSimple, WideBlend::Saturating>(ctx, stage, filter, live, depth, diffuse, bx,
                                                                   by);
            }
        };
        if (simple) {
            rows(std::true_type{});
        } else {
            rows(std::false_type{});
        }
    };
    const MaskedTaps8 masked = S::kFastWrap ? MakeMaskedTaps8(ctx) : MaskedTaps8{};
    if constexpr (S::kFastWrap) {
        if (Separable(tri)) {
            // Pass 2 for the whole block at once.
            SeparableColumns8 separableColumns;
            SeparableRows8 separableRows;
            MakeSeparableTaps8(ctx, tri, columns, masked, by, separableColumns, separableRows);
            if constexpr (S::kDiffuseVaries) {
                // w is flat (q.dx and q.dy are 0): the same quotient at every pixel.
                const __m256 flatQ = _mm256_div_ps(_mm256_set1_ps(1.0f), columns.q);
                for (int j = 0; j < kBlockSize; ++j) {
                    if (live[j] != 0) {
                        rowDiffuse(j, flatQ);
                    }
                }
            }
            finish(SeparableFilter{ctx, separableColumns, separableRows});
            return;
        }
    }
    // Pass 2: texel offsets and weights (and the diffuse). With w the same
    // everywhere (all vertices at one depth) 1/q is the same quotient at
    // every pixel.
    LinearRow8 taps[kBlockSize];
    const bool flatW = tri.q.dx == 0.0f && tri.q.dy == 0.0f;
    const __m256 flatQ = flatW ? _mm256_div_ps(_mm256_set1_ps(1.0f), columns.q) : _mm256_setzero_ps();
    for (int j = 0; j < kBlockSize; ++j) {
        if (live[j] == 0) {
            continue;
        }
        const float fy = float(by + j - tri.originY);
        const __m256 w = flatW ? flatQ : InverseQ8(columns, tri, fy);
        MakeLinearRow8<S::kFastWrap>(columns, tri, ctx, masked, fy, w, taps[j]);
        rowDiffuse(j, w);
    }
    finish(TapsFilter<S::kFastWrap>{ctx, taps});
}

// A whole 8 x 8 block of state S (LINEAR), covered by `mask`.
template <class S>
RASTER_INLINE void ShadeLinearBlock8(const ShadeContext& ctx, const RasterTriangle& tri, const BlockColumns& columns,
                                     int bx, int by, uint64_t mask, const CompareLanes8& depthLanes) {
    if (ctx.modulate) {
        ShadeLinearBlockOf8<LinearBlockState<S, true>>(ctx, tri, columns, bx, by, mask, depthLanes);
    } else {
        ShadeLinearBlockOf8<LinearBlockState<S, false>>(ctx, tri, columns, bx, by, mask, depthLanes);
    }
}

}  // namespace
}  // namespace raster
