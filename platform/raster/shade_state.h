// What one block shader is compiled for, and the values of a block row it
// works out: shared by every instruction set's kernels (kernels_*.h).
#pragma once

#include <algorithm>
#include <cstdint>

#include "shade.h"

#if defined(__GNUC__)
#define RASTER_INLINE inline __attribute__((always_inline))
#else
#define RASTER_INLINE inline
#endif

namespace raster {
// Compiled into each instruction set's shaders: internal linkage keeps the copies apart.
namespace {

// How a row's texels are addressed: by the samplers pixel by pixel (None:
// the filter varies from pixel to pixel), or by offsets (and for LINEAR
// weights) worked out for the whole row: by masks with both axes wrapping
// over power-of-two sizes, else each axis by its own mode.
enum class Taps : uint8_t { None, Point, Linear };

// One combination of states, fixed when its loop is compiled; the alpha
// test, the depth writes and the second operand's multiply are chosen as it
// runs (ShadeContext), a row at a time, and so is the texture's addressing
// but for LINEAR, the engine's own filter, which has it fixed too
// (LinearFastWrap).
template <TextureMode Tex, bool LinearFastWrap, bool DiffuseVaries, bool DepthTest, bool Blend>
struct ShaderState {
    static constexpr TextureMode kTexture = Tex;
    static constexpr bool kLinearFastWrap = LinearFastWrap;
    // Both axes wrap over power-of-two sizes, so taps are made by masks.
    static RASTER_INLINE bool FastWrap(const ShadeContext& ctx) {
        return Tex == TextureMode::Linear ? LinearFastWrap : ctx.fastWrap;
    }
    static constexpr bool kDiffuseVaries = DiffuseVaries;
    static constexpr bool kDepthTest = DepthTest;
    static constexpr bool kBlend = Blend;

    static constexpr bool kTextured = Tex != TextureMode::None;
    static constexpr bool kNeedW = DiffuseVaries || kTextured;
    static constexpr Taps kTaps = Tex == TextureMode::Point    ? Taps::Point
                                  : Tex == TextureMode::Linear ? Taps::Linear
                                                               : Taps::None;
};

// What the row evaluation gives for the 8 pixels of a block row.
struct RowValues {
    alignas(32) int32_t depth[kBlockSize];
    alignas(32) float w[kBlockSize];
    alignas(32) float u[kBlockSize];
    alignas(32) float v[kBlockSize];
    // Taps other than None only: texel offsets into level 0 (POINT uses t00
    // alone) and the LINEAR weights of the second column and row (0..255).
    alignas(32) int32_t t00[kBlockSize];
    alignas(32) int32_t t10[kBlockSize];
    alignas(32) int32_t t01[kBlockSize];
    alignas(32) int32_t t11[kBlockSize];
    alignas(32) int32_t wx[kBlockSize];
    alignas(32) int32_t wy[kBlockSize];
    // The interpolated diffuse, when it varies.
    alignas(32) uint32_t diffuse[kBlockSize];
};

// An interpolated colour channel (0..255) rounded to nearest, halves up.
inline uint32_t ChannelValue(float c) {
    if (!(c > 0.0f)) {
        return 0;
    }
    if (c >= 255.0f) {
        return 255;
    }
    return uint32_t(c + 0.5f);
}

// The interpolated diffuse at (fx, fy), where 1/q is w.
RASTER_INLINE uint32_t PixelDiffuse(const RasterTriangle& tri, float fx, float fy, float w) {
    return ChannelValue(tri.colour[0].At(fx, fy) * w) | ChannelValue(tri.colour[1].At(fx, fy) * w) << 8 |
           ChannelValue(tri.colour[2].At(fx, fy) * w) << 16 | ChannelValue(tri.colour[3].At(fx, fy) * w) << 24;
}

// The pixels of a small triangle shaded together (ShadeSmall), and their
// values: place i of `values` is pixel (x[i], y[i]).
struct SmallPixels {
    alignas(32) int32_t x[kBlockSize];
    alignas(32) int32_t y[kBlockSize];
    RowValues values;
};

// D16 = round(z * 65535), halves up; the plane holds z * 65535. NaN gives 0.
inline int32_t DepthValue(float scaled) {
    return int32_t(std::min(65535.0f, std::max(0.0f, scaled)) + 0.5f);
}

}  // namespace
}  // namespace raster
