// The small triangles' pixel shaders built with -mavx2, one triangle or two at once,, in a translation
// unit of their own so that they compile beside the block shaders.
#include <array>
#include <utility>

#include "kernels_avx2.h"
#include "shade_block.h"

namespace raster {

PixelShader SelectPixelShaderAvx2(const ShaderKey& key) { return SelectPixelShaderOf<Avx2Kernels>(key); }

namespace {

template <class S>
bool ShadeSmallPair(const ShadeContext& ctx, const TriangleSetup& a, const TriangleSetup& b, int left, int top,
                    uint64_t maskA, uint64_t maskB) {
    return ShadeSmallPair8<S>(ctx, a, b, left, top, maskA, maskB);
}

// As SmallShaderAt; null for the states without a lane form of every step.
template <size_t Index>
constexpr PixelPairShader PairShaderAt() {
    constexpr bool blend = Index % 2;
    constexpr DepthMode depth = DepthMode(Index / 2 % kDepthModes);
    constexpr size_t rest = Index / 2 / kDepthModes;
    using S = ShaderState<TextureMode(rest / 16), bool(rest / 8 % 2), bool(rest / 4 % 2), bool(rest / 2 % 2),
                          bool(rest % 2), depth, blend>;
    if constexpr (S::kTextured && S::kTaps == Taps::None) {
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

PixelPairShader SelectPixelPairShaderAvx2(const ShaderKey& key) {
    const bool fastWrap = key.texture == TextureMode::None || key.fastWrap;
    return s_pairShaders[ShaderIndex(key.texture, fastWrap, key.diffuseVaries, key.modulate, key.alphaTest, key.depth,
                                     key.blend)];
}

}  // namespace raster
