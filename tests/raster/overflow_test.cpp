// Drawing at the limits: vertices that are finite but whose arithmetic
// overflows (a w so small that 1/w is infinite, coordinates near the largest
// float), where nothing may come of a NaN; and pixel blocks that reach past
// the end of the buffers.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "canvas.h"

namespace rastertest {
namespace {

struct OverflowCase {
    const char* name;
    std::vector<raster::ClipVertex> vertices;
    int covered;  // pixels written
};

void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

class OverflowingVertices : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(OverflowingVertices, DrawNothingOfANaN) {
    const OverflowCase& c = GetParam();
    Canvas canvas(8, 8);
    Draw(canvas, Untextured(), c.vertices);
    EXPECT_EQ(canvas.CountNot(kBackground), c.covered) << canvas.CoverageMap();
}

const float kTiny = std::numeric_limits<float>::denorm_min();
const float kHuge = 3.0e38f;
const uint32_t kWhite = 0xFFFFFFFFu;

INSTANTIATE_TEST_SUITE_P(
    Vertices, OverflowingVertices,
    ::testing::Values(
        OverflowCase{"WOfTheSmallestDenormal",
                     {{0, 0, 0, kTiny, kWhite, 0, 0}, {1, -1, 0.5f, 1, kWhite, 0, 0},
                      {-1, -1, 0.5f, 1, kWhite, 0, 0}},
                     0},
        OverflowCase{"AllThreeAtTheSmallestW",
                     {{0, 0, 0, kTiny, kWhite, 0, 0}, {kTiny, 0, 0, kTiny, kWhite, 0, 0},
                      {0, kTiny, 0, kTiny, kWhite, 0, 0}},
                     0},
        OverflowCase{"NearThePlanesAtTheLargestFloats",
                     {{-kHuge, -kHuge, -kHuge, kHuge, kWhite, 0, 0},
                      {kHuge, -kHuge, kHuge, kHuge, kWhite, 0, 0},
                      {0, kHuge, -kHuge, kHuge, kWhite, 0, 0}},
                     0},
        OverflowCase{"DepthFromMinusToPlusTheLargest",
                     {{-2, -2, -kHuge, 1, kWhite, 0, 0}, {2, -2, kHuge, 1, kWhite, 0, 0},
                      {2, 2, kHuge, 1, kWhite, 0, 0}},
                     0}),
    [](const ::testing::TestParamInfo<OverflowCase>& info) { return std::string(info.param.name); });

// A target whose width is no multiple of the 8-pixel block: the last block
// of the last row reaches past the end of the buffers. Only the covered
// pixels may be read or written; the sanitizer build catches a read of the
// others, and the pictures show a write.
TEST(BlockEdges, TheLastBlockOfTheLastRowStaysInsideTheBuffers) {
    for (const bool depthWrite : {false, true}) {
        Canvas canvas(10, 6, kBackground, 0x8000);
        raster::PipelineState state = Untextured();
        state.depthTest = true;
        state.depthWrite = depthWrite;
        // Over the whole target, nearer than the depth already there.
        Draw(canvas, state,
             {AtScreen(canvas, -1, -1, 0.25f), AtScreen(canvas, 40, -1, 0.25f),
              AtScreen(canvas, -1, 40, 0.25f)});
        EXPECT_EQ(canvas.CountNot(kBackground), 60) << canvas.CoverageMap();
        EXPECT_EQ(canvas.DepthAt(9, 5), depthWrite ? uint16_t(0.25f * 65535 + 0.5f) : 0x8000);
    }
}

}  // namespace
}  // namespace rastertest
