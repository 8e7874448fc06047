// Texture sampling of level 0 with texel centres at half-texel offsets.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lane_math.h"
#include "pixel_ops.h"
#include "shade.h"

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// floor(t) as an integer, with t first clamped to [lo, hi]; NaN gives lo.
inline int32_t FloorClamped(float t, float lo, float hi) {
    if (!(t >= lo)) {
        t = lo;
    }
    if (t > hi) {
        t = hi;
    }
    return int32_t(std::floor(t));
}

// POINT: texel floor(u * size) after addressing.
inline int32_t PointIndex(float u, int32_t size, bool wrap) {
    const float n = float(size);
    if (wrap) {
        const float f = u - std::floor(u);  // exact; 1.0 only when u is just below an integer
        int32_t i = FloorClamped(f * n, 0.0f, n);
        return i >= size ? i - size : i;
    }
    return FloorClamped(u * n, 0.0f, n - 1.0f);
}

// LINEAR along one axis: t = u * size - 0.5 in 1/256 texel steps, giving the
// two texels either side and the weight of the second (0..255, truncated).
struct AxisTaps {
    int32_t i0, i1;
    uint32_t weight;
};

inline AxisTaps LinearAxisTaps(float u, int32_t size, bool wrap) {
    const float n = float(size) * 256.0f;
    AxisTaps taps;
    int32_t s;
    if (wrap) {
        const float f = u - std::floor(u);
        s = FloorClamped(f * n - 128.0f, -128.0f, n - 128.0f);
    } else {
        s = FloorClamped(u * n - 128.0f, -256.0f, n);
    }
    const int32_t i = s >> 8;  // arithmetic: floor
    taps.weight = uint32_t(s & 255);
    if (wrap) {
        taps.i0 = i < 0 ? i + size : i;
        taps.i1 = i + 1 >= size ? i + 1 - size : i + 1;
    } else {
        taps.i0 = i < 0 ? 0 : (i >= size ? size - 1 : i);
        taps.i1 = i + 1 < 0 ? 0 : (i + 1 >= size ? size - 1 : i + 1);
    }
    return taps;
}

// What TapsFromAddressed takes of one axis: floor(clamp(c * scale - bias,
// lo, hi)), NaN giving lo, with c wrapped to c - floor(c) first when
// `wrap`; the constants of PointIndex and LinearAxisTaps (subtracting a
// bias of 0 changes no value).
struct AxisAddressing {
    float scale, bias, lo, hi;
    bool wrap;
};

template <Taps Kind>
inline AxisAddressing AddressingOf(int32_t size, bool wrap) {
    static_assert(Kind != Taps::None, "no taps to work out");
    if constexpr (Kind == Taps::Point) {
        const float n = float(size);
        return {n, 0.0f, 0.0f, wrap ? n : n - 1.0f, wrap};
    } else {
        const float n = float(size) * 256.0f;
        return wrap ? AxisAddressing{n, 128.0f, -128.0f, n - 128.0f, true}
                    : AxisAddressing{n, 128.0f, -256.0f, n, false};
    }
}

// floor(t) for t already clamped to the int32 range.
inline int32_t FloorToInt(float t) {
    const int32_t i = int32_t(t);
    return i - int32_t(float(i) > t);
}

// Clamps to [-2^30, 2^30]; NaN gives the lower bound.
inline float ClampCoordinate(float t) {
    const float bound = 1073741824.0f;
    return std::min(bound, std::max(-bound, t));
}

// floor(u * scale - bias), clamped first: the coordinate TapsFromScaled
// takes, with scale the size (POINT, bias 0) or 256 times it (LINEAR, bias
// 128). With both axes wrapping over power-of-two sizes u * size is exact,
// so wrapping this by a mask equals wrapping u first.
inline int32_t ScaledCoordinate(float u, float scale, float bias) {
    return FloorToInt(ClampCoordinate(u * scale - bias));
}

// FastWrap: both axes wrap and both sizes are powers of two (known when the
// loop is compiled); otherwise each axis is addressed by its own mode.
template <bool FastWrap>
uint32_t SamplePoint(const ShadeContext& ctx, float u, float v) {
    if constexpr (FastWrap) {
        const TexelTaps<int32_t> taps = TapsFromScaled<Taps::Point>(
            ScaledCoordinate(u, float(ctx.texWidth), 0.0f), ScaledCoordinate(v, float(ctx.texHeight), 0.0f),
            ctx.texWidth - 1, ctx.texHeight - 1, ctx.texShift);
        return ctx.texels[taps.t00] | ctx.texAlphaOr;
    } else {
        const int32_t x = PointIndex(u, ctx.texWidth, ctx.wrapU);
        const int32_t y = PointIndex(v, ctx.texHeight, ctx.wrapV);
        return ctx.texels[ptrdiff_t(y) * ctx.texWidth + x] | ctx.texAlphaOr;
    }
}

template <bool FastWrap>
uint32_t SampleLinear(const ShadeContext& ctx, float u, float v) {
    const uint32_t* t = ctx.texels;
    if constexpr (FastWrap) {
        const TexelTaps<int32_t> taps = TapsFromScaled<Taps::Linear>(
            ScaledCoordinate(u, float(ctx.texWidth) * 256.0f, 128.0f),
            ScaledCoordinate(v, float(ctx.texHeight) * 256.0f, 128.0f), ctx.texWidth - 1, ctx.texHeight - 1,
            ctx.texShift);
        return Bilinear(t[taps.t00], t[taps.t10], t[taps.t01], t[taps.t11], uint32_t(taps.wx),
                        uint32_t(taps.wy)) |
               ctx.texAlphaOr;
    } else {
        const AxisTaps tx = LinearAxisTaps(u, ctx.texWidth, ctx.wrapU);
        const AxisTaps ty = LinearAxisTaps(v, ctx.texHeight, ctx.wrapV);
        const uint32_t* row0 = t + ptrdiff_t(ty.i0) * ctx.texWidth;
        const uint32_t* row1 = t + ptrdiff_t(ty.i1) * ctx.texWidth;
        return Bilinear(row0[tx.i0], row0[tx.i1], row1[tx.i0], row1[tx.i1], tx.weight, ty.weight) |
               ctx.texAlphaOr;
    }
}

}  // namespace
}  // namespace raster
