// Depth test and write, D16 values, and culling by screen winding.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "canvas.h"

namespace rastertest {
namespace {

using raster::Compare;

// Draws a flat quad or a single triangle on a small canvas and reads back one pixel, its depth, or
// a count of changed pixels. FlatQuad gives two triangles from -1 to 9, past every edge of an 8 x
// 8 canvas, so any pixel can stand for the whole; DepthState gives the matching state with the
// depth test on. Every case starts on a fresh Canvas, so no depth or colour carries over between
// cases. The culling tests use one triangle whose corner order alone sets its winding.
std::vector<raster::ClipVertex> FlatQuad(const Canvas& canvas, float z, uint32_t colour) {
    auto p = [&](float x, float y) { return AtScreen(canvas, x, y, z, 1.0f, colour); };
    return {p(-1, -1), p(9, -1), p(9, 9), p(-1, -1), p(9, 9), p(-1, 9)};
}

raster::PipelineState DepthState(Compare func, bool write) {
    raster::PipelineState state = Untextured();
    state.depthTest = true;
    state.depthFunc = func;
    state.depthWrite = write;
    return state;
}

// The stored depth is 0x8000 and the fragments are 0x7FFF, 0x8000 and 0x8001, so a comparison that
// is off by a single step shows.
TEST(DepthTest, EveryFunctionAgainstAStoredValue) {
    constexpr uint16_t kStored = 0x8000;
    const struct {
        Compare func;
        bool less, equal, greater;  // passes for a nearer, equal, farther fragment
    } cases[] = {{Compare::Never, false, false, false},      {Compare::Less, true, false, false},
                 {Compare::Equal, false, true, false},       {Compare::LessEqual, true, true, false},
                 {Compare::Greater, false, false, true},     {Compare::NotEqual, true, false, true},
                 {Compare::GreaterEqual, false, true, true}, {Compare::Always, true, true, true}};
    for (const auto& c : cases) {
        for (int offset : {-1, 0, 1}) {
            for (bool write : {false, true}) {
                Canvas canvas(8, 8, kBackground, kStored);
                const uint16_t fragment = uint16_t(kStored + offset);
                // Dividing by 65535 and rounding back on the way into the buffer gives the same
                // integer, as the float error is far below half a step.
                Draw(canvas, DepthState(c.func, write),
                     FlatQuad(canvas, float(fragment) / 65535.0f, 0xFF00FF00u));
                const bool expected = offset < 0 ? c.less : offset == 0 ? c.equal : c.greater;
                EXPECT_EQ(canvas.At(3, 3) == 0xFF00FF00u, expected)
                    << "func " << int(c.func) << " offset " << offset;
                // Depth changes only when the test passes and writes are on: LessEqual at offset
                // -1 leaves 0x7FFF with writes and 0x8000 without. At offset 0 both outcomes are
                // the same number, so only the colour check tells there.
                EXPECT_EQ(canvas.DepthAt(3, 3), expected && write ? fragment : kStored)
                    << "func " << int(c.func) << " offset " << offset << " write " << write;
            }
        }
    }
}

TEST(DepthTest, D16IsZTimes65535Rounded) {
    // 0.25 gives 16383.75 and goes up, 0.75 gives 49151.25 and goes down. The last case gives 0.5
    // and must become 1, which rounding halves to even would turn into 0.
    const struct {
        float z;
        uint16_t expected;
    } cases[] = {{0.0f, 0},         {1.0f, 65535},      {0.5f, 32768},  // 32767.5 rounds up
                 {0.25f, 16384},    {0.75f, 49151},     {100.0f / 65535.0f, 100},
                 {1.0f / 131070.0f, 1}};
    for (const auto& c : cases) {
        Canvas canvas(8, 8);
        Draw(canvas, DepthState(Compare::Always, true), FlatQuad(canvas, c.z, 0xFFFFFFFFu));
        EXPECT_EQ(canvas.DepthAt(6, 1), c.expected) << "z " << c.z;
    }
}

TEST(DepthTest, ViewportDepthRangeMapsZ) {
    Canvas canvas(8, 8);
    raster::Target target = canvas.MakeTarget();
    // Depth becomes minZ + z * (maxZ - minZ), here 0.2 + 0.5 * 0.4 = 0.4. The range is set on this
    // Target, so the quad has to be drawn through it.
    target.viewport.minZ = 0.2f;
    target.viewport.maxZ = 0.6f;
    const std::vector<raster::ClipVertex> quad = FlatQuad(canvas, 0.5f, 0xFFFFFFFFu);
    raster::DrawTriangles(target, DepthState(Compare::Always, true), quad.data(), quad.size());
    EXPECT_EQ(canvas.DepthAt(0, 0), 26214);  // round(0.4 * 65535)
}

// Drawn second, the far quad fails 0.6 against 0.3; drawn second, the near one passes and
// overwrites. Both orders must end alike.
TEST(DepthTest, NearerSurfaceWinsInEitherOrder) {
    const uint32_t nearColour = 0xFFFF0000u, farColour = 0xFF00FF00u;
    for (bool nearFirst : {false, true}) {
        Canvas canvas(8, 8);
        const raster::PipelineState state = DepthState(Compare::LessEqual, true);
        const std::vector<raster::ClipVertex> nearQuad = FlatQuad(canvas, 0.3f, nearColour);
        const std::vector<raster::ClipVertex> farQuad = FlatQuad(canvas, 0.6f, farColour);
        Draw(canvas, state, nearFirst ? nearQuad : farQuad);
        Draw(canvas, state, nearFirst ? farQuad : nearQuad);
        EXPECT_EQ(canvas.CountNot(nearColour), 0) << "near first " << nearFirst;
        EXPECT_EQ(canvas.DepthAt(4, 4), 19661);  // round(0.3 * 65535)
    }
}

TEST(DepthTest, DisabledTestNeitherReadsNorWrites) {
    Canvas canvas(8, 8, kBackground, 0);
    // Never with writes on would block every pixel if the test still ran, and a write would leave
    // 32768 instead of 0.
    raster::PipelineState state = DepthState(Compare::Never, true);
    state.depthTest = false;
    Draw(canvas, state, FlatQuad(canvas, 0.5f, 0xFFFFFFFFu));
    EXPECT_EQ(canvas.CountNot(0xFFFFFFFFu), 0);
    EXPECT_EQ(canvas.DepthAt(2, 2), 0);
}

TEST(DepthTest, AlphaTestedPixelsWriteNoDepth) {
    Canvas canvas(8, 8);
    raster::PipelineState state = DepthState(Compare::Always, true);
    state.alphaTest = true;
    state.alphaFunc = Compare::GreaterEqual;
    // The quad's alpha of 0 is below 1, so every pixel fails; depth passes under Always, so only
    // the alpha test can hold back the write.
    state.alphaRef = 1;
    Draw(canvas, state, FlatQuad(canvas, 0.5f, 0x00FFFFFFu));
    EXPECT_EQ(canvas.DepthAt(2, 2), 0xFFFF);
    EXPECT_EQ(canvas.CountNot(kBackground), 0);
}

// (0, 0), (6, 0), (0, 6) runs clockwise on the screen (y grows downwards).
TEST(Culling, ByScreenWinding) {
    const struct {
        raster::Cull cull;
        bool clockwise;
        bool drawn;
    } cases[] = {{raster::Cull::None, true, true},
                 {raster::Cull::None, false, true},
                 {raster::Cull::CounterClockwise, true, true},
                 {raster::Cull::CounterClockwise, false, false},
                 {raster::Cull::Clockwise, true, false},
                 {raster::Cull::Clockwise, false, true}};
    for (const auto& c : cases) {
        Canvas canvas(8, 8);
        raster::PipelineState state = Untextured();
        state.cull = c.cull;
        const raster::ClipVertex a = AtScreen(canvas, 0, 0), b = AtScreen(canvas, 6, 0),
                                 d = AtScreen(canvas, 0, 6);
        Draw(canvas, state, c.clockwise ? std::vector<raster::ClipVertex>{a, b, d}
                                        : std::vector<raster::ClipVertex>{a, d, b});
        // Rows 0 to 5 hold 6, 5, 4, 3, 2 and 1 pixels, 21 in all. Centres on the slanted edge from
        // (6, 0) to (0, 6) are left out, as it is neither a top nor a left edge.
        EXPECT_EQ(canvas.CountNot(kBackground), c.drawn ? 21 : 0)
            << "cull " << int(c.cull) << " clockwise " << c.clockwise;
    }
}

TEST(Culling, DefaultStateCullsCounterClockwise) {
    EXPECT_EQ(raster::PipelineState{}.cull, raster::Cull::CounterClockwise);
}

}  // namespace
}  // namespace rastertest
