// The shaders for every x86-64: SSE2, four pixels at a time.
#include "kernels_sse2.h"
#include "shade_block.h"

namespace raster {

BlockShader SelectShaderSse2(const ShaderKey& key) { return SelectShaderOf<Sse2Kernels>(key); }
PixelShader SelectPixelShaderSse2(const ShaderKey& key) { return SelectPixelShaderOf<Sse2Kernels>(key); }

}  // namespace raster
