// The block shaders built with -mavx2: eight pixels at a time where written
// so, and the SSE2 code in VEX form elsewhere. Chosen only when the CPU has
// AVX2. LINEAR's are in shade_linear_avx2.cpp and the small triangles'
// pixel shaders in shade_small_avx2.cpp, so that the three compile side by
// side.
#include "kernels_avx2.h"
#include "shade_block.h"

namespace raster {

BlockShader SelectShaderAvx2(const ShaderKey& key) {
    return SelectShaderOf<Avx2Kernels, &SelectLinearShaderAvx2>(key);
}

}  // namespace raster
