// Texture sampling of level 0 with texel centres at half-texel offsets.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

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
struct LinearTaps {
    int32_t i0, i1;
    uint32_t weight;
};

inline LinearTaps LinearIndex(float u, int32_t size, bool wrap) {
    const float n = float(size) * 256.0f;
    LinearTaps taps;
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

// With both axes wrapping over power-of-two sizes the scaled coordinate is
// wrapped by a mask: u * size is exact, so this equals wrapping u first.
inline int32_t PointIndexPow2(float u, float size, int32_t mask) {
    return FloorToInt(ClampCoordinate(u * size)) & mask;
}

inline LinearTaps LinearIndexPow2(float u, float size256, int32_t mask) {
    const int32_t s = FloorToInt(ClampCoordinate(u * size256 - 128.0f));
    LinearTaps taps;
    taps.weight = uint32_t(s & 255);
    taps.i0 = (s >> 8) & mask;
    taps.i1 = (taps.i0 + 1) & mask;
    return taps;
}

// FastWrap: both axes wrap and both sizes are powers of two (known when the
// loop is compiled); otherwise each axis is addressed by its own mode.
template <bool FastWrap>
uint32_t SamplePoint(const ShadeContext& ctx, float u, float v) {
    int32_t x, y;
    if constexpr (FastWrap) {
        x = PointIndexPow2(u, float(ctx.texWidth), ctx.texWidth - 1);
        y = PointIndexPow2(v, float(ctx.texHeight), ctx.texHeight - 1);
    } else {
        x = PointIndex(u, ctx.texWidth, ctx.wrapU);
        y = PointIndex(v, ctx.texHeight, ctx.wrapV);
    }
    return ctx.texels[ptrdiff_t(y) * ctx.texWidth + x] | ctx.texAlphaOr;
}

// Bilinear: rows blended first, then the two results, each by Lerp256.
template <bool FastWrap>
uint32_t SampleLinear(const ShadeContext& ctx, float u, float v) {
    LinearTaps tx, ty;
    if constexpr (FastWrap) {
        tx = LinearIndexPow2(u, float(ctx.texWidth) * 256.0f, ctx.texWidth - 1);
        ty = LinearIndexPow2(v, float(ctx.texHeight) * 256.0f, ctx.texHeight - 1);
    } else {
        tx = LinearIndex(u, ctx.texWidth, ctx.wrapU);
        ty = LinearIndex(v, ctx.texHeight, ctx.wrapV);
    }
    const uint32_t* row0 = ctx.texels + ptrdiff_t(ty.i0) * ctx.texWidth;
    const uint32_t* row1 = ctx.texels + ptrdiff_t(ty.i1) * ctx.texWidth;
    const uint32_t top = Lerp256(row0[tx.i0], row0[tx.i1], tx.weight);
    const uint32_t bottom = Lerp256(row1[tx.i0], row1[tx.i1], tx.weight);
    return Lerp256(top, bottom, ty.weight) | ctx.texAlphaOr;
}

}  // namespace
}  // namespace raster
