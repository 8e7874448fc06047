// The attribute planes of a triangle's set-up: each worked out in double
// from the vertices' values and rounded once to float, to the bit, however
// many planes the build works out at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "canvas.h"
#include "instruction_sets.h"
#include "raster.h"
#include "setup.h"

namespace rastertest {
namespace {

// The plane through (x, y, value) of the three vertices (sub-pixel
// positions), from the pixel (ox, oy): its gradient in double, its value at
// the origin in double, each rounded once.
raster::Plane Expected(const raster::ScreenVertex* v, const float* values, int ox, int oy) {
    const double s = 1.0 / raster::kSubPixels;
    const double x0 = v[0].x * s, y0 = v[0].y * s;
    const double e1x = v[1].x * s - x0, e1y = v[1].y * s - y0;
    const double e2x = v[2].x * s - x0, e2y = v[2].y * s - y0;
    const double invArea = 1.0 / (e1x * e2y - e2x * e1y);
    const double d1 = double(values[1]) - values[0];
    const double d2 = double(values[2]) - values[0];
    const double dx = (d1 * e2y - d2 * e1y) * invArea;
    const double dy = (d2 * e1x - d1 * e2x) * invArea;
    return {float(values[0] + dx * (double(ox) - x0) + dy * (double(oy) - y0)), float(dx), float(dy)};
}

bool SameBits(const raster::Plane& a, const raster::Plane& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SetUpPlanes, AreTheDoubleFormulaRoundedOnce) {
    // Each instruction set has a set-up of its own (AVX2 works out four planes
    // at a time): every one is held to the formula.
    const int sets = ForEachInstructionSet([&](raster::InstructionSet, int) {
        Sequence seq{17};
        const raster::Rect scissor{0, 0, 4096, 4096};
        int checked = 0;
        for (int t = 0; t < 2000; ++t) {
            raster::ScreenVertex v[3];
            const float size = t % 4 == 0 ? 2000.0f : t % 4 == 1 ? 40.0f : 3.0f;
            const float cx = seq.Range(100.0f, 4000.0f), cy = seq.Range(100.0f, 4000.0f);
            for (raster::ScreenVertex& p : v) {
                p.x = int32_t((cx + seq.Range(-size, size)) * raster::kSubPixels);
                p.y = int32_t((cy + seq.Range(-size, size)) * raster::kSubPixels);
                p.depth = seq.Range(0.0f, 65535.0f);
                p.q = seq.Range(0.01f, 4.0f);
                p.uq = seq.Range(-300.0f, 300.0f) * p.q;
                p.vq = seq.Range(-0.01f, 0.01f) * p.q;
                for (float& c : p.colourQ) {
                    c = seq.Range(0.0f, 255.0f) * p.q;
                }
            }
            const bool varies = t % 3 != 0;
            raster::RasterTriangle tri;
            if (!raster::SetUpTriangle(v[0], v[1], v[2], varies, 0x80402010u, scissor, tri)) {
                continue;
            }
            // In clockwise order, as the set-up takes them.
            raster::ScreenVertex w[3] = {v[0], v[1], v[2]};
            if (raster::SignedArea(v[0], v[1], v[2]) < 0) {
                std::swap(w[1], w[2]);
            }
            auto plane = [&](float raster::ScreenVertex::*field) {
                const float values[3] = {w[0].*field, w[1].*field, w[2].*field};
                return Expected(w, values, tri.originX, tri.originY);
            };
            EXPECT_TRUE(SameBits(tri.depth, plane(&raster::ScreenVertex::depth))) << t;
            EXPECT_TRUE(SameBits(tri.q, plane(&raster::ScreenVertex::q))) << t;
            EXPECT_TRUE(SameBits(tri.u, plane(&raster::ScreenVertex::uq))) << t;
            EXPECT_TRUE(SameBits(tri.v, plane(&raster::ScreenVertex::vq))) << t;
            for (int i = 0; i < 4; ++i) {
                const float values[3] = {w[0].colourQ[i], w[1].colourQ[i], w[2].colourQ[i]};
                const raster::Plane expected = varies ? Expected(w, values, tri.originX, tri.originY) : raster::Plane{};
                EXPECT_TRUE(SameBits(tri.colour[i], expected)) << t << " channel " << i;
            }
            EXPECT_EQ(tri.diffuse, 0x80402010u);
            ++checked;
        }
        EXPECT_GT(checked, 1500);
    });
    EXPECT_GE(sets, 1);
}

}  // namespace
}  // namespace rastertest
