// A triangle whose pixels in its tile span at most a block each way is
// shaded pixel by pixel rather than by the block loop, and two such
// neighbours may be shaded together: on every instruction set, each way
// must write the same pixels, depths and depth bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "draw.h"
#include "instruction_sets.h"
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

// The canvas each way draws on: depths that differ from pixel to pixel, so
// that the depth test passes some and fails others, and with `bounds` the
// block bounds kept.
Canvas StartingCanvas(bool bounds) {
    Canvas canvas(kWidth, kHeight, kBackground);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            canvas.depth[size_t(y) * kWidth + x] = uint16_t(0x4000 + ((x * 7919 + y * 104729) & 0x7FFF));
        }
    }
    if (bounds) {
        canvas.KeepDepthBounds();
    }
    return canvas;
}

class SmallTriangles : public ::testing::TestWithParam<SmallCase> {};

// Triangles of a pixel or a few (and some larger, which the tiles below cut
// into parts that the block traversal takes as it takes the whole), drawn
// tile by tile through RasteriseTriangle with and without the pixel shader.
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
        Canvas canvas = StartingCanvas(c.bounds);
        const raster::DrawState draw = raster::MakeDrawState(canvas.MakeTarget(), state);
        EXPECT_TRUE(draw.drawable);
        raster::PieceList pieces;
        raster::MakePieces(draw, vertices.data(), vertices.size(), nullptr, pieces);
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
    const int compared = ForEachInstructionSet([&](InstructionSet set, int) {
        int small = 0;
        const Canvas blocks = render(false, &small);
        const Canvas pixels = render(true, &small);
        EXPECT_GT(small, 500);
        EXPECT_GT(blocks.CountNot(kBackground), kWidth * kHeight / 5) << "instruction set " << int(set);
        EXPECT_EQ(Differences(blocks, pixels), 0) << "instruction set " << int(set);
        EXPECT_EQ(blocks.depthBounds, pixels.depthBounds) << "instruction set " << int(set);
    });
    EXPECT_GE(compared, 1);
}

