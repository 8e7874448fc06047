// The AVX2 pixel shaders of small triangles, one triangle or two at once:
// a unit of their own, compiled with -mavx2 beside the block shaders.
#include <array>
#include <utility>

#include "kernels_avx2.h"
#include "shade_block.h"

namespace raster {

PixelShader SelectPixelShaderAvx2(const ShaderKey& key) { return SelectPixelShaderOf<Avx2Kernels>(key); }

namespace {

template <class S>
bool ShadeSmallPair(const ShadeContext& ctx, const RasterTriangle& a, const RasterTriangle& b, int left, int top,
                    uint64_t maskA, uint64_t maskB) {
    return ShadeSmallPair8<S>(ctx, a, b, left, top, maskA, maskB);
}

// The pair form of table entry Index; null where a lane's filter choice
// would read one triangle's slopes for both.
template <size_t Index>
constexpr PixelPairShader PairShaderAt() {
    using S = StateAt<Index>;
    if constexpr (S::kTexture == TextureMode::PerPixel) {
        return nullptr;
    } else {
        return &ShadeSmallPair<S>;
    }
}

template <size_t... Indices>
constexpr std::array<PixelPairShader, sizeof...(Indices)> MakePairTable(std::index_sequence<Indices...>) {
    return {PairShaderAt<Indices>()...};
}

constexpr std::array<PixelPairShader, kShaderCount> s_pairShaders =
    MakePairTable(std::make_index_sequence<kShaderCount>());

}  // namespace

PixelPairShader SelectPixelPairShaderAvx2(const ShaderKey& key) { return s_pairShaders[IndexOf(key)]; }

}  // namespace raster
