// The alpha test, blend factors, modulate and the stage operations, with
// results worked out by hand.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "coverage_map.h"
#include "draw.h"
#include "pixel.h"

namespace reference {
namespace {

struct AlphaCase {
    Compare func;
    int alpha, ref;
    bool passes;
    bool flagged;  // the 8-bit alpha on a knife edge, under a deciding test
};

void PrintTo(const AlphaCase& c, std::ostream* os) {
    *os << "func " << int(c.func) << ", alpha " << c.alpha << ", ref " << c.ref;
}

class AlphaTest : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(AlphaTest, ComparesTheFragmentAlphaWithAlphaRef) {
    const AlphaCase& c = GetParam();
    Canvas canvas(2, 1);
    States states;
    states.cull = Cull::None;
    states.alphaTest = true;
    states.alphaFunc = c.func;
    states.alphaRef = c.ref;
    const std::vector<ScreenVertex> quad =
        ScreenQuad(0, 0, 2, 1, 0.5f, (uint32_t(c.alpha) << 24) | 0x00FFFFFFu);
    DrawScreenTriangles(canvas.target(), states, quad.data(), quad.size());
    EXPECT_EQ(c.passes, canvas.Info(1, 0).written == 1);
    EXPECT_EQ(c.flagged, (canvas.Info(1, 0).flags & kAlphaThreshold) != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlphaTest,
    ::testing::Values(AlphaCase{Compare::GreaterEqual, 0, 1, false, false},
                      AlphaCase{Compare::GreaterEqual, 1, 1, true, false},
                      AlphaCase{Compare::GreaterEqual, 2, 1, true, false},
                      AlphaCase{Compare::Less, 5, 6, true, false},
                      AlphaCase{Compare::Less, 6, 6, false, false},
                      AlphaCase{Compare::Equal, 7, 7, true, false},
                      AlphaCase{Compare::Equal, 8, 7, false, false},
                      AlphaCase{Compare::NotEqual, 7, 7, false, false},
                      AlphaCase{Compare::LessEqual, 200, 100, false, false},
                      AlphaCase{Compare::Greater, 200, 100, true, false},
                      AlphaCase{Compare::Never, 200, 200, false, false},
                      AlphaCase{Compare::Always, 0, 255, true, false}));

// Alpha 0 at x = 0 and 1 at x = 2 is 1/2 at the centre x = 1: it rounds up
// to 1, which passes GREATEREQUAL 1, but a float interpolation just short of
// the half would round down, so the decision is flagged; the red channel's
// rounding (a flat 255) flags nothing of the alpha's.
TEST(AlphaTest, AnAlphaRoundedFromAHalfIsFlaggedUnderADecidingTest) {
    for (const Compare func : {Compare::GreaterEqual, Compare::Always}) {
        Canvas canvas(2, 1);
        States states;
        states.cull = Cull::None;
        states.alphaTest = true;
        states.alphaFunc = func;
        states.alphaRef = 1;
        const ScreenVertex left0{0, 0, 0.5f, 1, 0x00FFFFFFu, 0, 0}, left1{0, 1, 0.5f, 1, 0x00FFFFFFu, 0, 0};
        const ScreenVertex right0{2, 0, 0.5f, 1, 0x01FFFFFFu, 0, 0}, right1{2, 1, 0.5f, 1, 0x01FFFFFFu, 0, 0};
        const ScreenVertex quad[] = {left0, right0, right1, left0, right1, left1};
        DrawScreenTriangles(canvas.target(), states, quad, 6);
        EXPECT_EQ(1u, canvas.Info(1, 0).written);
        EXPECT_EQ(func == Compare::GreaterEqual, (canvas.Info(1, 0).flags & kAlphaThreshold) != 0);
    }
}

// src: alpha 77, red 100, green 0, blue 255; dst: alpha 255, red 200,
// green 255, blue 0.
const uint32_t kSrc = 0x4D6400FFu, kDst = 0xFFC8FF00u;

struct BlendCase {
    Blend src, dst;
    uint32_t result;
};

void PrintTo(const BlendCase& c, std::ostream* os) {
    *os << "src " << int(c.src) << ", dst " << int(c.dst);
}

class BlendTest : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendTest, AddsSourceAndDestinationByTheirFactors) {
    const BlendCase& c = GetParam();
    States states;
    states.blend = true;
    states.srcBlend = c.src;
    states.dstBlend = c.dst;
    uint32_t flags = 0;
    EXPECT_EQ(c.result, ToArgb(BlendColours(states, ColourFromArgb(kSrc), ColourFromArgb(kDst),
                                            &flags)));