// A mesh of cells of about two pixels, two triangles a cell sharing their
// vertices, and in every fifth cell a third over both: consecutive pieces
// that lie side by side, and some that cover the same pixels, whose order
// then shows under blending. RasterisePieces, which shades two neighbours
// together where it can, must write what each piece drawn alone writes,
// and what the block loop writes.
TEST_P(SmallTriangles, NeighboursShadedTogetherAsOneByOne) {
    const SmallCase& c = GetParam();
    const SceneCase& scene = c.scene;
    Sequence seq{11};
    const SceneTexels t = MakeSceneTexels(scene, seq);
    const raster::TextureLevel level{t.texels.data(), t.width, t.height};
    const raster::Texture texture{&level, 1, false};
    raster::PipelineState state = SceneState(scene, &texture);
    state.depthFunc = c.depthFunc;

    const Canvas sizing(kWidth, kHeight);
    constexpr int kAcross = 27, kDown = 20;
    constexpr float kCell = 2.3f;
    std::vector<raster::ClipVertex> grid;
    // One diffuse for the mesh when it does not vary: opaque enough that the alpha test keeps most.
    const uint32_t shared = (seq.Next() & 0x00FFFFFFu) | 0xE0000000u;
    for (int j = 0; j <= kDown; ++j) {
        for (int i = 0; i <= kAcross; ++i) {
            const uint32_t diffuse = scene.varyDiffuse ? seq.Next() | (seq.Next() << 24) : shared;
            grid.push_back(AtScreen(sizing, i * kCell + seq.Range(-0.6f, 0.6f) - 1.0f,
                                    j * kCell + seq.Range(-0.6f, 0.6f) - 1.0f, seq.Range(0.0f, 1.0f),
                                    seq.Range(0.5f, 4.0f), diffuse, seq.Range(-2.0f, 3.0f), seq.Range(-2.0f, 3.0f)));
        }
    }
    std::vector<raster::ClipVertex> vertices;
    for (int j = 0; j < kDown; ++j) {
        for (int i = 0; i < kAcross; ++i) {
            const size_t v00 = size_t(j) * (kAcross + 1) + i, v10 = v00 + 1, v01 = v00 + kAcross + 1, v11 = v01 + 1;
            for (size_t v : {v00, v10, v01, v01, v10, v11}) {
                vertices.push_back(grid[v]);
            }
            if ((i + j * kAcross) % 5 == 0) {
                for (size_t v : {v00, v10, v11}) {
                    vertices.push_back(grid[v]);
                }
            }
        }
    }

    enum class Mode { Blocks, EachPiece, Pieces };
    auto render = [&](Mode mode, const raster::Rect& tileSize, int* neighbours) {
        Canvas canvas = StartingCanvas(c.bounds);
        const raster::DrawState draw = raster::MakeDrawState(canvas.MakeTarget(), state);
        EXPECT_TRUE(draw.drawable);
        raster::PieceList pieces;
        raster::MakePieces(draw, vertices.data(), vertices.size(), nullptr, pieces);
        std::vector<uint32_t> order(pieces.pieces.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = uint32_t(i);
            // Neighbours the pair shaders may take together.
            if (i > 0) {
                const raster::Piece& a = pieces.pieces[i - 1];
                const raster::Piece& b = pieces.pieces[i];
                *neighbours += a.pairs != nullptr && b.pairs == a.pairs && a.tri.covered != 0 &&
                               b.tri.covered != 0 &&
                               std::max(a.tri.bounds.right, b.tri.bounds.right) -
                                       std::min(a.tri.bounds.left, b.tri.bounds.left) <= 8 &&
                               std::max(a.tri.bounds.bottom, b.tri.bounds.bottom) -
                                       std::min(a.tri.bounds.top, b.tri.bounds.top) <= 8;
            }
        }
        for (int top = 0; top < kHeight; top += tileSize.bottom) {
            for (int left = 0; left < kWidth; left += tileSize.right) {
                const raster::Rect tile{left, top, left + tileSize.right, top + tileSize.bottom};
                if (mode == Mode::Pieces) {
                    raster::RasterisePieces(pieces, order.data(), order.size(), tile);
                    continue;
                }
                for (const raster::Piece& piece : pieces.pieces) {
                    raster::RasteriseTriangle(piece.tri, tile, pieces.contexts[piece.context], piece.shader,
                                              mode == Mode::EachPiece ? piece.pixels : nullptr);
                }
            }
        }
        return canvas;
    };
    int compared = 0;
    ForEachInstructionSet([&](InstructionSet set, int) {
        // The whole canvas as one tile, and tiles that cut some neighbours apart.
        for (const raster::Rect& tileSize : {raster::Rect{0, 0, kWidth, kHeight}, raster::Rect{0, 0, 11, 7}}) {
            int neighbours = 0;
            const Canvas blocks = render(Mode::Blocks, tileSize, &neighbours);
            const Canvas each = render(Mode::EachPiece, tileSize, &neighbours);
            neighbours = 0;
            const Canvas together = render(Mode::Pieces, tileSize, &neighbours);
            // A texture whose two filters differ has no lane form, nor a pair shader.
            if (set == InstructionSet::Avx2 && scene.mag == scene.min) {
                EXPECT_GT(neighbours, 400) << "instruction set " << int(set);
            }
            EXPECT_GT(blocks.CountNot(kBackground), kWidth * kHeight / 4) << "instruction set " << int(set);
            EXPECT_EQ(Differences(blocks, each), 0) << "instruction set " << int(set);
            EXPECT_EQ(Differences(each, together), 0) << "instruction set " << int(set);
            EXPECT_EQ(each.depthBounds, together.depthBounds) << "instruction set " << int(set);
            ++compared;
        }
    });
    EXPECT_GE(compared, 2);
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
