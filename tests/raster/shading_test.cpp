// Stage 0, alpha test and blending arithmetic at chosen pixels.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace rastertest {
namespace {

using raster::BlendFactor;
using raster::Compare;
using raster::StageArg;
using raster::StageOp;

uint32_t Channel(uint32_t c, int i) { return (c >> (8 * i)) & 0xFFu; }

// round(a * b / 255) per channel, worked out in floating point.
uint32_t ReferenceModulate(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        out |= uint32_t(std::lround(Channel(a, i) * Channel(b, i) / 255.0)) << (8 * i);
    }
    return out;
}

// A quad over the whole 8 x 8 target with one colour and one (u, v).
std::vector<raster::ClipVertex> FlatQuad(const Canvas& canvas, uint32_t diffuse, float u = 0.5f,
                                         float v = 0.5f, float z = 0.5f) {
    auto p = [&](float x, float y) { return AtScreen(canvas, x, y, z, 1.0f, diffuse, u, v); };
    return {p(-1, -1), p(9, -1), p(9, 9), p(-1, -1), p(9, 9), p(-1, 9)};
}

constexpr uint32_t kTexel = 0x80FF4020u;
constexpr uint32_t kDiffuse = 0xC0408011u;

struct StageCase {
    const char* name;
    StageOp colourOp;
    StageArg colourArg1, colourArg2;
    StageOp alphaOp;
    StageArg alphaArg1, alphaArg2;
    bool textureBound;
    bool ignoreAlpha;
    uint32_t expected;
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class Stage : public ::testing::TestWithParam<StageCase> {};

TEST_P(Stage, CombinesTextureAndDiffuse) {
    const StageCase& c = GetParam();
    Canvas canvas(8, 8);
    const uint32_t texel = kTexel;
    const raster::TextureLevel level{&texel, 1, 1};
    const raster::Texture texture{&level, 1, c.ignoreAlpha};
    raster::PipelineState state;
    state.cull = raster::Cull::None;
    state.colourOp = c.colourOp;
    state.colourArg1 = c.colourArg1;
    state.colourArg2 = c.colourArg2;
    state.alphaOp = c.alphaOp;
    state.alphaArg1 = c.alphaArg1;
    state.alphaArg2 = c.alphaArg2;
    state.texture = c.textureBound ? &texture : nullptr;
    Draw(canvas, state, FlatQuad(canvas, kDiffuse));
    EXPECT_EQ(canvas.At(3, 4), c.expected) << std::hex << canvas.At(3, 4);
    EXPECT_EQ(canvas.CountNot(c.expected), 0);
}

constexpr uint32_t kRgb = 0x00FFFFFFu;
const uint32_t kModulated = ReferenceModulate(kTexel, kDiffuse);

INSTANTIATE_TEST_SUITE_P(
    Ops, Stage,
    ::testing::Values(
        StageCase{"modulate texture by diffuse, alpha from the texture", StageOp::Modulate,
                  StageArg::Texture, StageArg::Diffuse, StageOp::SelectArg1, StageArg::Texture,
                  StageArg::Diffuse, true, false, (kModulated & kRgb) | (kTexel & ~kRgb)},
        StageCase{"modulate both", StageOp::Modulate, StageArg::Texture, StageArg::Current,
                  StageOp::Modulate, StageArg::Texture, StageArg::Diffuse, true, false,
                  kModulated},
        StageCase{"texture squared", StageOp::Modulate, StageArg::Texture, StageArg::Texture,
                  StageOp::SelectArg2, StageArg::Diffuse, StageArg::Texture, true, false,
                  (ReferenceModulate(kTexel, kTexel) & kRgb) | (kTexel & ~kRgb)},
        StageCase{"select arg 2", StageOp::SelectArg2, StageArg::Texture, StageArg::Diffuse,
                  StageOp::SelectArg1, StageArg::Current, StageArg::Texture, true, false,
                  kDiffuse},
        StageCase{"texture colour, diffuse alpha", StageOp::SelectArg1, StageArg::Texture,
                  StageArg::Diffuse, StageOp::SelectArg1, StageArg::Diffuse, StageArg::Texture,
                  true, false, (kTexel & kRgb) | (kDiffuse & ~kRgb)},
        StageCase{"disabled stage gives the diffuse colour", StageOp::Disable, StageArg::Texture,
                  StageArg::Diffuse, StageOp::SelectArg1, StageArg::Texture, StageArg::Diffuse,
                  true, false, kDiffuse},
        StageCase{"no texture bound gives the diffuse colour", StageOp::Modulate,
                  StageArg::Texture, StageArg::Diffuse, StageOp::SelectArg1, StageArg::Texture,
                  StageArg::Diffuse, false, false, kDiffuse},
        StageCase{"no texture needed when none is read", StageOp::SelectArg1, StageArg::Current,
                  StageArg::Texture, StageOp::SelectArg1, StageArg::Diffuse, StageArg::Texture,
                  false, false, kDiffuse},
        StageCase{"a format without alpha reads 255", StageOp::SelectArg1, StageArg::Texture,
                  StageArg::Diffuse, StageOp::Modulate, StageArg::Texture, StageArg::Diffuse,
                  true, true, (kTexel & kRgb) | (kDiffuse & ~kRgb)}));

// A diffuse with some channels of 255, which modulate leaves as they are, and
// an alpha the stage settles for the whole triangle.
TEST(Stage, ModulatesByDiffusesWithWhiteChannels) {
    const uint32_t texel = kTexel;
    const raster::TextureLevel level{&texel, 1, 1};
    for (const bool ignoreAlpha : {false, true}) {  // a format without alpha reads 255
        raster::Texture texture{&level, 1, ignoreAlpha};
        for (const uint32_t diffuse : {0xFF40FF11u, 0x80FFFFFFu, 0xFFFFFF00u, 0x00FFFFFFu}) {
            Canvas canvas(8, 8);
            raster::PipelineState state;
            state.cull = raster::Cull::None;
            state.colourOp = state.alphaOp = StageOp::Modulate;
            state.colourArg1 = state.alphaArg1 = StageArg::Texture;
            state.colourArg2 = state.alphaArg2 = StageArg::Diffuse;
            state.texture = &texture;
            Draw(canvas, state, FlatQuad(canvas, diffuse));
            const uint32_t expected = ReferenceModulate(ignoreAlpha ? texel | 0xFF000000u : texel, diffuse);
            EXPECT_EQ(canvas.CountNot(expected), 0) << std::hex << diffuse << " gave " << canvas.At(3, 4);
        }
    }
}

// Alpha test: the fragment's alpha against ALPHAREF 0x80.
bool ReferenceCompare(Compare func, uint32_t a, uint32_t b) {
    switch (func) {
        case Compare::Never: return false;
        case Compare::Less: return a < b;
        case Compare::Equal: return a == b;
        case Compare::LessEqual: return a <= b;
        case Compare::Greater: return a > b;
        case Compare::NotEqual: return a != b;
        case Compare::GreaterEqual: return a >= b;
        case Compare::Always: return true;
    }
    return false;
}

constexpr Compare kCompares[] = {Compare::Never,   Compare::Less,     Compare::Equal,
                                 Compare::LessEqual, Compare::Greater, Compare::NotEqual,
                                 Compare::GreaterEqual, Compare::Always};

TEST(AlphaTest, EveryFunctionAgainstTheReference) {
    for (Compare func : kCompares) {
        for (uint32_t alpha : {0u, 0x7Fu, 0x80u, 0x81u, 0xFFu}) {
            Canvas canvas(8, 8);
            raster::PipelineState state = Untextured();
            state.alphaTest = true;
            state.alphaFunc = func;
            state.alphaRef = 0x80;
            const uint32_t colour = (alpha << 24) | 0x123456u;
            Draw(canvas, state, FlatQuad(canvas, colour));
            const bool passed = canvas.At(5, 2) == colour;
            EXPECT_EQ(passed, ReferenceCompare(func, alpha, 0x80))
                << "func " << int(func) << " alpha " << alpha;
            EXPECT_EQ(canvas.CountNot(passed ? colour : kBackground), 0);
        }
    }
}

TEST(AlphaTest, GreaterEqualOneRejectsOnlyZero) {
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        Canvas canvas(8, 8);
        raster::PipelineState state = Untextured();
        state.alphaTest = true;
        state.alphaFunc = Compare::GreaterEqual;
        state.alphaRef = 1;
        Draw(canvas, state, FlatQuad(canvas, (alpha << 24) | 0xFFFFFFu));
        ASSERT_EQ(canvas.At(0, 0) != kBackground, alpha != 0) << alpha;
    }
}

