// The SSE2 kernels: the row evaluation 4 pixels at a time, and fully
// covered rows shaded 4 pixels at a time where every step has a lane form.
// The same IEEE operations in the same order as the portable kernels, and
// the same integer arithmetic, so the same bits.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "kernels_portable.h"
#include "lane_math.h"
#include "pixel_ops.h"
#include "row_sse2.h"
#include "sampler.h"
#include "shade_state.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// PixelDiffuse of 4 pixels from their 1/w and at(plane), the plane there,
// for the channels (bytes) set in `used`; the others are 0. ChannelValue in
// lanes: the minimum takes a NaN from its second operand, which converts to
// the integer indefinite, and that, like every negative value, packs to 0.
template <class At>
RASTER_INLINE __m128i DiffuseLanes4(const RasterTriangle& tri, __m128 w, uint32_t used, At at) {
    __m128i channels[4];
    for (int c = 0; c < 4; ++c) {
        channels[c] = _mm_setzero_si128();
        if (((used >> (8 * c)) & 0xFFu) != 0) {
            const __m128 value = _mm_min_ps(_mm_set1_ps(255.0f), _mm_mul_ps(at(tri.colour[c]), w));
            channels[c] = _mm_cvttps_epi32(_mm_add_ps(value, _mm_set1_ps(0.5f)));
        }
    }
    // Bytes b0-3 r0-3 g0-3 a0-3, interleaved twice into pixel order.
    const __m128i x = _mm_packus_epi16(_mm_packs_epi32(channels[0], channels[2]),
                                       _mm_packs_epi32(channels[1], channels[3]));
    const __m128i y = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));
    return _mm_unpacklo_epi16(y, _mm_srli_si128(y, 8));
}

// The lanes of 4 pixels that take the LINEAR filter where the magnification
// and minification filters differ: FootprintSquared in lanes, its maximum
// taken as std::max takes it (the first operand for NaN), then at most 1
// for magnification.
inline __m128 LinearLanes4(const ShadeContext& ctx, const RasterTriangle& tri, __m128 w, __m128 u, __m128 v) {
    const __m128 sw = _mm_mul_ps(w, _mm_set1_ps(float(ctx.texWidth)));
    const __m128 sh = _mm_mul_ps(w, _mm_set1_ps(float(ctx.texHeight)));
    auto slope = [](float d, __m128 c, float qd, __m128 scale) {
        return _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(d), _mm_mul_ps(c, _mm_set1_ps(qd))), scale);
    };
    const __m128 dudx = slope(tri.u.dx, u, tri.q.dx, sw), dvdx = slope(tri.v.dx, v, tri.q.dx, sh);
    const __m128 dudy = slope(tri.u.dy, u, tri.q.dy, sw), dvdy = slope(tri.v.dy, v, tri.q.dy, sh);
    const __m128 alongX = _mm_add_ps(_mm_mul_ps(dudx, dudx), _mm_mul_ps(dvdx, dvdx));
    const __m128 alongY = _mm_add_ps(_mm_mul_ps(dudy, dudy), _mm_mul_ps(dvdy, dvdy));
    // std::max(a, b) is a < b ? b : a; the instruction's max(b, a) is b > a ? b : a.
    const __m128 magnified = _mm_cmple_ps(_mm_max_ps(alongY, alongX), _mm_set1_ps(1.0f));
    return ctx.magLinear ? magnified : _mm_xor_ps(magnified, _mm_castsi128_ps(_mm_set1_epi32(-1)));
}

// The taps of one kind, as a state of that filter works them out.
template <Taps T>
struct TapsOf {
    static constexpr Taps kTaps = T;
    static bool FastWrap(const ShadeContext& ctx) { return ctx.fastWrap; }
};

struct Sse2Kernels : PortableKernels {
    struct Batch : PortableKernels::Batch {
        // Both comparisons are prepared once for the batch, so the row loops need not look at the
        // compare functions again.
        CompareLanes4 depthLanes, alphaLanes;
    };

    template <class S>
    static RASTER_INLINE Batch StartBatch(const ShadeContext& ctx, const RasterTriangle& tri) {
        return {PortableKernels::StartBatch<S>(ctx, tri), LanesFor4(ctx.depthFunc), LanesFor4(ctx.alphaFunc)};
    }

