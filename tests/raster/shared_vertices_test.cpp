// The set-up takes what a vertex shared with the previous triangle makes
// (its transform, plane tests and projection) from there: a mesh drawn at
// once must come out as its triangles drawn one draw each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "canvas.h"
#include "scenes.h"

namespace rastertest {
namespace {

struct MeshCase {
    const char* name;
    bool modelSpace;  // positions taken to clip space by a matrix
    bool varyDiffuse;
};

void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

class SharedVertices : public ::testing::TestWithParam<MeshCase> {};

TEST_P(SharedVertices, AMeshDrawsAsItsTrianglesOneByOne) {
    const MeshCase& c = GetParam();
    constexpr int kWidth = 96, kHeight = 64, kColumns = 30, kRows = 20;
    // Doubles x and y and moves z by a quarter; w is 1.
    const float matrix[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0.25f, 1}};
    std::vector<raster::ClipVertex> grid;
    for (int r = 0; r <= kRows; ++r) {
        for (int col = 0; col <= kColumns; ++col) {
            // Past every edge of the target and the guard band, and through the near plane.
            const float x = -1.3f + 2.6f * float(col) / kColumns, y = 1.2f - 2.4f * float(r) / kRows;
            float w = 1.0f + 0.3f * std::sin(float(col) * 0.7f);
            float z = 0.6f * std::cos(float(r + col) * 0.4f) + 0.2f;
            if (col == 7) {
                w = -0.5f;  // behind the eye
            }
            float scale = r == 3 && col > 20 ? 3000.0f : 1.0f;
            const uint32_t alpha = uint32_t((r * 37 + col * 11) % 256);
            const uint32_t diffuse = c.varyDiffuse ? alpha << 24 | uint32_t(col * 8) << 16 | uint32_t(r * 12)
                                                   : (r % 4 == 0 ? 0x10FFFFFFu : 0xC0FF8040u);
            raster::ClipVertex v{x * w * scale, y * w * scale, z * w, w, diffuse, float(col) / 8, float(r) / 8};
            if (r == 12 && col == 12) {
                v.u = std::numeric_limits<float>::quiet_NaN();
            }
            if (r == 15 && col == 4) {
                v.x = -0.0f;  // other bytes than +0, which a neighbour may hold
            }
            if (c.modelSpace) {
                // Model positions the matrix takes near the same place, w then 1 throughout.
                v.x /= 2;
                v.y /= 2;
                v.z -= 0.25f;
                v.w = 1.0f;
            }
            grid.push_back(v);
        }
    }
    std::vector<raster::ClipVertex> mesh;
    auto at = [&](int r, int col) { return grid[size_t(r) * (kColumns + 1) + size_t(col)]; };
    for (int r = 0; r < kRows; ++r) {
        for (int col = 0; col < kColumns; ++col) {
            // A quad's two triangles, as meshes are written: two shared vertices each step.
            for (const raster::ClipVertex& v :
                 {at(r, col), at(r + 1, col), at(r + 1, col + 1), at(r, col), at(r + 1, col + 1), at(r, col + 1)}) {
                mesh.push_back(v);
            }
        }
    }

    std::vector<uint32_t> texels(16 * 16);
    for (uint32_t i = 0; i < texels.size(); ++i) {
        texels[i] = (i * 2654435761u) | (i % 3 == 0 ? 0xFF000000u : 0u);
    }
    const raster::TextureLevel level{texels.data(), 16, 16};
    const raster::Texture texture{&level, 1, false};
    raster::PipelineState state;
    state.cull = raster::Cull::CounterClockwise;
    state.texture = &texture;
    state.magFilter = state.minFilter = raster::Filter::Linear;
    state.colourOp = state.alphaOp = raster::StageOp::Modulate;
    state.colourArg2 = state.alphaArg2 = raster::StageArg::Diffuse;
    state.alphaTest = true;
    state.alphaFunc = raster::Compare::Greater;
    state.alphaRef = 0x20;
    state.blend = true;
    state.srcBlend = raster::BlendFactor::SrcAlpha;
    state.dstBlend = raster::BlendFactor::InvSrcAlpha;
    state.depthTest = true;

    auto render = [&](size_t trianglesPerDraw) {
        Canvas canvas(kWidth, kHeight, 0xFF204060u);
        raster::Renderer renderer;
        const raster::Target target = canvas.MakeTarget();
        for (size_t first = 0; first < mesh.size(); first += trianglesPerDraw * 3) {
            const size_t count = std::min(trianglesPerDraw * 3, mesh.size() - first);
            std::copy(mesh.begin() + ptrdiff_t(first), mesh.begin() + ptrdiff_t(first + count),
                      renderer.Reserve(count));
            renderer.DrawReserved(target, state, c.modelSpace ? matrix : nullptr);
        }
        renderer.Finish();
        return canvas;
    };
    const Canvas once = render(mesh.size() / 3), each = render(1);
    EXPECT_GT(once.CountNot(0xFF204060u), kWidth * kHeight / 8);
    EXPECT_EQ(Differences(once, each), 0);
}

INSTANTIATE_TEST_SUITE_P(Meshes, SharedVertices,
                         ::testing::Values(MeshCase{"clip space, constant diffuse", false, false},
                                           MeshCase{"clip space, varying diffuse", false, true},
                                           MeshCase{"model space, constant diffuse", true, false},
                                           MeshCase{"model space, varying diffuse", true, true}));

}  // namespace
}  // namespace rastertest