// out = round((src * Fs + dst * Fd) / 255) per channel, saturated at 255.
uint32_t ReferenceBlend(BlendFactor s, BlendFactor d, uint32_t src, uint32_t dst) {
    const uint32_t as = src >> 24;
    auto factor = [&](BlendFactor f) -> uint32_t {
        switch (f) {
            case BlendFactor::Zero: return 0;
            case BlendFactor::One: return 255;
            case BlendFactor::SrcAlpha: return as;
            case BlendFactor::InvSrcAlpha: return 255 - as;
        }
        return 0;
    };
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = double(Channel(src, i)) * factor(s) + double(Channel(dst, i)) * factor(d);
        out |= std::min<uint32_t>(uint32_t(std::lround(x / 255.0)), 255u) << (8 * i);
    }
    return out;
}

TEST(Blend, EveryFactorPairAgainstTheReference) {
    constexpr BlendFactor kFactors[] = {BlendFactor::Zero, BlendFactor::One, BlendFactor::SrcAlpha,
                                        BlendFactor::InvSrcAlpha};
    const uint32_t sources[] = {0x00FF8001u, 0x80FF4020u, 0x7F0180FFu, 0xFFA0B0C0u, 0x01FFFFFFu};
    const uint32_t destinations[] = {0xFF000000u, 0x40C0FF7Fu, 0x00808080u};
    for (BlendFactor s : kFactors) {
        for (BlendFactor d : kFactors) {
            for (uint32_t src : sources) {
                for (uint32_t dst : destinations) {
                    Canvas canvas(8, 8, dst);
                    raster::PipelineState state = Untextured();
                    state.blend = true;
                    state.srcBlend = s;
                    state.dstBlend = d;
                    Draw(canvas, state, FlatQuad(canvas, src));
                    ASSERT_EQ(canvas.At(2, 6), ReferenceBlend(s, d, src, dst))
                        << "factors " << int(s) << "," << int(d) << std::hex << " src " << src
                        << " dst " << dst;
                }
            }
        }
    }
}

