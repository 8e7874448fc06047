// The small triangles' pixel shaders built with -mavx2, in a translation
// unit of their own so that they compile beside the block shaders.
#include "kernels_avx2.h"
#include "shade_block.h"

namespace raster {

PixelShader SelectPixelShaderAvx2(const ShaderKey& key) { return SelectPixelShaderOf<Avx2Kernels>(key); }

}  // namespace raster