    // The same through a draw.
    Canvas canvas(2, 1, kDst);
    states.cull = Cull::None;
    const std::vector<ScreenVertex> quad = ScreenQuad(0, 0, 2, 1, 0.5f, kSrc);
    DrawScreenTriangles(canvas.target(), states, quad.data(), quad.size());
    EXPECT_EQ(c.result, canvas.Colour(1, 0));
}

// Red with SRCALPHA, INVSRCALPHA: (100 * 77 + 200 * 178) / 255 = 169.8 -> 170;
// alpha: (77 * 77 + 255 * 178) / 255 = 201.25 -> 201.
INSTANTIATE_TEST_SUITE_P(Cases, BlendTest,
                         ::testing::Values(BlendCase{Blend::SrcAlpha, Blend::InvSrcAlpha, 0xC9AAB24Du},
                                           BlendCase{Blend::InvSrcAlpha, Blend::SrcAlpha, 0x83824DB2u},
                                           BlendCase{Blend::One, Blend::Zero, kSrc},
                                           BlendCase{Blend::Zero, Blend::One, kDst},
                                           BlendCase{Blend::One, Blend::One, 0xFFFFFFFFu},
                                           BlendCase{Blend::SrcAlpha, Blend::Zero, 0x171E004Du},
                                           BlendCase{Blend::Zero, Blend::InvSrcAlpha, 0xB28CB200u},
                                           BlendCase{Blend::Zero, Blend::Zero, 0u}));

TEST(BlendTest, KeepsTheUnroundedValue) {
    States states;
    states.blend = true;
    states.srcBlend = Blend::SrcAlpha;
    states.dstBlend = Blend::InvSrcAlpha;
    uint32_t flags = 0;
    const Colour out = BlendColours(states, ColourFromArgb(kSrc), ColourFromArgb(kDst), &flags);
    EXPECT_NEAR(43300.0 / 255, out.exact[2], 1e-9);
    EXPECT_NEAR(51319.0 / 255, out.exact[3], 1e-9);
    EXPECT_EQ(0u, flags);
}

TEST(BlendTest, BlendingOffWritesTheSource) {
    Canvas canvas(2, 1, kDst);
    States states;
    states.cull = Cull::None;
    states.srcBlend = Blend::Zero;
    states.dstBlend = Blend::One;
    const std::vector<ScreenVertex> quad = ScreenQuad(0, 0, 2, 1, 0.5f, kSrc);
    DrawScreenTriangles(canvas.target(), states, quad.data(), quad.size());
    EXPECT_EQ(kSrc, canvas.Colour(1, 0));
}

struct ModulateCase {
    int a, b, product;
};

void PrintTo(const ModulateCase& c, std::ostream* os) { *os << c.a << " x " << c.b; }

class ModulateTest : public ::testing::TestWithParam<ModulateCase> {};

TEST_P(ModulateTest, IsTheProductOver255RoundedToNearest) {
    const ModulateCase& c = GetParam();
    uint32_t flags = 0;
    EXPECT_EQ(c.product, Modulate(c.a, c.b, &flags));
    EXPECT_EQ(c.product, Modulate(c.b, c.a, &flags));
    EXPECT_EQ(0u, flags);  // a * b / 255 is never within 1/512 of a half
}

INSTANTIATE_TEST_SUITE_P(Cases, ModulateTest,
                         ::testing::Values(ModulateCase{255, 77, 77}, ModulateCase{128, 128, 64},
                                           ModulateCase{1, 128, 1}, ModulateCase{1, 127, 0},
                                           ModulateCase{200, 100, 78}, ModulateCase{0, 200, 0},
                                           ModulateCase{255, 255, 255},
                                           ModulateCase{254, 254, 253}));

// Diffuse alpha 128, red 255, green 128, blue 64; the texel alpha 64, red
// 128, green 96, blue 32.
const uint32_t kDiffuse = 0x80FF8040u, kTexel = 0x40806020u;

struct StageCase {
    const char* name;
    bool textured;
    StageOp colourOp;
    StageArg colourArg1, colourArg2;
    StageOp alphaOp;
    StageArg alphaArg1, alphaArg2;
    uint32_t result;
};

class StageTest : public ::testing::TestWithParam<StageCase> {};

TEST_P(StageTest, CombinesDiffuseAndTexture) {
    const StageCase& c = GetParam();
    const uint32_t texel = kTexel;
    Texture texture;
    texture.texels = &texel;
    texture.width = texture.height = 1;
    States states;
    states.cull = Cull::None;
    states.colourOp = c.colourOp;
    states.colourArg1 = c.colourArg1;
    states.colourArg2 = c.colourArg2;
    states.alphaOp = c.alphaOp;
    states.alphaArg1 = c.alphaArg1;
    states.alphaArg2 = c.alphaArg2;
    states.texture = c.textured ? &texture : nullptr;
    Canvas canvas(2, 1);
    const std::vector<ScreenVertex> quad = ScreenQuad(0, 0, 2, 1, 0.5f, kDiffuse);
    DrawScreenTriangles(canvas.target(), states, quad.data(), quad.size());
    EXPECT_EQ(c.result, canvas.Colour(1, 0));
}

const StageArg T = StageArg::Texture, D = StageArg::Diffuse, Cu = StageArg::Current;
const StageOp Mod = StageOp::Modulate, S1 = StageOp::SelectArg1, S2 = StageOp::SelectArg2,
              Off = StageOp::Disable;

// Modulate: green 96 * 128 / 255 = 48.2 -> 48, blue 32 * 64 / 255 = 8.03 -> 8,
// alpha 64 * 128 / 255 = 32.1 -> 32; red 128 * 255 / 255 = 128.
INSTANTIATE_TEST_SUITE_P(
    Cases, StageTest,
    ::testing::Values(StageCase{"ModulateBoth", true, Mod, T, D, Mod, T, D, 0x20803008u},
                      StageCase{"Defaults", true, Mod, T, Cu, S1, T, Cu, 0x40803008u},
                      StageCase{"SelectTexture", true, S1, T, D, S1, T, D, kTexel},
                      StageCase{"SelectDiffuseColour", true, S2, T, D, S1, T, D, 0x40FF8040u},
                      StageCase{"ColourOff", true, Off, T, D, S1, T, D, kDiffuse},
                      StageCase{"NoTexture", false, Mod, T, Cu, S1, T, Cu, kDiffuse},
                      StageCase{"NoTextureForTheAlpha", false, S1, D, D, S1, T, D, kDiffuse},
                      StageCase{"AlphaOff", true, S1, T, D, Off, T, D, 0x80806020u},
                      StageCase{"DiffuseSquared", true, Mod, D, Cu, S2, T, D, 0x80FF4010u}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reference
