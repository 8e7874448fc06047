// The block shaders built with -mavx2: eight pixels at a time where written
// so, and the SSE2 code in VEX form elsewhere. Chosen only when the CPU has
// AVX2. The small triangles' pixel shaders are in shade_small_avx2.cpp.
#include "kernels_avx2.h"
#include "shade_block.h"

namespace raster {

BlockShader SelectShaderAvx2(const ShaderKey& key) { return SelectShaderOf<Avx2Kernels>(key); }

}  // namespace raster
