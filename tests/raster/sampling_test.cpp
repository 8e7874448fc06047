// Texture sampling: texel centres at half-texel offsets, wrap and clamp,
// POINT and LINEAR, and perspective-correct coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "canvas.h"

namespace rastertest {
namespace {

using raster::Address;
using raster::Filter;

// 4 x 4 texels: red = 65 * column, green = 65 * row, so that the mean of two
// neighbours ends in a half.
std::vector<uint32_t> GridTexels() {
    std::vector<uint32_t> texels;
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            texels.push_back(0xFF000000u | (x * 65) << 16 | (y * 65) << 8);
        }
    }
    return texels;
}

raster::PipelineState TexturedState(const raster::Texture* texture, Filter filter, Address address) {
    raster::PipelineState state;
    state.cull = raster::Cull::None;
    state.colourOp = raster::StageOp::SelectArg1;
    state.alphaOp = raster::StageOp::SelectArg1;
    state.magFilter = state.minFilter = filter;
    state.addressU = state.addressV = address;
    state.texture = texture;
    return state;
}

struct SampleCase {
    Filter filter;
    Address address;
    float u, v;
    uint32_t red, green;
};

void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << (c.filter == Filter::Linear ? "linear" : "point")
        << (c.address == Address::Wrap ? " wrap" : " clamp") << " at " << c.u << "," << c.v;
}

class Sampling : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Sampling, ReadsTheExpectedTexelsAndWeights) {
    const SampleCase& c = GetParam();
    const std::vector<uint32_t> texels = GridTexels();
    const raster::TextureLevel level{texels.data(), 4, 4};
    const raster::Texture texture{&level, 1, false};
    Canvas canvas(8, 8);
    auto p = [&](float x, float y) { return AtScreen(canvas, x, y, 0.5f, 1.0f, 0xFFFFFFFFu, c.u, c.v); };
    Draw(canvas, TexturedState(&texture, c.filter, c.address),
         {p(-1, -1), p(9, -1), p(9, 9), p(-1, -1), p(9, 9), p(-1, 9)});
    EXPECT_EQ(canvas.At(4, 4), 0xFF000000u | c.red << 16 | c.green << 8) << std::hex << canvas.At(4, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sampling,
    ::testing::Values(
        SampleCase{Filter::Point, Address::Wrap, 1.3f, -0.2f, 65, 195},
        SampleCase{Filter::Point, Address::Clamp, 1.3f, -0.2f, 195, 0},
        SampleCase{Filter::Point, Address::Wrap, 0.25f, 0.2499f, 65, 0},
        SampleCase{Filter::Point, Address::Wrap, -0.25f, 0.999f, 195, 195},
        SampleCase{Filter::Linear, Address::Wrap, 0.375f, 0.625f, 65, 130},  // a texel centre
        SampleCase{Filter::Linear, Address::Wrap, 0.5f, 0.625f, 98, 130},    // 97.5 rounds up
        SampleCase{Filter::Linear, Address::Wrap, 0.0f, 0.625f, 98, 130},    // texels 3 and 0
        SampleCase{Filter::Linear, Address::Clamp, 0.0f, 0.625f, 0, 130},
        SampleCase{Filter::Linear, Address::Clamp, 1.5f, 0.625f, 195, 130},
        SampleCase{Filter::Linear, Address::Wrap, 0.4375f, 0.625f, 81, 130},  // 81.25
        SampleCase{Filter::Linear, Address::Wrap, 1.4375f, -0.375f, 81, 130},
        SampleCase{Filter::Linear, Address::Wrap, 0.5f, 0.5f, 98, 98}));

// One texel a pixel, half a texel off the centres: every pixel is the mean of
// four texels, and along each row the pairs run into the last column and
// wrap to the first, where texels of the next row must not be read instead.
TEST(Sampling, EveryPixelMeansFourTexelsAcrossTheWrap) {
    constexpr int kTex = 16;
    std::vector<uint32_t> texels(kTex * kTex);
    for (size_t i = 0; i < texels.size(); ++i) {
        texels[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
    }
    const raster::TextureLevel level{texels.data(), kTex, kTex};
    const raster::Texture texture{&level, 1, false};
    Canvas canvas(48, 24);
    auto p = [&](float x, float y) {
        // u * 16 = x + 1 at each pixel centre x, and likewise v.
        return AtScreen(canvas, x, y, 0.5f, 1.0f, 0xFFFFFFFFu, (x + 1.0f) / kTex, (y + 1.0f) / kTex);
    };
    const float r = 47.5f, b = 23.5f;
    Draw(canvas, TexturedState(&texture, Filter::Linear, Address::Wrap),
         {p(-0.5f, -0.5f), p(r, -0.5f), p(r, b), p(-0.5f, -0.5f), p(r, b), p(-0.5f, b)});
    auto texel = [&](int x, int y) { return texels[size_t(y % kTex) * kTex + x % kTex]; };
    auto mean = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {  // round((a + b + c + d) / 4), halves up
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            auto at = [shift](uint32_t t) { return (t >> shift) & 0xFFu; };
            out |= ((at(a) + at(b) + at(c) + at(d) + 2) / 4) << shift;
        }
        return out;
    };
    int wrong = 0;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const uint32_t expected =
                mean(texel(x, y), texel(x + 1, y), texel(x, y + 1), texel(x + 1, y + 1));
            wrong += canvas.At(x, y) != expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Magnification and minification filters are chosen per pixel by footprint.
TEST(FilterChoice, MagnifiedUsesMagFilterAndMinifiedUsesMinFilter) {
    std::vector<uint32_t> big(64 * 64);
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    }
    const std::vector<uint32_t> small = GridTexels();
    const raster::TextureLevel smallLevel{small.data(), 4, 4}, bigLevel{big.data(), 64, 64};
    const raster::Texture magnified{&smallLevel, 1, false}, minified{&bigLevel, 1, false};
    for (const raster::Texture* texture : {&magnified, &minified}) {
        const bool isMag = texture == &magnified;
        Canvas mixed(8, 8), pure(8, 8);
        auto quad = [&](const Canvas& c) {
            auto p = [&](float x, float y, float u, float v) {
                return AtScreen(c, x, y, 0.5f, 1.0f, 0xFFFFFFFFu, u, v);
            };
            return std::vector<raster::ClipVertex>{p(-0.5f, -0.5f, 0, 0), p(7.5f, -0.5f, 1, 0),
                                                   p(7.5f, 7.5f, 1, 1),   p(-0.5f, -0.5f, 0, 0),
                                                   p(7.5f, 7.5f, 1, 1),   p(-0.5f, 7.5f, 0, 1)};
        };
        raster::PipelineState state = TexturedState(texture, Filter::Point, Address::Wrap);
        state.magFilter = Filter::Linear;
        Draw(mixed, state, quad(mixed));
        Draw(pure, TexturedState(texture, isMag ? Filter::Linear : Filter::Point, Address::Wrap),
             quad(pure));
        EXPECT_EQ(mixed.colour, pure.colour) << (isMag ? "magnified" : "minified");
        Canvas other(8, 8);
        Draw(other, TexturedState(texture, isMag ? Filter::Point : Filter::Linear, Address::Wrap),
             quad(other));
        EXPECT_NE(other.colour, pure.colour);  // the two filters differ here
    }
}

// A quad from w = 1 on the left to w = 4 on the right of a 16-wide target:
// attributes follow u(s) = (s / 4) / ((1 - s) + s / 4), s the screen fraction.
class Perspective : public ::testing::Test {
protected:
    static constexpr int kSize = 16;
    Canvas canvas{kSize, kSize};

