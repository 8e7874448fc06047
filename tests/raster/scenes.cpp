#include "scenes.h"

#include <cctype>
#include <cstdint>

namespace rastertest {
namespace {

using raster::Filter;

}  // namespace

const std::vector<SceneCase>& SceneCases() {
    static const std::vector<SceneCase> cases = {
        {"untextured", Filter::None, Filter::None, true, false, false, true, false, true, false},
        {"untextured, opaque", Filter::None, Filter::None, true, false, false, false, false, true, false},
        {"untextured, one alpha", Filter::None, Filter::None, true, true, true, true, false, true, true},
        {"point", Filter::Point, Filter::Point, true, false, false, false, false, false, false},
        {"linear", Filter::Linear, Filter::Linear, true, false, false, false, false, false, false},
        {"linear clamped", Filter::Linear, Filter::Linear, false, true, false, true, true, false, false},
        {"linear, everything", Filter::Linear, Filter::Linear, true, true, true, true, true, false, false},
        {"linear, varying diffuse", Filter::Linear, Filter::Linear, true, true, true, true, true, true, false},
        {"linear, varying diffuse, one alpha", Filter::Linear, Filter::Linear, true, true, true, true, true, true,
         true},
        {"linear clamped, varying diffuse", Filter::Linear, Filter::Linear, false, false, false, true, true, true,
         false},
        {"linear opaque, varying diffuse", Filter::Linear, Filter::Linear, true, false, false, false, true, true,
         false},
        {"point, everything", Filter::Point, Filter::Point, true, true, true, true, true, true, false},
        {"point, varying diffuse, one alpha", Filter::Point, Filter::Point, true, true, false, true, true, true,
         true},
        {"mixed filters", Filter::Linear, Filter::Point, true, true, false, true, true, true, false},
        {"mixed, clamped", Filter::Point, Filter::Linear, false, false, true, true, false, false, false},
    };
    return cases;
}

std::string SceneName(const SceneCase& scene) {
    std::string name;
    for (const char* c = scene.name; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

SceneTexels MakeSceneTexels(const SceneCase& scene, Sequence& seq) {
    SceneTexels t{scene.wrapPow2 ? 64 : 40, scene.wrapPow2 ? 32 : 24, {}};
    t.texels.resize(size_t(t.width) * t.height);
    for (uint32_t& texel : t.texels) {
        const uint32_t pick = seq.Next() % 4;
        const uint32_t alpha = pick == 0 ? 0u : pick == 1 ? 255u : seq.Next() & 0xFFu;
        texel = (alpha << 24) | (seq.Next() & 0xFFFFFFu);
    }
    return t;
}

raster::PipelineState SceneState(const SceneCase& scene, const raster::Texture* texture) {
    raster::PipelineState state;
    state.cull = raster::Cull::None;
    if (scene.mag != Filter::None) {
        state.texture = texture;
        state.magFilter = scene.mag;
        state.minFilter = scene.min;
    }
    state.addressU = state.addressV = scene.wrapPow2 ? raster::Address::Wrap : raster::Address::Clamp;
    state.colourOp = scene.modulate ? raster::StageOp::Modulate : raster::StageOp::SelectArg1;
    state.colourArg1 = scene.mag != Filter::None ? raster::StageArg::Texture : raster::StageArg::Diffuse;
    state.colourArg2 = raster::StageArg::Diffuse;
    state.alphaOp = state.colourOp;
    state.alphaArg1 = state.colourArg1;
    state.alphaArg2 = raster::StageArg::Diffuse;
    state.blend = scene.blend;
    state.srcBlend = scene.srcBlend;
    state.dstBlend = scene.dstBlend;
    state.alphaTest = scene.alphaTest;
    state.alphaFunc = raster::Compare::GreaterEqual;
    state.alphaRef = 0x30;
    state.depthTest = scene.depth;
    return state;
}

Canvas RenderScene(const SceneCase& scene, const SceneDepth& depth) {
    Sequence seq{7};
    const SceneTexels t = MakeSceneTexels(scene, seq);
    const raster::TextureLevel level{t.texels.data(), t.width, t.height};
    const raster::Texture texture{&level, 1, false};
    raster::PipelineState state = SceneState(scene, &texture);
    state.depthFunc = depth.func;
    state.depthWrite = depth.write;

    Canvas canvas(333, 251, 0xFF204060u, depth.initial);
    if (depth.bounds) {
        canvas.KeepDepthBounds();
    }
    std::vector<raster::ClipVertex> vertices;
    for (int t = 0; t < 60; ++t) {
        // A few huge ones, the rest from a pixel to a third of the target.
        const float size = t % 10 == 0 ? 900.0f : seq.Range(1.0f, 120.0f);
        const float cx = seq.Range(-40.0f, 370.0f), cy = seq.Range(-40.0f, 290.0f);
        const uint32_t shared = 0xFF000000u | seq.Next();
        for (int k = 0; k < 3; ++k) {
            uint32_t diffuse = scene.varyDiffuse ? seq.Next() | (seq.Next() << 24) : shared;
            if (scene.oneAlpha) {
                diffuse = (diffuse & 0xFFFFFFu) | (shared & 0xFFu) << 24;
            }
            vertices.push_back(AtScreen(canvas, cx + seq.Range(-size, size), cy + seq.Range(-size, size),
                                        seq.Range(0.0f, 1.0f), seq.Range(0.5f, 4.0f), diffuse,
                                        seq.Range(-2.0f, 3.0f), seq.Range(-2.0f, 3.0f)));
        }
    }
    // Two draws, so that the second one's depth test and blending read the first one's pixels.
    const size_t half = vertices.size() / 2;
    raster::DrawTriangles(canvas.MakeTarget(), state, vertices.data(), half);
    raster::DrawTriangles(canvas.MakeTarget(), state, vertices.data() + half, vertices.size() - half);
    return canvas;
}

int Differences(const Canvas& a, const Canvas& b) {
    int count = 0;
    for (size_t i = 0; i < a.colour.size(); ++i) {
        count += a.colour[i] != b.colour[i] || a.depth[i] != b.depth[i];
    }
    return count;
}

}  // namespace rastertest
