// The shaders in plain C++: the reference the SIMD ones must match to the bit.
#include "kernels_portable.h"
#include "shade_block.h"

namespace raster {

BlockShader SelectShaderPortable(const ShaderKey& key) { return SelectShaderOf<PortableKernels>(key); }
PixelShader SelectPixelShaderPortable(const ShaderKey& key) { return SelectPixelShaderOf<PortableKernels>(key); }

}  // namespace raster
