// The picture must not depend on the instruction set the pixel loops use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "instruction_sets.h"
#include "scenes.h"

namespace rastertest {
namespace {

using raster::InstructionSet;

// Draws with render() in each instruction set there is, holds every picture
// to the portable one's, and returns that one for the caller's own checks.
template <typename Render>
Canvas AgreedPicture(Render render) {
    std::vector<Canvas> portable;
    const int sets = ForEachInstructionSet([&](InstructionSet set, int index) {
        EXPECT_EQ(raster::CurrentInstructionSet(), set);
        Canvas canvas = render();
        if (index == 0) {
            portable.push_back(std::move(canvas));
        } else {
            EXPECT_EQ(Differences(portable[0], canvas), 0);
        }
    });
#if defined(__x86_64__) && !defined(RASTER_PORTABLE)
    EXPECT_GE(sets, 2);  // every x86-64 has SSE2
#else
    EXPECT_GE(sets, 1);
#endif
    return portable[0];
}

using InstructionSetsAgree = ::testing::TestWithParam<SceneCase>;

TEST_P(InstructionSetsAgree, PortableSse2AndAvx2DrawTheSamePixels) {
    const Canvas portable = AgreedPicture([&] { return RenderScene(GetParam()); });
    EXPECT_GT(portable.CountNot(0xFF204060u), 20000);
}

// Textures addressed each axis by its own mode (sizes not powers of two, or
// clamped), which the kernels address in lanes rather than by masks.
struct AddressCase {
    const char* name;
    // Separate filters let a case use one for magnified and another for minified pixels, as the
    // mixed case does.
    raster::Filter mag, min;
    raster::Address u, v;
    int width, height;
    // Texture coordinates at the left and right (top and bottom) edges of
    // the target: a span of a few texels is magnified, of thousands minified.
    float u0, u1, v0, v1;
    bool everything;  // depth test, alpha test, blend and modulate
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

// Two large quads with w varying across them (so that u and v are not
// affine on screen), then small triangles whose edges cut through blocks.
Canvas RenderAddressed(const AddressCase& c) {
    std::vector<uint32_t> texels(size_t(c.width) * c.height);
    uint32_t seed = 11;
    for (uint32_t& t : texels) {
        seed = seed * 1664525u + 1013904223u;
        // The top two bits choose the alpha: a quarter of the values give 0, a quarter 255, and
        // the rest take bits 8 to 15. This puts texels on both sides of the alpha test and gives
        // blending full, empty and partial weights.
        const uint32_t pick = seed >> 30;
        const uint32_t alpha = pick == 0 ? 0u : pick == 1 ? 255u : (seed >> 8) & 0xFFu;
        t = (alpha << 24) | (seed & 0xFFFFFFu);
    }
    // The level points at the texels, the texture at the level and the state at the texture, so
    // all of these locals must live until Draw has returned.
    const raster::TextureLevel level{texels.data(), c.width, c.height};
    const raster::Texture texture{&level, 1, false};
    raster::PipelineState state;
    state.cull = raster::Cull::None;
    state.texture = &texture;
    state.magFilter = c.mag;
    state.minFilter = c.min;
    state.addressU = c.u;
    state.addressV = c.v;
    // SelectArg1 passes the texel through unchanged, so a wrong texel reaches the canvas directly;
    // Modulate multiplies it by the diffuse colour first.
    state.colourOp = state.alphaOp = c.everything ? raster::StageOp::Modulate : raster::StageOp::SelectArg1;
    state.colourArg1 = state.alphaArg1 = raster::StageArg::Texture;
    state.colourArg2 = state.alphaArg2 = raster::StageArg::Diffuse;
    state.depthTest = c.everything;
    state.alphaTest = c.everything;
    state.alphaFunc = raster::Compare::GreaterEqual;
    // The diffuse alpha is 0xC0, so after modulation a texel needs an alpha of about 64 to reach
    // 0x30: 64 * 192 / 255 is 48.
    state.alphaRef = 0x30;
    state.blend = c.everything;
    state.srcBlend = raster::BlendFactor::SrcAlpha;
    state.dstBlend = raster::BlendFactor::InvSrcAlpha;

    // Neither side is a multiple of 8: 203 is 25 blocks and 3 pixels, 141 is 17 blocks and 5. The
    // blocks at the right and bottom are therefore cut by the target's edge.
    Canvas canvas(203, 141, 0xFF204060u);
    const float right = float(canvas.width) - 0.5f, bottom = float(canvas.height) - 0.5f;
    std::vector<raster::ClipVertex> vertices;
    auto corner = [&](float x, float y, float w, float z) {
        // s and t run from 0 at -0.5 to 1 at the far edge. In the first case a corner at x = 101
        // has s = 101.5 / 203 = 0.5 and u = -3.3 + 1.2 * 0.5 = -2.7. Corners beyond the target
        // simply carry on past 1.
        const float s = (x + 0.5f) / (right + 0.5f), t = (y + 0.5f) / (bottom + 0.5f);
        return AtScreen(canvas, x, y, z, w, 0xC0FFA080u, c.u0 + (c.u1 - c.u0) * s, c.v0 + (c.v1 - c.v0) * t);
    };
    for (int quad = 0; quad < 2; ++quad) {
        // The second quad, nearer and with w the other way round, is drawn over the first.
        const float wl = quad == 0 ? 1.0f : 3.0f, wr = quad == 0 ? 3.5f : 0.75f, z = quad == 0 ? 0.7f : 0.3f;
        const raster::ClipVertex a = corner(-0.5f, -0.5f, wl, z), b = corner(right, -0.5f, wr, z);
        // The lower left corner has half as much w again, so w changes down the screen too, not
        // only across.
        const raster::ClipVertex d = corner(-0.5f, bottom, wl * 1.5f, z), e = corner(right, bottom, wr, z);
        vertices.insert(vertices.end(), {a, b, e, a, e, d});
    }
    // The seed carries on from the texels, one step for each, so a case with another texture size
    // also gets other triangles. Sizes run from 2 to 31 pixels, and some triangles reach past the
    // right or bottom edge.
    for (int t = 0; t < 40; ++t) {
        seed = seed * 1664525u + 1013904223u;
        const float x = float(seed % 200u), y = float((seed >> 12) % 140u), size = 2.0f + float((seed >> 24) % 30u);
        const float z = float((seed >> 4) & 0xFFu) / 255.0f;
        vertices.push_back(corner(x, y, 1.0f, z));
        vertices.push_back(corner(x + size, y + size * 0.3f, 2.0f, z));
        vertices.push_back(corner(x + size * 0.2f, y + size, 1.3f, z));
    }
    Draw(canvas, state, vertices);
    return canvas;
}

using AddressedInLanes = ::testing::TestWithParam<AddressCase>;

TEST_P(AddressedInLanes, PortableSse2AndAvx2DrawTheSamePixels) {
    const Canvas portable = AgreedPicture([&] { return RenderAddressed(GetParam()); });
    // Enough pixels textured, and of enough different colours, for a wrong texel or weight to show.
    EXPECT_GT(portable.CountNot(0xFF204060u), 20000);
    std::vector<uint32_t> colours(portable.colour);
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 10);
}

using raster::Address;
using raster::Filter;

// The far-out spans test the reduction of large coordinates. At u = -40000.1 a texture 3 wide is
// read near texel -120000, which must wrap into 0 to 2. At v = -3.0e9 and 32 rows the position is
// about -9.6e10, beyond a 32-bit integer, and must still clamp to the first row.
const AddressCase kAddressCases[] = {
    {"linear 61x47 wrapped, magnified", Filter::Linear, Filter::Linear, Address::Wrap, Address::Wrap, 61, 47,
     -3.3f, -2.1f, 5.7f, 6.4f, false},
    {"linear 61x47 wrapped, minified", Filter::Linear, Filter::Linear, Address::Wrap, Address::Wrap, 61, 47,
     -70.2f, 41.9f, 1000.3f, 950.6f, false},
    {"linear 3x5 wrapped, far out", Filter::Linear, Filter::Linear, Address::Wrap, Address::Wrap, 3, 5,
     -40000.1f, -39990.4f, 123456.7f, 123460.1f, false},
    {"linear 250x180 wrapped, everything", Filter::Linear, Filter::Linear, Address::Wrap, Address::Wrap, 250,
     180, -1.6f, 2.9f, 3.2f, -1.4f, true},
    {"linear 1x7 wrapped", Filter::Linear, Filter::Linear, Address::Wrap, Address::Wrap, 1, 7, -2.5f, 2.5f,
     -9.0f, 4.0f, false},
    {"linear 61x47 clamped, magnified", Filter::Linear, Filter::Linear, Address::Clamp, Address::Clamp, 61, 47,
     -0.4f, 1.3f, 1.2f, -0.3f, false},
    {"linear 64x32 clamped, minified", Filter::Linear, Filter::Linear, Address::Clamp, Address::Clamp, 64, 32,
     -90.0f, 70.0f, -3.0e9f, 2.0e9f, false},
    {"linear wrapped across, clamped down", Filter::Linear, Filter::Linear, Address::Wrap, Address::Clamp, 64,
     47, -7.3f, 5.2f, -0.6f, 1.7f, false},
    {"linear clamped across, wrapped down", Filter::Linear, Filter::Linear, Address::Clamp, Address::Wrap, 61,
     32, -0.2f, 1.1f, -300.7f, 200.2f, true},
    {"point 61x47 wrapped, magnified", Filter::Point, Filter::Point, Address::Wrap, Address::Wrap, 61, 47,
     -3.3f, -2.1f, 5.7f, 6.4f, false},
    {"point 3x5 wrapped, minified", Filter::Point, Filter::Point, Address::Wrap, Address::Wrap, 3, 5,
     -5000.5f, 4000.25f, 1.0e9f, -2.0e7f, true},
    {"point 250x180 clamped", Filter::Point, Filter::Point, Address::Clamp, Address::Clamp, 250, 180, -0.7f,
     1.9f, 2.4f, -1.5f, true},
    {"point clamped across, wrapped down", Filter::Point, Filter::Point, Address::Clamp, Address::Wrap, 16, 45,
     -1.5f, 2.0f, -30.3f, 77.7f, false},
    {"mixed filters 61x47 wrapped", Filter::Linear, Filter::Point, Address::Wrap, Address::Wrap, 61, 47, -2.0f,
     30.0f, 3.0f, -1.0f, true},
};

INSTANTIATE_TEST_SUITE_P(Textures, AddressedInLanes, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 // GoogleTest allows only letters, digits and underscores here and
                                 // needs each name to be unique, so two cases must not differ in
                                 // punctuation alone. The cast matters because std::isalnum is
                                 // undefined for a negative char.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// Quads square to the screen with w the same at every corner, so that u
// changes only across and v only down: the kernels may then work a block's
// taps out by columns and rows. A wrapped 64 x 32 texture, magnified (the
// pairs of a block row within one span), minified or mirrored (pairs read
// one by one, some wrapping round the row's end), far from the origin, and
// small quads whose edges cut through blocks.
struct SquareCase {
    const char* name;
    // The coordinates are in repeats of the texture, so a span of 1 across the target is 64 texels
    // over 203 pixels.
    float u0, u1, v0, v1;  // at the left and right (top and bottom) edges of the target
    bool everything;       // depth test, alpha test, blend and modulate
};

void PrintTo(const SquareCase& c, std::ostream* os) { *os << c.name; }

Canvas RenderSquare(const SquareCase& c) {
    // Both sides are powers of two, so a wrapped texel index can be had by masking, unlike most
    // sizes in the cases above.
    constexpr int kWidth = 64, kHeight = 32;
    std::vector<uint32_t> texels(size_t(kWidth) * kHeight);
    uint32_t seed = 23;
    for (uint32_t& t : texels) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t pick = seed >> 30;
        const uint32_t alpha = pick == 0 ? 0u : pick == 1 ? 255u : (seed >> 8) & 0xFFu;
        t = (alpha << 24) | (seed & 0xFFFFFFu);
    }
    const raster::TextureLevel level{texels.data(), kWidth, kHeight};
    const raster::Texture texture{&level, 1, false};
    raster::PipelineState state;
    state.cull = raster::Cull::None;
    state.texture = &texture;
    state.magFilter = state.minFilter = raster::Filter::Linear;
    state.colourOp = state.alphaOp = c.everything ? raster::StageOp::Modulate : raster::StageOp::SelectArg1;
    state.colourArg1 = state.alphaArg1 = raster::StageArg::Texture;
    state.colourArg2 = state.alphaArg2 = raster::StageArg::Diffuse;
    state.depthTest = state.alphaTest = state.blend = c.everything;
    state.alphaFunc = raster::Compare::GreaterEqual;
    state.alphaRef = 0x30;
    state.srcBlend = raster::BlendFactor::SrcAlpha;
    state.dstBlend = raster::BlendFactor::InvSrcAlpha;

    Canvas canvas(203, 141, 0xFF204060u);
    const float right = float(canvas.width) - 0.5f, bottom = float(canvas.height) - 0.5f;
    auto at = [&](float x, float y, float z) {
        const float s = (x + 0.5f) / (right + 0.5f), t = (y + 0.5f) / (bottom + 0.5f);
        // w is 2 at every corner, so the perspective division cancels out and u follows x alone, v
        // follows y alone. All quads share this one mapping, so a small quad reads, up to
        // rounding, the same texels as the large one beneath it.
        return AtScreen(canvas, x, y, z, 2.0f, 0xC0FFA080u, c.u0 + (c.u1 - c.u0) * s, c.v0 + (c.v1 - c.v0) * t);
    };
    std::vector<raster::ClipVertex> vertices;
    auto quad = [&](float x0, float y0, float x1, float y1, float z) {
        const raster::ClipVertex a = at(x0, y0, z), b = at(x1, y0, z), d = at(x0, y1, z), e = at(x1, y1, z);
        vertices.insert(vertices.end(), {a, b, e, a, e, d});
    };
    quad(-0.5f, -0.5f, right, bottom, 0.6f);
    for (int q = 0; q < 12; ++q) {
        seed = seed * 1664525u + 1013904223u;
        // The added 0.3 and 0.7 keep the left and top edges off the pixel centres. Sizes are 3 to
        // 42, so a quad starting near x = 179 runs past the right edge.
        const float x = float(seed % 180u) + 0.3f, y = float((seed >> 12) % 120u) + 0.7f;
        const float size = 3.0f + float((seed >> 24) % 40u);
        quad(x, y, x + size, y + size * 0.6f, float((seed >> 4) & 0xFFu) / 255.0f);
    }
    Draw(canvas, state, vertices);
    return canvas;
}

using SquareToTheScreen = ::testing::TestWithParam<SquareCase>;

TEST_P(SquareToTheScreen, PortableSse2AndAvx2DrawTheSamePixels) {
    const Canvas portable = AgreedPicture([&] { return RenderSquare(GetParam()); });
    EXPECT_GT(portable.CountNot(0xFF204060u), 20000);
    std::vector<uint32_t> colours(portable.colour);
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 100);
}

// Texels per pixel are the u span times 64 over 203: "magnified" has 0.8 * 64 / 203, about a
// quarter, and "minified" 12.9 * 64 / 203, about 4. The mirrored case spans -3.17, some 203 texels
// backwards, so it steps one texel to the left at each pixel.
const SquareCase kSquareCases[] = {
    {"magnified", 0.1f, 0.9f, 0.2f, 1.3f, false},
    {"magnified, everything", -0.35f, 0.45f, 1.1f, 0.4f, true},
    {"minified", -3.7f, 9.2f, 2.0f, -5.1f, false},
    {"minified, everything", 6.3f, -2.2f, -4.4f, 3.9f, true},
    {"mirrored, a texel a pixel", 2.3f, -0.87f, 0.5f, 4.9f, false},
    {"a texel a pixel from the last column", 0.9f, 4.05f, -1.2f, 3.2f, false},
    {"far out", -5000.3f, -4996.1f, 3001.7f, 3003.9f, false},
};

INSTANTIATE_TEST_SUITE_P(Quads, SquareToTheScreen, ::testing::ValuesIn(kSquareCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
});

// Every depth function, over a buffer that the same triangles wrote first
// (so that most pixels tie, and the rest lie nearer or farther), with the
// texture filtered both ways in perspective and square to the screen.
struct DepthCase {
    const char* name;
    raster::Compare func;
    bool linear;  // else POINT
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

Canvas RenderOverDepth(const DepthCase& c) {
    Sequence seq{31};
    const SceneCase scene{"depth", c.linear ? raster::Filter::Linear : raster::Filter::Point,
                          c.linear ? raster::Filter::Linear : raster::Filter::Point, true, false, false, true, true,
                          false, false};
    const SceneTexels t = MakeSceneTexels(scene, seq);
    const raster::TextureLevel level{t.texels.data(), t.width, t.height};
    const raster::Texture texture{&level, 1, false};
    raster::PipelineState state = SceneState(scene, &texture);
    Canvas canvas(203, 141, 0xFF204060u, 0x8000);
    std::vector<raster::ClipVertex> vertices;
    for (int q = 0; q < 24; ++q) {
        const float x = seq.Range(-30.0f, 200.0f), y = seq.Range(-30.0f, 140.0f), size = seq.Range(4.0f, 90.0f);
        const float z = seq.Range(0.2f, 0.8f), dz = q % 2 == 0 ? 0.0f : seq.Range(-0.2f, 0.2f);
        // Odd quads recede (w and depth vary); even ones are square to the screen.
        const float w0 = 1.5f, w1 = q % 2 == 0 ? w0 : seq.Range(0.5f, 4.0f);
        const uint32_t diffuse = 0xFF000000u | seq.Next();
        auto at = [&](float px, float py, float w, float depth) {
            return AtScreen(canvas, px, py, depth, w, diffuse, (px - x) / 24.0f, (py - y) / 24.0f);
        };
        const raster::ClipVertex a = at(x, y, w0, z), b = at(x + size, y, w1, z + dz);
        const raster::ClipVertex d = at(x, y + size, w0, z), e = at(x + size, y + size, w1, z + dz);
        vertices.insert(vertices.end(), {a, b, e, a, e, d});
    }
    state.depthFunc = raster::Compare::Always;
    raster::DrawTriangles(canvas.MakeTarget(), state, vertices.data(), vertices.size());
    // The same triangles again, another texel and colour at every pixel.
    for (raster::ClipVertex& v : vertices) {
        v.u += 0.37f;
        v.diffuse ^= 0x00FF00FFu;
    }
    state.depthFunc = c.func;
    raster::DrawTriangles(canvas.MakeTarget(), state, vertices.data(), vertices.size());
    return canvas;
}

using DepthFunctions = ::testing::TestWithParam<DepthCase>;

TEST_P(DepthFunctions, PortableSse2AndAvx2DrawTheSamePixels) {
    const Canvas portable = AgreedPicture([&] { return RenderOverDepth(GetParam()); });
    EXPECT_GT(portable.CountNot(0xFF204060u), 8000);
}

// All eight functions run with linear filtering; Less and Greater run again with point filtering.
const DepthCase kDepthCases[] = {
    {"never", raster::Compare::Never, true},
    {"less", raster::Compare::Less, true},
    {"equal", raster::Compare::Equal, true},
    {"less or equal", raster::Compare::LessEqual, true},
    {"greater", raster::Compare::Greater, true},
    {"not equal", raster::Compare::NotEqual, true},
    {"greater or equal", raster::Compare::GreaterEqual, true},
    {"always", raster::Compare::Always, true},
    {"less, point", raster::Compare::Less, false},
    {"greater, point", raster::Compare::Greater, false},
};

INSTANTIATE_TEST_SUITE_P(Functions, DepthFunctions, ::testing::ValuesIn(kDepthCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
});

// Every pair of blend factors, those that may sum above 255 (and saturate)
// among them, over the scenes' large and small triangles, each way of
// texturing and with corner alphas that differ.
using BlendFactorsAgree = ::testing::TestWithParam<SceneCase>;

TEST_P(BlendFactorsAgree, PortableSse2AndAvx2DrawTheSamePixels) {
    using raster::BlendFactor;
    for (BlendFactor src : {BlendFactor::Zero, BlendFactor::One, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha}) {
        for (BlendFactor dst :
             {BlendFactor::Zero, BlendFactor::One, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha}) {
            SceneCase scene = GetParam();
            scene.srcBlend = src;
            scene.dstBlend = dst;
            SCOPED_TRACE(::testing::Message() << "factors " << int(src) << ", " << int(dst));
            const Canvas portable = AgreedPicture([&] { return RenderScene(scene); });
            if (!(src == BlendFactor::Zero && dst == BlendFactor::One)) {  // which keeps the background
                EXPECT_GT(portable.CountNot(0xFF204060u), 20000);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, BlendFactorsAgree,
    ::testing::Values(
        SceneCase{"untextured", raster::Filter::None, raster::Filter::None, true, true, false, false, false, true,
                  false},
        SceneCase{"point", raster::Filter::Point, raster::Filter::Point, true, true, false, true, true, true, false},
        SceneCase{"linear", raster::Filter::Linear, raster::Filter::Linear, true, true, true, true, true, true,
                  false},
        SceneCase{"linear clamped, one alpha", raster::Filter::Linear, raster::Filter::Linear, false, true, false,
                  false, true, true, true}),
    [](const auto& info) { return SceneName(info.param); });

TEST(InstructionSets, RefusingOneChangesNothing) {
    const InstructionSet initial = raster::CurrentInstructionSet();
    for (InstructionSet set : {InstructionSet::Sse2, InstructionSet::Avx2}) {
        if (!raster::SetInstructionSet(set)) {
            EXPECT_EQ(raster::CurrentInstructionSet(), initial);
        }
        // Going back after each try means a refusal is always checked against the initial set.
        // Otherwise an accepted Sse2 would still be in force when Avx2 is refused, and the check
        // above would fail.
        raster::SetInstructionSet(initial);
    }
    // Portable needs no support from the CPU, so it must be accepted wherever the test runs.
    EXPECT_TRUE(raster::SetInstructionSet(InstructionSet::Portable));
    EXPECT_EQ(raster::CurrentInstructionSet(), InstructionSet::Portable);
    raster::SetInstructionSet(initial);
}

INSTANTIATE_TEST_SUITE_P(Scenes, InstructionSetsAgree, ::testing::ValuesIn(SceneCases()),
                         [](const auto& info) { return SceneName(info.param); });

}  // namespace
}  // namespace rastertest