    static double Correct(double s) { return (s / 4.0) / ((1.0 - s) + s / 4.0); }

    void DrawQuad(const raster::PipelineState& state, uint32_t left, uint32_t right, float zLeft,
                  float zRight) {
        auto p = [&](float x, float y, float w, uint32_t c, float u, float z) {
            return AtScreen(canvas, x, y, z, w, c, u, 0.5f);
        };
        const float l = -0.5f, r = kSize - 0.5f;
        Draw(canvas, state,
             {p(l, l, 1, left, 0, zLeft), p(r, l, 4, right, 1, zRight), p(r, r, 4, right, 1, zRight),
              p(l, l, 1, left, 0, zLeft), p(r, r, 4, right, 1, zRight), p(l, r, 1, left, 0, zLeft)});
    }
};

TEST_F(Perspective, TextureCoordinatesAreCorrected) {
    std::vector<uint32_t> ramp(256);
    for (uint32_t i = 0; i < 256; ++i) {
        ramp[i] = 0xFF000000u | i;
    }
    const raster::TextureLevel level{ramp.data(), 256, 1};
    const raster::Texture texture{&level, 1, false};
    DrawQuad(TexturedState(&texture, Filter::Point, Address::Clamp), 0xFFFFFFFFu, 0xFFFFFFFFu, 0.5f,
             0.5f);
    for (int x = 0; x < kSize; ++x) {
        const double expected = std::floor(Correct((x + 0.5) / kSize) * 256.0);
        EXPECT_NEAR(double(canvas.At(x, 7) & 0xFF), expected, 1.0) << "column " << x;
    }
    EXPECT_LT(canvas.At(8, 7) & 0xFF, 60u);  // affine would give about 128
}

TEST_F(Perspective, ColourIsCorrectedAndDepthIsLinearOnScreen) {
    raster::PipelineState state = Untextured();
    state.depthTest = true;
    state.depthFunc = raster::Compare::Always;
    DrawQuad(state, 0xFF000000u, 0xFFFF0000u, 0.2f, 0.8f);
    for (int x = 0; x < kSize; ++x) {
        const double s = (x + 0.5) / kSize;
        EXPECT_NEAR(double((canvas.At(x, 3) >> 16) & 0xFF), std::round(255.0 * Correct(s)), 1.0)
            << "column " << x;
        EXPECT_NEAR(double(canvas.DepthAt(x, 3)), std::round((0.2 + 0.6 * s) * 65535.0), 1.0)
            << "column " << x;
    }
}

}  // namespace
}  // namespace rastertest
