// The LINEAR block shaders built with -mavx2 (whole blocks in
// block_linear_avx2.h), apart from the other modes' in shade_avx2.cpp.
#include "kernels_avx2.h"
#include "shade_block.h"

namespace raster {

BlockShader SelectLinearShaderAvx2(const ShaderKey& key) {
    return SelectModeShaderOf<Avx2Kernels, TextureMode::Linear>(key);
}

}  // namespace raster
