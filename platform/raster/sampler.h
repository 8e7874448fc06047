// Texture sampling of level 0 with texel centres at half-texel offsets.
#pragma once

#include <cmath>
#include <cstdint>

#include "pixel_ops.h"
#include "setup.h"

namespace raster {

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

// AllWrap: both axes wrap, known when the loop is compiled.
template <bool AllWrap>
uint32_t SamplePoint(const ShadeContext& ctx, float u, float v) {
    const int32_t x = PointIndex(u, ctx.texWidth, AllWrap || ctx.wrapU);
    const int32_t y = PointIndex(v, ctx.texHeight, AllWrap || ctx.wrapV);
    return ctx.texels[ptrdiff_t(y) * ctx.texWidth + x] | ctx.texAlphaOr;
}

// Bilinear: rows blended first, then the two results, each by Lerp256.
template <bool AllWrap>
uint32_t SampleLinear(const ShadeContext& ctx, float u, float v) {
    const LinearTaps tx = LinearIndex(u, ctx.texWidth, AllWrap || ctx.wrapU);
    const LinearTaps ty = LinearIndex(v, ctx.texHeight, AllWrap || ctx.wrapV);
    const uint32_t* row0 = ctx.texels + ptrdiff_t(ty.i0) * ctx.texWidth;
    const uint32_t* row1 = ctx.texels + ptrdiff_t(ty.i1) * ctx.texWidth;
    const uint32_t top = Lerp256(row0[tx.i0], row0[tx.i1], tx.weight);
    const uint32_t bottom = Lerp256(row1[tx.i0], row1[tx.i1], tx.weight);
    return Lerp256(top, bottom, ty.weight) | ctx.texAlphaOr;
}

}  // namespace raster
