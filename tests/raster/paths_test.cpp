// Whole block rows and partial ones take different code paths; a pixel must
// come out the same on both.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "canvas.h"

namespace rastertest {
namespace {

using raster::BlendFactor;
using raster::Compare;
using raster::Filter;

// One render state for both widths. The flags that are off leave their stage out of the draw, and
// modulate false makes the colour stage select its first argument alone.
struct PathCase {
    const char* name;
    Filter filter;
    bool blend, alphaTest, depth, modulate;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class PathsAgree : public ::testing::TestWithParam<PathCase> {};

// The same perspective quad on a 16-wide buffer (whole rows) and on a
// 12-wide one with the same viewport, where the second block of each row is
// cut by the buffer's edge and shaded pixel by pixel.
TEST_P(PathsAgree, WholeAndPartialRowsGiveTheSamePixels) {
    const PathCase& c = GetParam();
    std::vector<uint32_t> texels(16 * 16);
    for (uint32_t i = 0; i < texels.size(); ++i) {
        // The multiplier scatters the colours so neighbouring texels differ. Two in three texels
        // get alpha of at least 0x40 and pass the test against 0x20; multiples of three keep the
        // product's alpha, so i = 18 gives 0x1F and fails unless filtering raises it.
        texels[i] = (i * 2654435761u) | (i % 3 == 0 ? 0u : 0x40000000u) | (i % 5 == 0 ? 0xFF000000u : 0u);
    }
    // The level points into texels and the texture at the level, so all three must outlive both
    // renders.
    const raster::TextureLevel level{texels.data(), 16, 16};
    const raster::Texture texture{&level, 1, false};
    raster::PipelineState state;
    state.cull = raster::Cull::None;
    state.texture = &texture;
    state.magFilter = state.minFilter = c.filter;
    state.colourOp = c.modulate ? raster::StageOp::Modulate : raster::StageOp::SelectArg1;
    state.colourArg2 = raster::StageArg::Diffuse;
    state.alphaOp = raster::StageOp::SelectArg1;
    state.blend = c.blend;
    state.srcBlend = BlendFactor::SrcAlpha;
    state.dstBlend = BlendFactor::InvSrcAlpha;
    state.alphaTest = c.alphaTest;
    state.alphaFunc = Compare::Greater;
    state.alphaRef = 0x20;
    state.depthTest = c.depth;
    state.depthFunc = Compare::Less;

    auto render = [&](int bufferWidth) {
        Canvas canvas(16, 16, 0xFF336699u);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Uneven starting depths make the depth test differ from pixel to pixel within a
                // block: (0, 0) holds 0, (1, 1) holds 112648 & 0xFFFF = 47112.
                canvas.depth[size_t(y) * 16 + x] = uint16_t((x * 7919 + y * 104729) & 0xFFFF);
            }
        }
        raster::Target target = canvas.MakeTarget();
        target.colour.width = target.depth.width = bufferWidth;
        auto p = [&](float x, float y, float w, float u, float v) {
            return AtScreen(canvas, x, y, 0.3f + 0.02f * x, w, 0xC0FFE0A0u, u, v);
        };
        // Two triangles sharing a diagonal. Every corner lies outside the 16 by 16 area, so the
        // quad covers all of it, and the unequal w values make the texture steps uneven.
        const std::vector<raster::ClipVertex> quad = {
            p(-3, -2, 1, -0.3f, -0.2f), p(19, -1, 3, 2.1f, 0.1f), p(18, 18, 2, 1.9f, 2.3f),
            p(-3, -2, 1, -0.3f, -0.2f), p(18, 18, 2, 1.9f, 2.3f), p(-2, 17, 1.5f, 0.2f, 1.8f)};
        raster::DrawTriangles(target, state, quad.data(), quad.size());
        return canvas;
    };
    const Canvas whole = render(16), partial = render(12);
    int differences = 0;
    for (int y = 0; y < 16; ++y) {
        // Columns 12 to 15 are outside the narrower target and are not compared.
        for (int x = 0; x < 12; ++x) {
            differences += whole.At(x, y) != partial.At(x, y) || whole.DepthAt(x, y) != partial.DepthAt(x, y);
        }
    }
    EXPECT_EQ(differences, 0);
    // Without this, two empty pictures would also agree. The bound is a quarter of the 256 pixels,
    // as the alpha and depth tests reject some.
    EXPECT_GT(whole.CountNot(0xFF336699u), 64);  // the quad was drawn
}

// No name generator is given, so the case names may hold spaces and commas; PrintTo shows them.
INSTANTIATE_TEST_SUITE_P(
    States, PathsAgree,
    ::testing::Values(PathCase{"linear", Filter::Linear, false, false, false, false},
                      PathCase{"point", Filter::Point, false, false, false, false},
                      PathCase{"linear blended", Filter::Linear, true, false, false, false},
                      PathCase{"linear alpha-tested, depth", Filter::Linear, false, true, true, false},
                      PathCase{"point, everything", Filter::Point, true, true, true, false},
                      PathCase{"linear, modulated, everything", Filter::Linear, true, true, true, true}));

}  // namespace
}  // namespace rastertest