    static RASTER_INLINE void EvaluateDepth(const Block& block, const RasterTriangle& tri, float fy,
                                            RowValues& out) {
        const __m128 step = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
        const __m128 rowTerm = _mm_set1_ps(tri.depth.dy * fy);
        for (int k = 0; k < kBlockSize; k += 4) {
            const __m128 fx = _mm_add_ps(_mm_set1_ps(block.fx0 + float(k)), step);
            const __m128 at = _mm_add_ps(
                _mm_add_ps(_mm_set1_ps(tri.depth.base), _mm_mul_ps(_mm_set1_ps(tri.depth.dx), fx)), rowTerm);
            const __m128 z = _mm_min_ps(_mm_max_ps(at, _mm_setzero_ps()), _mm_set1_ps(65535.0f));
            _mm_store_si128(reinterpret_cast<__m128i*>(out.depth + k),
                            _mm_cvttps_epi32(_mm_add_ps(z, _mm_set1_ps(0.5f))));
        }
    }

    static RASTER_INLINE uint32_t DepthPassesCoveredRow(const Batch& batch, const RowValues& row,
                                                        const uint16_t* depthRow) {
        return DepthPassBitsRow(batch.depthLanes, row, depthRow);
    }

    // The blend of 4 source pixels with the destination at `dst`, for the
    // pixels of passBits; when every one of them keeps its source (factors
    // 255, 0), the destination is not read.
    static RASTER_INLINE __m128i BlendPassing4(const ShadeContext& ctx, __m128i src, uint32_t passBits,
                                               const uint32_t* dst) {
        const SourceFactors<Uint32x4> f = SourceFactorsOf(Uint32x4(src), ctx);
        if ((LaneBits4(__m128i(KeepsSource(f))) & passBits) == passBits) {
            return src;
        }
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        return ctx.blendInLanes ? BlendLanes4(src, old, __m128i(f.fs), __m128i(f.fd))
                                : BlendSaturating4(src, old, __m128i(f.fs), __m128i(f.fd));
    }

    // Texture coordinates u, v of pixels k..k+3 and their taps, into `out`.
    template <class S>
    static RASTER_INLINE void StoreTexelValues(const ShadeContext& ctx, __m128 u, __m128 v, RowValues& out, int k) {
        _mm_store_ps(out.u + k, u);
        _mm_store_ps(out.v + k, v);
        if constexpr (S::kTaps != Taps::None) {
            constexpr bool kLinear = S::kTaps == Taps::Linear;
            TexelTaps<Int32x4> taps;
            if (S::FastWrap(ctx)) {
                const float scaleU = kLinear ? float(ctx.texWidth) * 256.0f : float(ctx.texWidth);
                const float scaleV = kLinear ? float(ctx.texHeight) * 256.0f : float(ctx.texHeight);
                const float bias = kLinear ? 128.0f : 0.0f;
                taps = TapsFromScaled<S::kTaps>(Int32x4(ScaledCoordinate4(u, scaleU, bias)),
                                                Int32x4(ScaledCoordinate4(v, scaleV, bias)), ctx.texWidth - 1,
                                                ctx.texHeight - 1, LaneShiftOf(ctx.texShift));
            } else {
                const AxisAddressing addressU = AddressingOf<S::kTaps>(ctx.texWidth, ctx.wrapU);
                const AxisAddressing addressV = AddressingOf<S::kTaps>(ctx.texHeight, ctx.wrapV);
                taps = TapsFromAddressed<S::kTaps>(Int32x4(AddressedCoordinate4(u, addressU)),
                                                   Int32x4(AddressedCoordinate4(v, addressV)), ctx.texWidth,
                                                   ctx.texHeight, ctx.wrapU, ctx.wrapV);
            }
            auto store = [&](int32_t* to, Int32x4 value) {
                _mm_store_si128(reinterpret_cast<__m128i*>(to + k), __m128i(value));
            };
            store(out.t00, taps.t00);
            if constexpr (kLinear) {
                store(out.t10, taps.t10);
                store(out.t01, taps.t01);
                store(out.t11, taps.t11);
                store(out.wx, taps.wx);
                store(out.wy, taps.wy);
            }
        }
    }

