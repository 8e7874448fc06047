// The shading side of the rasteriser: what a block shader reads for one
// draw, the blocks it is given, and the choice of the shader compiled for a
// combination of states.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster.h"
#include "setup.h"

namespace raster {

// What a triangle's blocks do with the depth buffer's block bounds
// (DepthBuffer::blockMax).
enum class DepthBounds : uint8_t {
    Off,     // nothing: no test, or one the bounds cannot decide
    Reject,  // pass over blocks the test fails everywhere
    // and lower the bound of each block the triangle covers whole: every
    // pixel there then holds at most the triangle's depth
    RejectAndLower,
    Raise,  // raise the bound of each block written to
};

// Everything a block shader reads that is fixed for one draw.
struct ShadeContext {
    uint32_t* colour;
    ptrdiff_t colourPitch;
    uint16_t* depth;
    ptrdiff_t depthPitch;
    uint16_t* depthBlockMax;  // null: the buffer keeps no block bounds
    ptrdiff_t depthBlockPitch;
    DepthBounds depthBounds;
    Compare depthFunc;
    bool depthWrite;  // with the depth test: passing pixels write their depth
    bool alphaTest;   // pixels are kept by alphaFunc against alphaRef
    Compare alphaFunc;
    uint32_t alphaRef;
    // Stage 0 as two operands per channel, each one of texture, diffuse or
    // a fixed value (white, or an alpha known for the whole triangle):
    // operand = (texture & tex) | (diffuse & diff) | white.
    uint32_t tex1, diff1, white1, tex2, diff2, white2;
    // Blend factors as (alpha & and) ^ xor: 0, 255, As or 255 - As.
    uint32_t srcAnd, srcXor, dstAnd, dstXor;
    bool blendInLanes;  // factors never sum above 255
    // The factors are the same at every pixel (the alpha is known): these.
    bool fixedFactors;
    uint32_t fixedSrc, fixedDst;
    const uint32_t* texels;
    int texWidth, texHeight;
    int texShift;  // log2 of the width when both sizes are powers of two
    uint32_t texAlphaOr;  // 0xFF000000 when the format has no alpha
    bool wrapU, wrapV;
    bool fastWrap;  // both axes wrap over power-of-two sizes: taps by masks
    bool modulate;  // some channel multiplies two operands (else the second is white)
    bool magLinear;  // per-pixel filter choice: LINEAR when magnified
    // Blocks left of this column have all 8 pixels of each row inside the
    // buffers, so a row may be loaded and stored whole even when masked.
    int wholeRowsBefore;
    // And blocks above this row have all 8 of their rows inside them.
    int wholeColumnsAbove;
};

// One covered block of a block row: its left column and its coverage,
// bit (row * 8 + column) for each pixel.
struct CoveredBlock {
    int x;
    uint64_t mask;
};

// Shades `count` blocks of the block row starting at `blockY`, left to right.
using BlockShader = void (*)(const ShadeContext&, const RasterTriangle&, int blockY,
                             const CoveredBlock* blocks, int count);

// Shades the pixels of a triangle whose covered pixels span at most a
// block each way: bit (row * 8 + column) of `mask` for the pixel at
// (left + column, top + row).
using PixelShader = void (*)(const ShadeContext&, const RasterTriangle&, int left, int top, uint64_t mask);

// Shades the pixels of two such triangles at once, both from (left, top):
// `maskA` of `a`, then `maskB` of `b`, none in both. False, with nothing
// done, for more than 8 pixels in all or buffers it cannot address.
using PixelPairShader = bool (*)(const ShadeContext&, const RasterTriangle& a, const RasterTriangle& b, int left,
                                 int top, uint64_t maskA, uint64_t maskB);

enum class TextureMode : uint8_t { None, Point, Linear, PerPixel };  // PerPixel: mag != min
enum class DepthMode : uint8_t { Off, Test, TestWrite };

struct ShaderKey {
    TextureMode texture = TextureMode::None;
    bool fastWrap = true;  // both axes wrap over power-of-two sizes
    bool diffuseVaries = false;
    bool alphaTest = false;
    DepthMode depth = DepthMode::Off;
    bool blend = false;
};

// The shader of the instruction set in use, and its pixel by pixel form.
BlockShader SelectShader(const ShaderKey& key);
PixelShader SelectPixelShader(const ShaderKey& key);
// The pair form, where the instruction set has one (AVX2), else null.
PixelPairShader SelectPixelPairShader(const ShaderKey& key);

// Each instruction set's tables; the SIMD ones exist only on x86.
BlockShader SelectShaderPortable(const ShaderKey& key);
BlockShader SelectShaderSse2(const ShaderKey& key);
BlockShader SelectShaderAvx2(const ShaderKey& key);
BlockShader SelectLinearShaderAvx2(const ShaderKey& key);  // TextureMode::Linear's alone
PixelShader SelectPixelShaderPortable(const ShaderKey& key);
PixelShader SelectPixelShaderSse2(const ShaderKey& key);
PixelShader SelectPixelShaderAvx2(const ShaderKey& key);
PixelPairShader SelectPixelPairShaderAvx2(const ShaderKey& key);

}  // namespace raster
