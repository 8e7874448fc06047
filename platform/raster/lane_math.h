// Integer steps of the shaders written once for every width. T is a
// scalar for one pixel (the portable path and the per-pixel loops) or a GCC
// vector of lanes, one pixel a lane (SSE2: 4, AVX2: 8), whose operators act
// lane by lane with scalar operands broadcast. The arithmetic being the same
// expressions, every width gives the same bits.
#pragma once

#include <cstdint>

#include "shade_state.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// The texel offsets into level 0 of a pixel's taps, and the LINEAR weights
// of its second column and row (0..255).
template <class T>
struct TexelTaps {
    T t00, t10, t01, t11, wx, wy;
};

// Taps from su = floor(u * width - bias) and sv = floor(v * height - bias),
// in texels for POINT (bias 0, t00 alone) and in 1/256 texels for LINEAR
// (bias 128), with both axes wrapping over power-of-two sizes: masks of
// size - 1 and rows of 1 << shift texels. T: signed 32-bit lanes; Shift:
// int, or the SIMD kernels' count for every lane (LaneShift).
template <Taps Kind, class T, class Shift>
RASTER_INLINE TexelTaps<T> TapsFromScaled(T su, T sv, int32_t maskU, int32_t maskV, Shift shift) {
    static_assert(Kind != Taps::None, "no taps to work out");
    TexelTaps<T> taps{};
    if constexpr (Kind == Taps::Point) {
        taps.t00 = ((sv & maskV) << shift) + (su & maskU);
    } else {
        const T x0 = (su >> 8) & maskU, x1 = (x0 + 1) & maskU;  // arithmetic shift: floor
        const T y0 = (sv >> 8) & maskV, y1 = (y0 + 1) & maskV;
        const T row0 = y0 << shift, row1 = y1 << shift;
        taps.t00 = row0 + x0;
        taps.t10 = row0 + x1;
        taps.t01 = row1 + x0;
        taps.t11 = row1 + x1;
        taps.wx = su & 255;
        taps.wy = sv & 255;
    }
    return taps;
}

// The taps of axes addressed each by its own mode (any size, WRAP or
// CLAMP), from su and sv: floor(clamp(c * size - bias)), with c the
// coordinate, wrapped first to c - floor(c) on a wrapping axis, in texels
// for POINT and in 1/256 texels for LINEAR (AxisAddressing has the bounds).
// The integer steps of PointIndex and LinearAxisTaps (sampler.h), lane by
// lane; rows are `width` texels apart.
template <class T>
RASTER_INLINE T PointAxisIndex(T s, int32_t size, bool wrap) {
    return wrap ? (s >= size ? s - size : s) : s;
}

template <class T>
struct AxisPair {
    T i0, i1, weight;
};

template <class T>
RASTER_INLINE AxisPair<T> LinearAxisPair(T s, int32_t size, bool wrap) {
    const T i = s >> 8;  // arithmetic: floor
    const T next = i + 1;
    AxisPair<T> a;
    a.weight = s & 255;
    if (wrap) {
        a.i0 = i < 0 ? i + size : i;
        a.i1 = next >= size ? next - size : next;
    } else {
        a.i0 = i < 0 ? 0 : (i >= size ? size - 1 : i);
        a.i1 = next < 0 ? 0 : (next >= size ? size - 1 : next);
    }
    return a;
}

template <Taps Kind, class T>
RASTER_INLINE TexelTaps<T> TapsFromAddressed(T su, T sv, int32_t width, int32_t height, bool wrapU, bool wrapV) {
    static_assert(Kind != Taps::None, "no taps to work out");
    TexelTaps<T> taps{};
    if constexpr (Kind == Taps::Point) {
        taps.t00 = PointAxisIndex(sv, height, wrapV) * width + PointAxisIndex(su, width, wrapU);
    } else {
        const AxisPair<T> x = LinearAxisPair(su, width, wrapU);
        const AxisPair<T> y = LinearAxisPair(sv, height, wrapV);
        const T row0 = y.i0 * width, row1 = y.i1 * width;
        taps.t00 = row0 + x.i0;
        taps.t10 = row0 + x.i1;
        taps.t01 = row1 + x.i0;
        taps.t11 = row1 + x.i1;
        taps.wx = x.weight;
        taps.wy = y.weight;
    }
    return taps;
}

// The stage's operand of a texel: (texel & tex) | fixed, where `fixed`
// holds the diffuse and white parts, (diffuse & diff) | white.
template <class T, class C>
RASTER_INLINE T StageOperand(T texel, C tex, C fixed) {
    return (texel & tex) | fixed;
}

// A blend factor of the source alpha (0..255): (alpha & mask) ^ flip gives
// 0, 255, As or 255 - As.
template <class T, class C>
RASTER_INLINE T FactorOf(T alpha, C mask, C flip) {
    return (alpha & mask) ^ flip;
}

// Zero exactly where the factors are (255, 0), which keep the source as it
// is: then the destination need not be read.
template <class T>
RASTER_INLINE T SourceChanges(T fs, T fd) {
    return (fs ^ 255) | fd;
}

// The blend factors of source colours, from their alphas.
template <class T>
struct SourceFactors {
    T fs, fd;
};

template <class T>
RASTER_INLINE SourceFactors<T> SourceFactorsOf(T source, const ShadeContext& ctx) {
    const T as = source >> 24;
    return {FactorOf(as, ctx.srcAnd, ctx.srcXor), FactorOf(as, ctx.dstAnd, ctx.dstXor)};
}

// True, or for lanes all ones, where the factors keep the source as it is.
template <class T>
RASTER_INLINE auto KeepsSource(const SourceFactors<T>& f) {
    return SourceChanges(f.fs, f.fd) == 0;
}

}  // namespace
}  // namespace raster