TEST(Blend, SourceAlphaOverEveryAlpha) {
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        const uint32_t src = (alpha << 24) | 0xFF7F01u, dst = 0x80FE8000u;
        Canvas canvas(8, 8, dst);
        raster::PipelineState state = Untextured();
        state.blend = true;
        state.srcBlend = BlendFactor::SrcAlpha;
        state.dstBlend = BlendFactor::InvSrcAlpha;
        Draw(canvas, state, FlatQuad(canvas, src));
        ASSERT_EQ(canvas.At(7, 7),
                  ReferenceBlend(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, src, dst))
            << alpha;
    }
}

// A texture promised opaque lets the alpha test and the blend be settled
// once per triangle; the pixels and depths must be those of the full path.
struct OpaqueCase {
    const char* name;
    bool alphaTest;
    Compare func;
    uint8_t ref;
    BlendFactor src, dst;  // blending is on unless (One, Zero)
    uint32_t diffuse;
};

void PrintTo(const OpaqueCase& c, std::ostream* os) { *os << c.name; }

class OpaqueTexture : public ::testing::TestWithParam<OpaqueCase> {};

TEST_P(OpaqueTexture, GivesThePixelsOfTheFullPath) {
    const OpaqueCase& c = GetParam();
    std::vector<uint32_t> texels(32 * 32);
    for (size_t i = 0; i < texels.size(); ++i) {
        texels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    }
    const raster::TextureLevel level{texels.data(), 32, 32};
    auto render = [&](bool promised) {
        raster::Texture texture{&level, 1, false};
        texture.opaque = promised;
        raster::PipelineState state;
        state.cull = raster::Cull::None;
        state.texture = &texture;
        state.magFilter = state.minFilter = raster::Filter::Linear;
        state.colourOp = state.alphaOp = StageOp::Modulate;
        state.colourArg1 = state.alphaArg1 = StageArg::Texture;
        state.colourArg2 = state.alphaArg2 = StageArg::Diffuse;
        state.alphaTest = c.alphaTest;
        state.alphaFunc = c.func;
        state.alphaRef = c.ref;
        state.blend = !(c.src == BlendFactor::One && c.dst == BlendFactor::Zero);
        state.srcBlend = c.src;
        state.dstBlend = c.dst;
        state.depthTest = true;
        Canvas canvas(40, 24, 0xFF204060u);
        for (size_t i = 0; i < canvas.depth.size(); ++i) {
            canvas.depth[i] = uint16_t(i * 7919u);
        }
        auto p = [&](float x, float y, float w, float u, float v) {
            return AtScreen(canvas, x, y, 0.4f, w, c.diffuse, u, v);
        };
        Draw(canvas, state,
             {p(-2, -1, 1, 0, 0), p(41, 0, 2, 1.3f, 0.1f), p(40, 25, 3, 1.2f, 1.1f), p(-2, -1, 1, 0, 0),
              p(40, 25, 3, 1.2f, 1.1f), p(-1, 24, 1.5f, 0.1f, 0.9f)});
        return canvas;
    };
    const Canvas full = render(false), settled = render(true);
    EXPECT_EQ(full.colour, settled.colour);
    EXPECT_EQ(full.depth, settled.depth);
}

INSTANTIATE_TEST_SUITE_P(
    States, OpaqueTexture,
    ::testing::Values(
        OpaqueCase{"alpha test passing, blend a plain write", true, Compare::GreaterEqual, 1,
                   BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, 0xFFFFFFFFu},
        OpaqueCase{"alpha test failing everywhere", true, Compare::Less, 255, BlendFactor::One,
                   BlendFactor::Zero, 0xFFFFFFFFu},
        OpaqueCase{"modulated alpha failing the test", true, Compare::GreaterEqual, 0x90,
                   BlendFactor::One, BlendFactor::Zero, 0x80FFFFFFu},
        OpaqueCase{"modulated alpha passing and blended", true, Compare::GreaterEqual, 0x40,
                   BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, 0x80C0FFFFu},
        OpaqueCase{"additive blend stays", false, Compare::Always, 0, BlendFactor::One,
                   BlendFactor::One, 0xFFFFFFFFu},
        OpaqueCase{"inverse factors keep the destination", false, Compare::Always, 0,
                   BlendFactor::InvSrcAlpha, BlendFactor::SrcAlpha, 0xFFFFFFFFu}),
    [](const ::testing::TestParamInfo<OpaqueCase>& info) {
        std::string name;
        for (const char* ch = info.param.name; *ch != '\0'; ++ch) {
            name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
        }
        return name;
    });

}  // namespace
}  // namespace rastertest
