// Vertices that are finite but whose arithmetic overflows: a w so small that
// 1/w is infinite, coordinates near the largest float. Such a triangle has
// no place on the screen, or only the part the clip volume leaves; nothing
// may come of a NaN.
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

}  // namespace
}  // namespace rastertest
