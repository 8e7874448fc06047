// The run-time choice of instruction set for the shaders.
#include <initializer_list>

#include "raster.h"
#include "shade.h"

namespace raster {
namespace {

bool Supported(InstructionSet set) {
    switch (set) {
        case InstructionSet::Portable:
            return true;
        case InstructionSet::Sse2:  // every x86-64; WebAssembly with SIMD
#if RASTER_SSE2_SHADERS
            return true;
#else
            return false;
#endif
        case InstructionSet::Avx2:
#if RASTER_AVX2_SHADERS
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

InstructionSet Fastest() {
    for (InstructionSet set : {InstructionSet::Avx2, InstructionSet::Sse2}) {
        if (Supported(set)) {
            return set;
        }
    }
    return InstructionSet::Portable;
}

InstructionSet s_instructionSet = Fastest();

}  // namespace

bool SetInstructionSet(InstructionSet set) {
    if (!Supported(set)) {
        return false;
    }
    s_instructionSet = set;
    return true;
}

InstructionSet CurrentInstructionSet() { return s_instructionSet; }

BlockShader SelectShader(const ShaderKey& key) {
#if RASTER_AVX2_SHADERS
    if (s_instructionSet == InstructionSet::Avx2) {
        return SelectShaderAvx2(key);
    }
#endif
#if RASTER_SSE2_SHADERS
    if (s_instructionSet == InstructionSet::Sse2) {
        return SelectShaderSse2(key);
    }
#endif
    return SelectShaderPortable(key);
}

PixelShader SelectPixelShader(const ShaderKey& key) {
#if RASTER_AVX2_SHADERS
    if (s_instructionSet == InstructionSet::Avx2) {
        return SelectPixelShaderAvx2(key);
    }
#endif
#if RASTER_SSE2_SHADERS
    if (s_instructionSet == InstructionSet::Sse2) {
        return SelectPixelShaderSse2(key);
    }
#endif
    return SelectPixelShaderPortable(key);
}

PixelPairShader SelectPixelPairShader(const ShaderKey& key) {
#if RASTER_AVX2_SHADERS
    if (s_instructionSet == InstructionSet::Avx2) {
        return SelectPixelPairShaderAvx2(key);
    }
#endif
    (void)key;
    return nullptr;
}

}  // namespace raster
