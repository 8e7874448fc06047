// Sampling: bilinear weights of a 2 x 2 texture, POINT texel choice, the
// address modes, the 8-bit weights, and the choice of MINFILTER or MAGFILTER.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "coverage_map.h"
#include "draw.h"
#include "texture.h"

namespace reference {
namespace {

uint32_t Red(int level) { return 0xFF000000u | (uint32_t(level) << 16); }

Texture MakeTexture(const std::vector<uint32_t>& texels, int width, int height) {
    Texture t;
    t.texels = texels.data();
    t.width = width;
    t.height = height;
    return t;
}

// Red 0, 100 on the top row, 200, 60 below.
const std::vector<uint32_t> kTwoByTwo = {Red(0), Red(100), Red(200), Red(60)};

struct LinearCase {
    double u, v;
    Address addressU, addressV;
    double red;  // exact
};

void PrintTo(const LinearCase& c, std::ostream* os) {
    *os << "u " << c.u << ", v " << c.v << ", address " << int(c.addressU) << "/" << int(c.addressV);
}

class BilinearTest : public ::testing::TestWithParam<LinearCase> {};

TEST_P(BilinearTest, WeighsTheFourNearestTexelCentres) {
    const LinearCase& c = GetParam();
    const Texture texture = MakeTexture(kTwoByTwo, 2, 2);
    uint32_t flags = 0;
    const Colour got = SampleLinear(texture, c.addressU, c.addressV, c.u, c.v, &flags);
    EXPECT_NEAR(c.red, got.exact[2], 1e-9);
    EXPECT_EQ(int(std::floor(c.red + 0.5)), got.level[2]);
    EXPECT_EQ(255, got.level[3]);
    EXPECT_EQ(0, got.level[1]);
}

const Address W = Address::Wrap, C = Address::Clamp;

// t = u * 2 - 0.5: texel centres at u = 0.25 and 0.75.
INSTANTIATE_TEST_SUITE_P(
    Cases, BilinearTest,
    ::testing::Values(LinearCase{0.5, 0.5, W, W, 90},       // a quarter of each
                      LinearCase{0.25, 0.25, W, W, 0},      // on texel (0, 0)
                      LinearCase{0.75, 0.25, W, W, 100},    // on texel (1, 0)
                      LinearCase{0.375, 0.25, W, W, 25},    // a quarter of the way across
                      LinearCase{0.25, 0.375, W, W, 50},    // a quarter of the way down
                      LinearCase{0.4, 0.25, W, W, 30},      // 0.3 across
                      LinearCase{0.0, 0.25, W, W, 50},      // texels 1 and 0
                      LinearCase{0.0, 0.25, C, W, 0},       // texels 0 and 0
                      LinearCase{1.0, 0.25, W, W, 50},      // texels 1 and 0
                      LinearCase{1.0, 0.25, C, W, 100},     // texels 1 and 1
                      LinearCase{0.25, 1.0, W, W, 100},     // rows 1 and 0
                      LinearCase{0.25, 1.0, W, C, 200},     // rows 1 and 1
                      LinearCase{0.0, 0.0, W, W, 90},       // all four, wrapped
                      LinearCase{0.0, 0.0, C, C, 0},        // texel (0, 0) alone
                      LinearCase{0.0, 0.0, W, C, 50},       // row 0 only, wrapped across
                      LinearCase{-0.75, 2.25, W, W, 0}));   // whole periods away

struct WeightCase {
    int t0, t1;   // red of the two texels
    double t256;  // t * 256
    int level;
    double exact;
    uint32_t flags;
};

void PrintTo(const WeightCase& c, std::ostream* os) {
    *os << "texels " << c.t0 << ", " << c.t1 << ", t * 256 = " << c.t256;
}

class WeightTest : public ::testing::TestWithParam<WeightCase> {};

// The 8-bit value takes t truncated to 1/256 texel, and is flagged when the
// weight of a t within kWeightStepTolerance would change it.
TEST_P(WeightTest, WeightsHaveEightBitsOfSubTexelPrecision) {
    const WeightCase& c = GetParam();
    const std::vector<uint32_t> texels = {Red(c.t0), Red(c.t1)};
    const Texture texture = MakeTexture(texels, 2, 1);
    const double u = (c.t256 / 256 + 0.5) / 2;
    uint32_t flags = 0;
    const Colour got = SampleLinear(texture, Address::Clamp, Address::Clamp, u, 0.5, &flags);
    EXPECT_EQ(c.level, got.level[2]);
    EXPECT_NEAR(c.exact, got.exact[2], 1e-9);
    EXPECT_EQ(c.flags, flags);
}

const uint32_t kBoth = kTexelBoundary | kColourRounding;

INSTANTIATE_TEST_SUITE_P(
    Cases, WeightTest,
    ::testing::Values(
        // 255 across a texel: every step of the weight moves the result a level.
        WeightCase{0, 255, 1.5, 1, 255 * 1.5 / 256, 0},   // weight 1
        WeightCase{0, 255, 1.8, 1, 255 * 1.8 / 256, 0},    // truncated, not rounded
        WeightCase{0, 255, 2.5, 2, 255 * 2.5 / 256, 0},
        WeightCase{0, 255, 2.95, 2, 255 * 2.95 / 256, kTexelBoundary},  // 3 is within 1/8 step
        WeightCase{0, 255, 3.05, 3, 255 * 3.05 / 256, kTexelBoundary},  // and so is 2
        // 255 * 128 / 256 = 127.5 exactly: up, and flagged both ways.
        WeightCase{0, 255, 128, 128, 127.5, kBoth},
        // 16 across a texel: a step moves it 1/16 of a level.
        WeightCase{0, 16, 1.25, 0, 16 * 1.25 / 256, 0},
        WeightCase{0, 16, 41.3, 3, 16 * 41.3 / 256, 0},     // 41 gives 2.56
        WeightCase{0, 16, 8, 1, 0.5, kBoth},                // 7 gives 0.44
        WeightCase{0, 16, 22.9, 1, 16 * 22.9 / 256, 0},     // 22 gives 1.38
        WeightCase{0, 16, 23.95, 1, 16 * 23.95 / 256, kTexelBoundary},  // 24 gives 1.5
        WeightCase{100, 100, 77.7, 100, 100, 0}));

struct PointCase {
    double u;
    Address address;
    int texel;
    bool flagged;
};

void PrintTo(const PointCase& c, std::ostream* os) {
    *os << "u " << c.u << ", address " << int(c.address);
}

class PointTest : public ::testing::TestWithParam<PointCase> {};

TEST_P(PointTest, TakesTexelFloorOfUTimesWidth) {
    const PointCase& c = GetParam();
    const std::vector<uint32_t> texels = {Red(10), Red(20), Red(30), Red(40)};
    const Texture texture = MakeTexture(texels, 4, 1);
    uint32_t flags = 0;
    const Colour got = SamplePoint(texture, c.address, Address::Wrap, c.u, 0.5, &flags);
    EXPECT_EQ(10 * (c.texel + 1), got.level[2]);
    EXPECT_EQ(c.flagged ? kTexelBoundary : 0u, flags);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointTest,
    ::testing::Values(PointCase{0.0, W, 0, true},   // on a boundary; the far side wraps to texel 3
                      PointCase{0.0, C, 0, false},  // on a boundary with texel 0 clamped
                      PointCase{0.1, W, 0, false}, PointCase{0.24, W, 0, false},
                      PointCase{0.25, W, 1, true}, PointCase{0.25 + 1.0 / 1024, W, 1, false},
                      PointCase{0.25 + 1.0 / 4096, W, 1, true},
                      PointCase{0.25 - 1.0 / 4096, W, 0, true}, PointCase{0.999, W, 3, false},
                      PointCase{1.0, W, 0, true}, PointCase{1.0, C, 3, false},
                      PointCase{-0.1, W, 3, false}, PointCase{-0.1, C, 0, false},
                      PointCase{2.6, W, 2, false}));

TEST(TextureFormatTest, XrgbAlphaReadsOpaque) {
    const std::vector<uint32_t> texels = {0x00123456u};
    Texture texture = MakeTexture(texels, 1, 1);
    texture.ignoreAlpha = true;
    uint32_t flags = 0;
    EXPECT_EQ(255, SamplePoint(texture, W, W, 0.5, 0.5, &flags).level[3]);
    EXPECT_EQ(255, SampleLinear(texture, W, W, 0.3, 0.7, &flags).level[3]);
    texture.ignoreAlpha = false;
    EXPECT_EQ(0, SamplePoint(texture, W, W, 0.5, 0.5, &flags).level[3]);
}

struct FilterCase {
    float u0, u1;  // across 8 pixels
    Filter mag, min;
    int red;       // at pixel 1
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << "u " << c.u0 << " to " << c.u1 << ", mag " << int(c.mag) << ", min " << int(c.min);
}

class FilterChoiceTest : public ::testing::TestWithParam<FilterCase> {};

// Texels red 0 and 200. Pixel 1 sees u = u0 + (u1 - u0) / 8: 0.125 when
// magnified (2 texels over 8 pixels), where POINT takes texel 0 and LINEAR
// mixes 3/4 of texel 0 with 1/4 of texel 1 wrapped; 1.125 when minified (16
// texels over 8 pixels), where POINT takes texel 2 = 0 and LINEAR 1/4 of
// texel 1 with 3/4 of texel 2 = 0.
TEST_P(FilterChoiceTest, MagnifiedUsesMagFilterAndMinifiedMinFilter) {
    const FilterCase& c = GetParam();
    const std::vector<uint32_t> texels = {Red(0), Red(200)};
    const Texture texture = MakeTexture(texels, 2, 1);
    States states;
    states.cull = Cull::None;
    states.colourOp = StageOp::SelectArg1;
    states.magFilter = c.mag;
    states.minFilter = c.min;
    states.texture = &texture;
    Canvas canvas(8, 1);
    const std::vector<ScreenVertex> quad = ScreenQuad(0, 0, 8, 1, 0.5f, ~0u, c.u0, 0.5f, c.u1, 0.5f);
    DrawScreenTriangles(canvas.target(), states, quad.data(), quad.size());
    EXPECT_EQ(Red(c.red), canvas.Colour(1, 0));
}

const Filter P = Filter::Point, L = Filter::Linear;

INSTANTIATE_TEST_SUITE_P(Cases, FilterChoiceTest,
                         ::testing::Values(FilterCase{0, 1, P, L, 0}, FilterCase{0, 1, L, P, 50},
                                           FilterCase{0.125f, 8.125f, P, L, 50},
                                           FilterCase{0.125f, 8.125f, L, P, 0}));

TEST(TexelScaleTest, IsTheLongerScreenSpaceStepInTexels) {
    const std::vector<uint32_t> texels(8 * 4);
    const Texture texture = MakeTexture(texels, 8, 4);
    EXPECT_DOUBLE_EQ(2.0, TexelScale(texture, 0.25, 0, 0, 0.125));
    EXPECT_DOUBLE_EQ(5.0, TexelScale(texture, 0, 0, 0.375, 1.0));
    EXPECT_DOUBLE_EQ(0.5, TexelScale(texture, 0.0625, 0, 0, -0.0625));
}

}  // namespace
}  // namespace reference