    template <class S>
    static RASTER_INLINE void EvaluateRow(const Block& block, const RasterTriangle& tri, const ShadeContext& ctx,
                                          float fy, RowValues& out) {
        const __m128 step = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
        auto at = [&](const Plane& p, __m128 fx) {
            const __m128 rowTerm = _mm_set1_ps(p.dy * fy);
            return _mm_add_ps(_mm_add_ps(_mm_set1_ps(p.base), _mm_mul_ps(_mm_set1_ps(p.dx), fx)), rowTerm);
        };
        for (int k = 0; k < kBlockSize; k += 4) {
            const __m128 fx = _mm_add_ps(_mm_set1_ps(block.fx0 + float(k)), step);
            if constexpr (S::kNeedW) {
                const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), at(tri.q, fx));
                _mm_store_ps(out.w + k, w);
                if constexpr (S::kTextured) {
                    const __m128 u = _mm_mul_ps(at(tri.u, fx), w);
                    const __m128 v = _mm_mul_ps(at(tri.v, fx), w);
                    StoreTexelValues<S>(ctx, u, v, out, k);
                }
                if constexpr (S::kDiffuseVaries) {
                    _mm_store_si128(reinterpret_cast<__m128i*>(out.diffuse + k),
                                    DiffuseLanes4(tri, w, ctx.diff1 | ctx.diff2, [&](const Plane& p) { return at(p, fx); }));
                }
            }
        }
    }

    // EvaluateSmall four pixels at a time, each lane with the portable
    // kernels' operations for its pixel.
    template <class S>
    static RASTER_INLINE void EvaluateSmall(const RasterTriangle& tri, const ShadeContext& ctx, SmallPixels& pixels,
                                            int count) {
        auto at = [](const Plane& p, __m128 fx, __m128 fy) {
            return _mm_add_ps(_mm_add_ps(_mm_set1_ps(p.base), _mm_mul_ps(_mm_set1_ps(p.dx), fx)),
                              _mm_mul_ps(_mm_set1_ps(p.dy), fy));
        };
        RowValues& out = pixels.values;
        for (int k = 0; k < count; k += 4) {
            const __m128 fx = _mm_cvtepi32_ps(_mm_sub_epi32(
                _mm_load_si128(reinterpret_cast<const __m128i*>(pixels.x + k)), _mm_set1_epi32(tri.originX)));
            const __m128 fy = _mm_cvtepi32_ps(_mm_sub_epi32(
                _mm_load_si128(reinterpret_cast<const __m128i*>(pixels.y + k)), _mm_set1_epi32(tri.originY)));
            if constexpr (S::kDepthTest) {
                const __m128 z = _mm_min_ps(_mm_max_ps(at(tri.depth, fx, fy), _mm_setzero_ps()), _mm_set1_ps(65535.0f));
                _mm_store_si128(reinterpret_cast<__m128i*>(out.depth + k),
                                _mm_cvttps_epi32(_mm_add_ps(z, _mm_set1_ps(0.5f))));
            }
            if constexpr (S::kNeedW) {
                const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), at(tri.q, fx, fy));
                _mm_store_ps(out.w + k, w);
                if constexpr (S::kTextured) {
                    const __m128 u = _mm_mul_ps(at(tri.u, fx, fy), w);
                    const __m128 v = _mm_mul_ps(at(tri.v, fx, fy), w);
                    StoreTexelValues<S>(ctx, u, v, out, k);
                }
                if constexpr (S::kDiffuseVaries) {
                    _mm_store_si128(reinterpret_cast<__m128i*>(out.diffuse + k),
                                    DiffuseLanes4(tri, w, ~0u, [&](const Plane& p) { return at(p, fx, fy); }));
                }
            }
        }
    }

    // The fixed parts of the stage's operands of pixels k..k+3: the
    // batch's, or from each pixel's diffuse when it varies.
    struct StageFixed4 {
        Uint32x4 first, second;
    };

    template <class S>
    static RASTER_INLINE StageFixed4 FixedOperands4(const ShadeContext& ctx, uint32_t fixed1, uint32_t fixed2,
                                                    const RowValues& row, int k) {
        if constexpr (S::kDiffuseVaries) {
            const Uint32x4 diffuse = Uint32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(row.diffuse + k)));
            return {(diffuse & ctx.diff1) | ctx.white1, (diffuse & ctx.diff2) | ctx.white2};
        } else {
            const Uint32x4 zero = {};
            return {zero | fixed1, zero | fixed2};
        }
    }

    // The texels of pixels k..k+3 of `row`, with the format's alpha: by
    // the row's taps, or for filters chosen at each pixel by both kinds of
    // taps (each worked out only if some pixel takes it).
    template <class S>
    static RASTER_INLINE Uint32x4 Texels4(const ShadeContext& ctx, const RasterTriangle& tri, const RowValues& row,
                                          int k) {
        if constexpr (S::kTaps == Taps::Linear) {
            return Uint32x4(Bilinear4(ctx, row, k, S::FastWrap(ctx))) | ctx.texAlphaOr;
        } else if constexpr (S::kTaps == Taps::Point) {
            return Uint32x4(Gather4(ctx.texels, row.t00 + k)) | ctx.texAlphaOr;
        } else if constexpr (S::kTexture == TextureMode::PerPixel) {
            const __m128 u = _mm_load_ps(row.u + k), v = _mm_load_ps(row.v + k);
            const __m128 linear = LinearLanes4(ctx, tri, _mm_load_ps(row.w + k), u, v);
            const int bits = _mm_movemask_ps(linear);
            RowValues taps;
            __m128i point = _mm_setzero_si128(), filtered = _mm_setzero_si128();
            if (bits != 0xF) {
                StoreTexelValues<TapsOf<Taps::Point>>(ctx, u, v, taps, 0);
                point = Gather4(ctx.texels, taps.t00);
            }
            if (bits != 0) {
                StoreTexelValues<TapsOf<Taps::Linear>>(ctx, u, v, taps, 0);
                filtered = Bilinear4(ctx, taps, 0, ctx.fastWrap);
            }
            const __m128i choice = _mm_castps_si128(linear);
            return Uint32x4(_mm_or_si128(_mm_and_si128(choice, filtered), _mm_andnot_si128(choice, point))) |
                   ctx.texAlphaOr;
        } else {
            return Uint32x4{};
        }
    }

    // ShadeSmallLanes four pixels at a time: the steps of ShadeFour, with
    // each pixel's colour and depth read and written in its own place.
    template <class S>
    static RASTER_INLINE bool ShadeSmallLanes(const ShadeContext& ctx, const RasterTriangle& tri, uint32_t fixed1,
                                              uint32_t fixed2, const SmallPixels& pixels, int count) {
        const RowValues& row = pixels.values;
        uint32_t* colour[kBlockSize];
        uint16_t* depth[kBlockSize];
        alignas(16) uint32_t dst[kBlockSize] = {};
        uint32_t live = 0;
        for (int i = 0; i < count; ++i) {
            colour[i] = ctx.colour + pixels.y[i] * ctx.colourPitch + pixels.x[i];
            if constexpr (S::kBlend) {
                dst[i] = *colour[i];
            }
            if constexpr (S::kDepthTest) {
                depth[i] = ctx.depth + pixels.y[i] * ctx.depthPitch + pixels.x[i];
                live |= uint32_t(ComparePasses(ctx.depthFunc, uint32_t(row.depth[i]), *depth[i])) << i;
            } else {
                live |= 1u << i;
            }
        }
        const CompareLanes4 alphaLanes = LanesFor4(ctx.alphaFunc);
        for (int k = 0; k < count; k += 4) {
            const uint32_t lanes = (live >> k) & 0xFu;
            if (lanes == 0) {
                continue;
            }
            const Uint32x4 texel = Texels4<S>(ctx, tri, row, k);
            const StageFixed4 fixed = FixedOperands4<S>(ctx, fixed1, fixed2, row, k);
            __m128i out = __m128i((texel & ctx.tex1) | fixed.first);
            if (ctx.modulate) {
                out = Modulate4(out, __m128i((texel & ctx.tex2) | fixed.second));
            }
            __m128i pass = PixelLanes4(lanes);
            if (ctx.alphaTest) {
                const __m128i alpha = _mm_srli_epi32(out, 24);
                const __m128i ref = _mm_set1_epi32(int(ctx.alphaRef));
                pass = _mm_and_si128(pass, Passes4(alphaLanes, _mm_cmplt_epi32(alpha, ref),
                                                   _mm_cmpeq_epi32(alpha, ref), _mm_cmpgt_epi32(alpha, ref)));
            }
            const uint32_t passBits = LaneBits4(pass);
            if (passBits == 0) {
                continue;
            }
            if constexpr (S::kBlend) {
                out = BlendPassing4(ctx, out, passBits, dst + k);
            }
            alignas(16) uint32_t result[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(result), out);
            for (int i = 0; i < 4; ++i) {
                if ((passBits >> i) & 1u) {
                    *colour[k + i] = result[i];
                    if (S::kDepthTest && ctx.depthWrite) {
                        *depth[k + i] = uint16_t(row.depth[k + i]);
                    }
                }
            }
        }
        return true;
    }

    // Four pixels at a time.
    template <class S>
    static RASTER_INLINE bool ShadeCoveredRow(const ShadeContext& ctx, const RasterTriangle& tri, const Batch& batch,
                                              const RowValues& row, uint32_t live, uint32_t* colourRow,
                                              uint16_t* depthRow) {
        uint32_t written = 0;
        for (int k = 0; k < kBlockSize; k += 4) {
            written |= ShadeFour<S>(ctx, tri, batch, row, k, live, colourRow) << k;
        }
        if (S::kDepthTest && ctx.depthWrite) {
            if (written != 0) {
                WriteDepthRow(row, depthRow, written);
            }
        }
        return true;
    }

    static RASTER_INLINE uint32_t BilinearPixel(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11,
                                                uint32_t wx, uint32_t wy) {
        return Bilinear1(c00, c10, c01, c11, wx, wy);
    }

  private:
    // Pixels k..k+3 of ShadeCoveredRow; bits 0..3: those written.
    template <class S>
    static RASTER_INLINE uint32_t ShadeFour(const ShadeContext& ctx, const RasterTriangle& tri, const Batch& batch,
                                            const RowValues& row, int k, uint32_t live, uint32_t* colourRow) {
        __m128i out = _mm_set1_epi32(int(batch.colour));
        if constexpr (S::kTextured || S::kDiffuseVaries) {
            const Uint32x4 texel = Texels4<S>(ctx, tri, row, k);
            const StageFixed4 fixed = FixedOperands4<S>(ctx, batch.fixed1, batch.fixed2, row, k);
            out = __m128i((texel & ctx.tex1) | fixed.first);
            if (ctx.modulate) {
                out = Modulate4(out, __m128i((texel & ctx.tex2) | fixed.second));
            }
        }
        __m128i pass = PixelLanes4(live >> k);
        if (ctx.alphaTest) {
            const __m128i alpha = _mm_srli_epi32(out, 24);
            const __m128i ref = _mm_set1_epi32(int(ctx.alphaRef));
            pass = _mm_and_si128(pass, Passes4(batch.alphaLanes, _mm_cmplt_epi32(alpha, ref),
                                               _mm_cmpeq_epi32(alpha, ref), _mm_cmpgt_epi32(alpha, ref)));
        }
        const uint32_t passBits = LaneBits4(pass);
        if (passBits == 0) {
            return 0;
        }
        __m128i* to = reinterpret_cast<__m128i*>(colourRow + k);
        if constexpr (S::kBlend) {
            out = BlendPassing4(ctx, out, passBits, colourRow + k);
        }
        if (passBits == 0xFu) {
            _mm_storeu_si128(to, out);
        } else {
            const __m128i old = _mm_loadu_si128(to);
            _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(out, pass), _mm_andnot_si128(pass, old)));
        }
        return passBits;
    }
};

}  // namespace
}  // namespace raster
