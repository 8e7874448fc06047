// A triangle whose pixels in its tile span at most a block each way is
// shaded pixel by pixel rather than by the block loop: on every instruction
// set, both must write the same pixels, depths and depth bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw.h"
#include "scenes.h"
#include "shade.h"

namespace rastertest {
namespace {

using raster::InstructionSet;

struct SmallCase {
    SceneCase scene;
    raster::Compare depthFunc;
    bool bounds;  // the depth buffer keeps block bounds
};

void PrintTo(const SmallCase& c, std::ostream* os) {
    *os << c.scene.name << ", depth func " << int(c.depthFunc) << (c.bounds ? ", bounds" : "");
}

constexpr int kWidth = 61, kHeight = 45;
constexpr uint32_t kBackground = 0xFF204060u;

class SmallTriangles : public ::testing::TestWithParam<SmallCase> {
protected:
    void SetUp() override { initial_ = raster::CurrentInstructionSet(); }
    void TearDown() override { raster::SetInstructionSet(initial_); }
    InstructionSet initial_ = InstructionSet::Portable;
};

// Triangles of a pixel or a few (and some larger, which the tiles below cut
// into small parts), drawn tile by tile through RasteriseTriangle with and
// without the pixel shader.
TEST_P(SmallTriangles, PixelByPixelShadesAsTheBlockLoop) {
    const SmallCase& c = GetParam();
    const SceneCase& scene = c.scene;
    Sequence seq{5};
    const SceneTexels t = MakeSceneTexels(scene, seq);
    const raster::TextureLevel level{t.texels.data(), t.width, t.height};
    const raster::Texture texture{&level, 1, false};
    raster::PipelineState state = SceneState(scene, &texture);
    state.depthFunc = c.depthFunc;

    std::vector<raster::ClipVertex> vertices;
    const Canvas sizing(kWidth, kHeight);
    for (int t = 0; t < 900; ++t) {
        const float size = t % 50 == 0 ? 30.0f : t % 3 == 0 ? 4.0f : 1.5f;
        const float cx = seq.Range(-3.0f, kWidth + 3.0f), cy = seq.Range(-3.0f, kHeight + 3.0f);
        const uint32_t shared = seq.Next() | (seq.Next() << 24);
        for (int k = 0; k < 3; ++k) {
            const uint32_t diffuse = scene.varyDiffuse ? seq.Next() | (seq.Next() << 24) : shared;
            vertices.push_back(AtScreen(sizing, cx + seq.Range(-size, size), cy + seq.Range(-size, size),
                                        seq.Range(0.0f, 1.0f), seq.Range(0.5f, 4.0f), diffuse,
                                        seq.Range(-2.0f, 3.0f), seq.Range(-2.0f, 3.0f)));
        }
    }

    // Tiles of odd sizes, so that pieces are cut at every offset to the blocks.
    auto render = [&](bool pixelByPixel, int* small) {
        Canvas canvas(kWidth, kHeight, kBackground);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                canvas.depth[size_t(y) * kWidth + x] = uint16_t(0x4000 + ((x * 7919 + y * 104729) & 0x7FFF));
            }
        }
        if (c.bounds) {
            canvas.KeepDepthBounds();
        }
        const raster::DrawSetup draw = raster::PrepareDraw(canvas.MakeTarget(), state);
        EXPECT_TRUE(draw.drawable);
        raster::SetUpPieces pieces;
        raster::SetUpTriangles(draw, vertices.data(), vertices.size(), nullptr, pieces);
        for (const raster::Piece& piece : pieces.pieces) {
            EXPECT_NE(piece.pixels, nullptr);
            for (int top = 0; top < kHeight; top += 7) {
                for (int left = 0; left < kWidth; left += 11) {
                    const raster::Rect tile{left, top, left + 11, top + 7};
                    const raster::Rect& b = piece.tri.bounds;
                    *small += b.left < tile.right && tile.left < b.right && b.top < tile.bottom &&
                              tile.top < b.bottom && b.right - b.left <= 8 && b.bottom - b.top <= 8;
                    raster::RasteriseTriangle(piece.tri, tile, pieces.contexts[piece.context], piece.shader,
                                              pixelByPixel ? piece.pixels : nullptr);
                }
            }
        }
        return canvas;
    };
    int compared = 0;
    for (InstructionSet set : {InstructionSet::Portable, InstructionSet::Sse2, InstructionSet::Avx2}) {
        if (!raster::SetInstructionSet(set)) {
            continue;  // not on this CPU or build
        }
        int small = 0;
        const Canvas blocks = render(false, &small);
        const Canvas pixels = render(true, &small);
        EXPECT_GT(small, 500);
        EXPECT_GT(blocks.CountNot(kBackground), kWidth * kHeight / 5) << "instruction set " << int(set);
        EXPECT_EQ(Differences(blocks, pixels), 0) << "instruction set " << int(set);
        EXPECT_EQ(blocks.depthBounds, pixels.depthBounds) << "instruction set " << int(set);
        ++compared;
    }
    EXPECT_GE(compared, 1);
}

std::vector<SmallCase> SmallCases() {
    std::vector<SmallCase> cases;
    for (const SceneCase& scene : SceneCases()) {
        cases.push_back({scene, raster::Compare::LessEqual, false});
        if (scene.depth) {
            cases.push_back({scene, raster::Compare::LessEqual, true});
            cases.push_back({scene, raster::Compare::Greater, true});
        }
    }
    return cases;
}

std::string SmallName(const ::testing::TestParamInfo<SmallCase>& info) {
    const SmallCase& c = info.param;
    return SceneName(c.scene) + (c.bounds ? (c.depthFunc == raster::Compare::Greater ? "_raise" : "_bounds") : "");
}

INSTANTIATE_TEST_SUITE_P(States, SmallTriangles, ::testing::ValuesIn(SmallCases()), SmallName);

}  // namespace
}  // namespace rastertest
