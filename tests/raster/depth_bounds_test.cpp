// Block bounds on depth: drawing with them gives the same pixels as without,
// and every bound stays at or above the depths of its block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scenes.h"

namespace rastertest {
namespace {

using raster::Compare;

struct DepthCase {
    const char* name;
    SceneDepth depth;
};

const DepthCase kDepthCases[] = {
    {"less equal", {Compare::LessEqual, true, 0xFFFF}},
    {"less", {Compare::Less, true, 0xFFFF}},
    {"less, no writes", {Compare::Less, false, 0x9000}},
    {"equal", {Compare::Equal, true, 0x8000}},
    {"greater", {Compare::Greater, true, 0x2000}},
    {"always", {Compare::Always, true, 0x8000}},
    {"not equal, no writes", {Compare::NotEqual, false, 0x8000}},
};

TEST(DepthBounds, ScenesDrawTheSamePixelsWithThem) {
    for (const SceneCase& scene : SceneCases()) {
        if (!scene.depth) continue;
        for (const DepthCase& c : kDepthCases) {
            SceneDepth with = c.depth;
            with.bounds = true;
            const Canvas plain = RenderScene(scene, c.depth), bounded = RenderScene(scene, with);
            EXPECT_EQ(Differences(plain, bounded), 0) << scene.name << ", " << c.name;
            EXPECT_EQ(bounded.BoundsBelowTheirDepths(), 0) << scene.name << ", " << c.name;
        }
    }
}

// Every instruction set's traversal passes over the same blocks, so the
// bounds they leave (lowered to what the blocks they shade hold) agree too.
TEST(DepthBounds, EveryInstructionSetKeepsTheSameBounds) {
    const raster::InstructionSet initial = raster::CurrentInstructionSet();
    int compared = 0;
    for (const SceneCase& scene : SceneCases()) {
        if (!scene.depth) continue;
        for (const DepthCase& c : kDepthCases) {
            SceneDepth with = c.depth;
            with.bounds = true;
            ASSERT_TRUE(raster::SetInstructionSet(raster::InstructionSet::Portable));
            const Canvas portable = RenderScene(scene, with);
            for (raster::InstructionSet set : {raster::InstructionSet::Sse2, raster::InstructionSet::Avx2}) {
                if (!raster::SetInstructionSet(set)) {
                    continue;  // not on this CPU or build
                }
                const Canvas other = RenderScene(scene, with);
                EXPECT_TRUE(portable.depthBounds == other.depthBounds)
                    << scene.name << ", " << c.name << ", instruction set " << int(set);
                ++compared;
            }
        }
    }
    raster::SetInstructionSet(initial);
#if defined(__x86_64__) && !defined(RASTER_PORTABLE)
    EXPECT_GT(compared, 0);
#endif
}

// One triangle over the whole target, at one depth: it covers every block whole.
void DrawOver(Canvas& canvas, raster::PipelineState state, float z, uint32_t colour) {
    auto p = [&](float x, float y) { return AtScreen(canvas, x, y, z, 1.0f, colour); };
    const std::vector<raster::ClipVertex> triangle = {p(-1, -1), p(200, -1), p(-1, 100)};
    raster::DrawTriangles(canvas.MakeTarget(), state, triangle.data(), triangle.size());
}

// What makes the bounds worth keeping: blocks drawn over whole are bound by
// the triangle's depth, not by the clear.
TEST(DepthBounds, BlocksDrawnWholeAreBoundByTheirTriangle) {
    Canvas canvas(80, 40);
    canvas.KeepDepthBounds();
    raster::PipelineState state = Untextured();
    state.depthTest = true;
    DrawOver(canvas, state, 0.25f, 0xFF0000FFu);
    const uint16_t quarter = uint16_t(0.25f * 65535.0f + 0.5f);
    for (uint16_t bound : canvas.depthBounds) {
        EXPECT_LE(bound, quarter + 2);
    }
    DrawOver(canvas, state, 0.5f, 0xFF00FF00u);  // behind: nothing of it shows
    EXPECT_EQ(canvas.CountNot(0xFF0000FFu), 0);
    EXPECT_EQ(canvas.BoundsBelowTheirDepths(), 0);
    // An alpha test may leave pixels as they were: those bounds stay.
    Canvas tested(80, 40);
    tested.KeepDepthBounds();
    state.alphaTest = true;
    state.alphaFunc = Compare::GreaterEqual;
    state.alphaRef = 0x80;
    DrawOver(tested, state, 0.25f, 0x40FFFFFFu);  // fails the alpha test everywhere
    EXPECT_EQ(tested.CountNot(kBackground), 0);
    EXPECT_EQ(tested.BoundsBelowTheirDepths(), 0);
}

// A small triangle that the target's corner cuts to one whole block: that
// block is covered whole, so its bound comes down to the triangle's depth
// under each nearer test, the one that lowers bounds among them.
TEST(DepthBounds, ABlockCutWholeFromASmallTriangleIsBoundByIt) {
    for (const Compare test : {Compare::Less, Compare::LessEqual}) {
        Canvas canvas(800, 600);
        canvas.KeepDepthBounds();
        raster::PipelineState state = Untextured();
        state.depthTest = true;
        state.depthFunc = test;
        Draw(canvas, state, {AtScreen(canvas, 792, 592, 0.25f), AtScreen(canvas, 807, 592, 0.25f),
                             AtScreen(canvas, 792, 607, 0.25f)});
        const size_t corner = size_t(raster::DepthBlockRows(600) - 1) * raster::DepthBlockColumns(800) +
                              size_t(raster::DepthBlockColumns(800) - 1);
        EXPECT_LE(canvas.depthBounds[corner], 16384 + 2) << int(test);  // rounded up, as drawn whole
        EXPECT_EQ(canvas.BoundsBelowTheirDepths(), 0) << int(test);
    }
}

// Quads over the whole target, each two triangles at a slant: the blocks
// along a quad's diagonal are covered whole by neither triangle, yet after
// each draw with writes under a nearer test every block inside the target
// is bound by the greatest depth it holds, not by one drawn before. The
// target's size leaves a column and a row of blocks partly outside it,
// whose bounds must still hold.
TEST(DepthBounds, BlocksDrawnOverAreBoundByTheDepthsTheyHold) {
    const Compare tests[] = {Compare::LessEqual, Compare::Less};
    for (Compare test : tests) {
        Canvas canvas(83, 45);
        canvas.KeepDepthBounds();
        raster::PipelineState state = Untextured();
        state.depthTest = true;
        state.depthFunc = test;
        Sequence random{17};
        for (int quad = 0; quad < 12; ++quad) {
            float z[4];
            for (float& corner : z) {
                corner = random.Range(0.05f, 0.95f);
            }
            auto p = [&](float x, float y, int corner) {
                return AtScreen(canvas, x, y, z[corner], 1.0f, 0xFF000000u | random.Next());
            };
            Draw(canvas, state, {p(-2, -3, 0), p(86, -3, 1), p(86, 47, 2), p(-2, -3, 0), p(86, 47, 2), p(-2, 47, 3)});
            EXPECT_EQ(canvas.BoundsBelowTheirDepths(), 0) << "quad " << quad;
            const std::vector<uint16_t> deepest = canvas.DeepestPerBlock();
            const int columns = raster::DepthBlockColumns(canvas.width);
            for (int by = 0; by + 8 <= canvas.height; by += 8) {
                for (int bx = 0; bx + 8 <= canvas.width; bx += 8) {
                    const size_t block = size_t(by / 8 * columns + bx / 8);
                    EXPECT_EQ(canvas.depthBounds[block], deepest[block])
                        << "quad " << quad << ", block at " << bx << ", " << by;
                }
            }
        }
    }
}

// A triangle drawn again at the depths it left: under a nearer-or-equal test
// it is drawn again wherever it was, under a nearer test nowhere. The bounds
// pass over a block only where that holds, though the second draw's depths
// meet the first's exactly: flat, steep and nearly flat planes, at the ends
// of the range and between.
TEST(DepthBounds, TrianglesDrawnAgainAtTheirOwnDepths) {
    struct Redraw {
        Compare func;
        bool drawnAgain;
    };
    const Redraw redraws[] = {{Compare::LessEqual, true}, {Compare::Equal, true}, {Compare::Less, false}};
    const float flat[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.999f};
    for (const Redraw& redraw : redraws) {
        Sequence random{29};
        for (int t = 0; t < 40; ++t) {
            float z[3];
            for (int k = 0; k < 3; ++k) {
                // A third flat, a third nearly flat, a third anywhere.
                z[k] = t % 3 == 0   ? flat[t / 3 % 5]
                       : t % 3 == 1 ? flat[t / 3 % 5] * 0.999f + random.Range(0.0f, 0.001f)
                                    : random.Range(0.0f, 1.0f);
            }
            raster::PipelineState state = Untextured();
            state.depthTest = true;
            Canvas plain(83, 45), bounded(83, 45);
            bounded.KeepDepthBounds();
            for (Canvas* canvas : {&plain, &bounded}) {
                Sequence corners{uint32_t(t + 1)};
                std::vector<raster::ClipVertex> triangle;
                for (int k = 0; k < 3; ++k) {
                    triangle.push_back(
                        AtScreen(*canvas, corners.Range(-20, 100), corners.Range(-20, 60), z[k], 1.0f, 0xFF0000FFu));
                }
                state.depthFunc = Compare::LessEqual;
                Draw(*canvas, state, triangle);
                for (raster::ClipVertex& v : triangle) {
                    v.diffuse = 0xFF00FF00u;
                }
                state.depthFunc = redraw.func;
                Draw(*canvas, state, triangle);
            }
            EXPECT_EQ(Differences(plain, bounded), 0) << "triangle " << t << ", func " << int(redraw.func);
            EXPECT_EQ(bounded.BoundsBelowTheirDepths(), 0) << "triangle " << t;
            // Which colour the plain canvas keeps says the test is at its edge.
            const int pixels = plain.width * plain.height;
            const int firstLeft = pixels - plain.CountNot(0xFF0000FFu), second = pixels - plain.CountNot(0xFF00FF00u);
            EXPECT_EQ(redraw.drawnAgain ? firstLeft : second, 0) << "triangle " << t;
        }
    }
}

// Fills of parts of blocks raise their bounds; fills of whole blocks set them.
TEST(DepthBounds, FillsKeepEveryBound) {
    const raster::Rect rects[] = {{0, 0, 80, 40}, {3, 5, 29, 17}, {8, 8, 16, 16}, {-5, 30, 90, 41}, {79, 0, 80, 1}};
    const uint16_t values[] = {0x1000, 0xF000, 0x0000, 0x8000, 0xFFFF};
    Canvas canvas(80, 40, kBackground, 0x4000);
    canvas.KeepDepthBounds();
    for (size_t i = 0; i < sizeof(rects) / sizeof(rects[0]); ++i) {
        raster::FillDepth(canvas.MakeTarget().depth, rects[i], values[i]);
        EXPECT_EQ(canvas.BoundsBelowTheirDepths(), 0) << "after fill " << i;
    }
    raster::FillDepth(canvas.MakeTarget().depth, {0, 0, 80, 40}, 0x0100);
    for (uint16_t bound : canvas.depthBounds) {
        EXPECT_EQ(bound, 0x0100);
    }
}

}  // namespace
}  // namespace rastertest
