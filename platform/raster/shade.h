// Choice of the block shader compiled for a combination of states.
#pragma once

#include "setup.h"

namespace raster {

enum class TextureMode : uint8_t { None, Point, Linear, PerPixel };  // PerPixel: mag != min
enum class DepthMode : uint8_t { Off, Test, TestWrite };

struct ShaderKey {
    TextureMode texture = TextureMode::None;
    bool fastWrap = true;  // both axes wrap over power-of-two sizes
    bool diffuseVaries = false;
    bool modulate = false;  // some channel multiplies two operands
    bool alphaTest = false;
    DepthMode depth = DepthMode::Off;
    bool blend = false;
};

// The shader of the instruction set in use.
BlockShader SelectShader(const ShaderKey& key);

// Each instruction set's table; the SIMD ones exist only on x86.
BlockShader SelectShaderPortable(const ShaderKey& key);
BlockShader SelectShaderSse2(const ShaderKey& key);
BlockShader SelectShaderAvx2(const ShaderKey& key);

}  // namespace raster
