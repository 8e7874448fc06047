// The pixels the set-up finds for a small triangle, and the slivers it
// drops: each against the pixel centres inside the triangle by the
// top-left rule, worked out here pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "canvas.h"
#include "instruction_sets.h"
#include "raster.h"
#include "setup.h"

namespace rastertest {
namespace {

// Pixel (x, y) lies inside the clockwise triangle a, b, c: on the inner
// side of every edge, or on an edge that is a top edge (horizontal, the
// interior below) or a left one (the interior to its right).
bool CentreInside(const raster::ScreenVertex* v, int x, int y) {
    const int64_t px = int64_t(x) * raster::kSubPixels, py = int64_t(y) * raster::kSubPixels;
    for (int k = 0; k < 3; ++k) {
        const raster::ScreenVertex& p = v[k];
        const raster::ScreenVertex& q = v[(k + 1) % 3];
        const int64_t dx = int64_t(q.x) - p.x, dy = int64_t(q.y) - p.y;
        const int64_t side = dx * (py - p.y) - dy * (px - p.x);
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        if (side < 0 || (side == 0 && !topLeft)) {
            return false;
        }
    }
    return true;
}

// The edges, origin, bounds and covered pixels of two set-ups: what a
// triangle's coverage is found from.
void ExpectSameEdgesAndBounds(const raster::RasterTriangle& a, const raster::RasterTriangle& b, int t) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a.edges[k].atOrigin, b.edges[k].atOrigin) << t << " edge " << k;
        EXPECT_EQ(a.edges[k].stepX, b.edges[k].stepX) << t << " edge " << k;
        EXPECT_EQ(a.edges[k].stepY, b.edges[k].stepY) << t << " edge " << k;
    }
    EXPECT_EQ(a.originX, b.originX) << t;
    EXPECT_EQ(a.originY, b.originY) << t;
    EXPECT_EQ(a.bounds.left, b.bounds.left) << t;
    EXPECT_EQ(a.bounds.top, b.bounds.top) << t;
    EXPECT_EQ(a.bounds.right, b.bounds.right) << t;
    EXPECT_EQ(a.bounds.bottom, b.bounds.bottom) << t;
    EXPECT_EQ(a.covered, b.covered) << t;
}

TEST(SetUpCoverage, SmallTrianglesTakeTheCentresInsideAndSliversNone) {
    // In each instruction set's set-up.
    const int sets = ForEachInstructionSet([&](raster::InstructionSet, int) {
        Sequence seq{23};
        const raster::Rect scissor{2, 3, 300, 200};
        int small = 0, slivers = 0, large = 0;
        for (int t = 0; t < 6000; ++t) {
            // Mostly a few pixels, some thinner than a pixel, some larger than
            // a block, some cut by the scissor's edges; corners on whole and
            // half pixels now and then, where the top-left rule decides.
            const int kind = t % 6;
            const float size = kind == 0 ? 0.4f : kind == 5 ? 12.0f : 2.5f;
            const float cx = kind == 4 ? seq.Range(-6.0f, 10.0f) : seq.Range(10.0f, 290.0f);
            const float cy = kind == 4 ? seq.Range(-6.0f, 10.0f) : seq.Range(10.0f, 190.0f);
            raster::ScreenVertex v[3] = {};
            for (raster::ScreenVertex& p : v) {
                p.x = int32_t((cx + seq.Range(-size, size)) * raster::kSubPixels);
                p.y = int32_t((cy + seq.Range(-size, size)) * raster::kSubPixels);
                if (kind == 3) {
                    p.x &= ~(raster::kSubPixels / 2 - 1);
                    p.y &= ~(raster::kSubPixels / 2 - 1);
                }
                p.q = 1.0f;
            }
            if (kind == 1) {
                // A sliver along a line: the third corner just off it.
                v[2].x = (v[0].x + v[1].x) / 2 + int32_t(seq.Next() % 5) - 2;
                v[2].y = (v[0].y + v[1].y) / 2 + int32_t(seq.Next() % 5) - 2;
            }
            const int64_t area = raster::SignedArea(v[0], v[1], v[2]);
            if (area == 0) {
                continue;
            }
            raster::ScreenVertex w[3] = {v[0], v[1], v[2]};
            if (area < 0) {
                std::swap(w[1], w[2]);
            }
            // Every centre inside, within the scissor, from a corner of the
            // vertices' box, bit (y - top) * 8 + (x - left) where it fits.
            const int32_t minX = std::min({w[0].x, w[1].x, w[2].x}), maxX = std::max({w[0].x, w[1].x, w[2].x});
            const int32_t minY = std::min({w[0].y, w[1].y, w[2].y}), maxY = std::max({w[0].y, w[1].y, w[2].y});
            const int left = std::max(scissor.left, minX / raster::kSubPixels - 1);
            const int top = std::max(scissor.top, minY / raster::kSubPixels - 1);
            const int right = std::min(scissor.right, maxX / raster::kSubPixels + 2);
            const int bottom = std::min(scissor.bottom, maxY / raster::kSubPixels + 2);
            int inside = 0, firstX = right, firstY = bottom;
            for (int y = top; y < bottom; ++y) {
                for (int x = left; x < right; ++x) {
                    if (CentreInside(w, x, y)) {
                        ++inside;
                        firstX = std::min(firstX, x);
                        firstY = std::min(firstY, y);
                    }
                }
            }
            raster::RasterTriangle tri;
            const bool made = raster::SetUpTriangle(v[0], v[1], v[2], false, 0, scissor, tri);
            if (!made) {
                EXPECT_EQ(inside, 0) << t;
                slivers += inside == 0 && maxX - minX < 8 * raster::kSubPixels && maxY - minY < 8 * raster::kSubPixels;
                continue;
            }
            if (tri.covered == 0) {
                // Left for the rasteriser: bounds beyond a block, or corners far apart.
                EXPECT_TRUE(tri.bounds.right - tri.bounds.left > 8 || tri.bounds.bottom - tri.bounds.top > 8 ||
                            maxX - minX > 16 * raster::kSubPixels || maxY - minY > 16 * raster::kSubPixels)
                    << t;
                ++large;
                continue;
            }
            ASSERT_LE(tri.bounds.right - tri.bounds.left, 8) << t;
            ASSERT_LE(tri.bounds.bottom - tri.bounds.top, 8) << t;
            uint64_t expected = 0;
            for (int y = top; y < bottom; ++y) {
                for (int x = left; x < right; ++x) {
                    if (CentreInside(w, x, y)) {
                        EXPECT_TRUE(x >= tri.bounds.left && x < tri.bounds.right && y >= tri.bounds.top &&
                                    y < tri.bounds.bottom)
                            << t;
                        expected |= uint64_t(1) << ((y - tri.bounds.top) * 8 + (x - tri.bounds.left));
                    }
                }
            }
            EXPECT_EQ(tri.covered, expected) << t;
            EXPECT_GE(firstX, tri.bounds.left) << t;
            EXPECT_GE(firstY, tri.bounds.top) << t;
            ++small;
        }
        EXPECT_GT(small, 1500);
        EXPECT_GT(slivers, 1000);
        EXPECT_GT(large, 500);
    });
    EXPECT_GE(sets, 1);
}

// A tall thin triangle on a target of a few rows: cut to one block's bounds,
// its corners 16,000 pixels apart, so that the edge values there do not
// fit the small triangle's 32 bits. Drawn whole, its pixels are the centres
// inside it.
TEST(SetUpCoverage, TallThinTrianglesCutToAFewRowsTakeTheCentresInside) {
    int drawn = 0;
    const int sets = ForEachInstructionSet([&](raster::InstructionSet, int) {
        Sequence seq{41};
        for (int t = 0; t < 300; ++t) {
            Canvas canvas(64, 4);
            // Corners on the sub-pixel grid, so that they are drawn where they are given.
            raster::ScreenVertex v[3] = {};
            const float x = seq.Range(20.0f, 40.0f);
            // Within the guard band, so that no clip moves them.
            const float at[3][2] = {{x + seq.Range(-4.0f, 4.0f), -seq.Range(7000.0f, 8100.0f)},
                                    {x + seq.Range(-4.0f, 4.0f), 4.0f + seq.Range(7000.0f, 8100.0f)},
                                    {x + seq.Range(-4.0f, 4.0f), seq.Range(-2.0f, 6.0f)}};
            std::vector<raster::ClipVertex> vertices;
            for (int k = 0; k < 3; ++k) {
                v[k].x = int32_t(at[k][0] * raster::kSubPixels);
                v[k].y = int32_t(at[k][1] * raster::kSubPixels);
                vertices.push_back(AtScreen(canvas, float(v[k].x) / raster::kSubPixels,
                                            float(v[k].y) / raster::kSubPixels));
            }
            if (raster::SignedArea(v[0], v[1], v[2]) < 0) {
                std::swap(v[1], v[2]);
            }
            Draw(canvas, Untextured(), vertices);
            std::string expected;
            for (int y = 0; y < canvas.height; ++y) {
                for (int px = 0; px < canvas.width; ++px) {
                    expected += CentreInside(v, px, y) ? '#' : '.';
                }
                expected += '\n';
            }
            EXPECT_EQ(canvas.CoverageMap(), expected) << t;
            drawn += expected.find('#') != std::string::npos;
        }
    });
    EXPECT_GT(drawn, 100 * sets);
    EXPECT_GE(sets, 1);
}

// A viewport that starts left of and above the target: a vertex beyond the
// guard band on its left is clipped to the band, measured from the
// viewport's own origin, and what the target shows is the triangle's exact
// coverage (a far corner left unclipped is drawn where the band clamps it,
// which turns its edges). Halves of 2^20 keep every corner on the sub-pixel
// grid.
TEST(SetUpCoverage, AViewportOffTheTargetClipsFarVerticesToItsGuardBand) {
    Canvas canvas(64, 48);
    raster::Target target = canvas.MakeTarget();
    target.viewport = {-600000, -600000, 1 << 21, 1 << 21, 0.0f, 1.0f};
    const float corners[][3][2] = {
        {{-1000000.0f, 3000.0f}, {50.25f, 5.75f}, {40.5f, 44.125f}},  // far left
        {{3000.0f, -1000000.0f}, {60.5f, 40.75f}, {3.5f, 30.25f}},   // far above
    };
    for (const auto& triangle : corners) {
        std::fill(canvas.colour.begin(), canvas.colour.end(), kBackground);
        std::vector<raster::ClipVertex> vertices;
        raster::ScreenVertex v[3] = {};
        for (int k = 0; k < 3; ++k) {
            const float sx = triangle[k][0], sy = triangle[k][1];
            raster::ClipVertex clip{(sx + 600000.0f) / 1048576.0f - 1.0f, 1.0f - (sy + 600000.0f) / 1048576.0f, 0.5f,
                                    1.0f,
                                    0xFFFFFFFFu, 0.0f, 0.0f};
            vertices.push_back(clip);
            v[k].x = int32_t(sx * raster::kSubPixels);
            v[k].y = int32_t(sy * raster::kSubPixels);
        }
        if (raster::SignedArea(v[0], v[1], v[2]) < 0) {
            std::swap(v[1], v[2]);
        }
        raster::DrawTriangles(target, Untextured(), vertices.data(), vertices.size());
        std::string expected;
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < canvas.width; ++x) {
                expected += CentreInside(v, x, y) ? '#' : '.';
            }
            expected += '\n';
        }
        EXPECT_EQ(canvas.CoverageMap(), expected) << triangle[0][0] << ", " << triangle[0][1];
        EXPECT_GT(canvas.CountNot(kBackground), 200);
    }
}

// The edges, origin, bounds and pixels each instruction set's set-up makes,
// against the first's, for triangles from a pixel to thousands in either
// winding, some with corners on whole pixels, whether or not they are kept.
TEST(SetUpCoverage, EveryInstructionSetMakesTheSameEdgesAndBounds) {
    const raster::Rect scissor{0, 0, 4096, 4096};
    constexpr int kTriangles = 3000;
    struct Made {
        bool kept;
        raster::RasterTriangle tri;
    };
    std::vector<Made> first;
    int kept = 0;
    const int sets = ForEachInstructionSet([&](raster::InstructionSet, int index) {
        Sequence seq{31};
        for (int t = 0; t < kTriangles; ++t) {
            const float size = t % 3 == 0 ? 3000.0f : t % 3 == 1 ? 20.0f : 2.0f;
            const float cx = seq.Range(-100.0f, 4200.0f), cy = seq.Range(-100.0f, 4200.0f);
            raster::ScreenVertex v[3] = {};
            for (raster::ScreenVertex& p : v) {
                p.x = int32_t((cx + seq.Range(-size, size)) * raster::kSubPixels);
                p.y = int32_t((cy + seq.Range(-size, size)) * raster::kSubPixels);
                if (t % 4 == 3) {
                    // On whole pixels: horizontal and vertical edges, where the top-left rule decides.
                    p.x &= ~(raster::kSubPixels - 1);
                    p.y &= ~(raster::kSubPixels - 1);
                }
                p.q = 1.0f;
            }
            Made made;
            made.kept = raster::SetUpTriangle(v[0], v[1], v[2], false, 0, scissor, made.tri);
            if (index == 0) {
                kept += made.kept;
                first.push_back(made);
                continue;
            }
            const Made& want = first[size_t(t)];
            ASSERT_EQ(made.kept, want.kept) << t;
            if (!made.kept) {
                continue;
            }
            ExpectSameEdgesAndBounds(made.tri, want.tri, t);
        }
    });
    EXPECT_GT(kept, kTriangles / 2);
    EXPECT_GE(sets, 1);
}

// Every value of a set-up that a kept triangle is drawn from, floats by their bits.
void ExpectSameSetUp(const raster::RasterTriangle& a, const raster::RasterTriangle& b, bool diffuseVaries, int t) {
    ExpectSameEdgesAndBounds(a, b, t);
    EXPECT_EQ(a.diffuse, b.diffuse) << t;
    const raster::Plane* pa[] = {&a.depth, &a.q, &a.u, &a.v, &a.colour[0], &a.colour[1], &a.colour[2], &a.colour[3]};
    const raster::Plane* pb[] = {&b.depth, &b.q, &b.u, &b.v, &b.colour[0], &b.colour[1], &b.colour[2], &b.colour[3]};
    for (int p = 0; p < (diffuseVaries ? 8 : 4); ++p) {
        EXPECT_EQ(std::memcmp(pa[p], pb[p], sizeof(raster::Plane)), 0) << t << " plane " << p;
    }
}

// Two triangles set up in one call come out as each set up alone, in every
// instruction set, whichever of them is kept: pairs of large, small and
// sliver triangles, with planes of colour or without.
TEST(SetUpCoverage, TwoTrianglesAtOnceAreSetUpAsEachAlone) {
    const raster::Rect scissor{0, 0, 640, 480};
    constexpr int kPairs = 2000;
    const int sets = ForEachInstructionSet([&](raster::InstructionSet, int) {
        const raster::TriangleSetUpFunction alone = raster::SelectTriangleSetUp();
        const raster::TrianglePairSetUpFunction two = raster::SelectTrianglePairSetUp();
        int outcomes[4] = {};  // by the pair's result
        Sequence seq{57};
        for (int t = 0; t < kPairs; ++t) {
            raster::ScreenVertex v[2][3] = {};
            raster::TriangleToSetUp triangles[2];
            raster::RasterTriangle single[2], paired[2];
            bool kept[2];
            for (int n = 0; n < 2; ++n) {
                const int kind = int(seq.Next() % 4);
                const float size = kind == 0 ? 200.0f : kind == 1 ? 6.0f : kind == 2 ? 1.5f : 0.4f;
                const float cx = seq.Range(-20.0f, 660.0f), cy = seq.Range(-20.0f, 500.0f);
                for (raster::ScreenVertex& p : v[n]) {
                    p.x = int32_t((cx + seq.Range(-size, size)) * raster::kSubPixels);
                    p.y = int32_t((cy + seq.Range(-size, size)) * raster::kSubPixels);
                    p.depth = seq.Range(0.0f, 65535.0f);
                    p.q = seq.Range(0.1f, 2.0f);
                    p.uq = seq.Range(-4.0f, 4.0f);
                    p.vq = seq.Range(-4.0f, 4.0f);
                    for (float& c : p.colourQ) {
                        c = seq.Range(0.0f, 255.0f);
                    }
                }
                const bool varies = (seq.Next() & 1) != 0;
                const uint32_t diffuse = seq.Next();
                const int64_t area = raster::SignedArea(v[n][0], v[n][1], v[n][2]);
                triangles[n] = {&v[n][0], &v[n][1], &v[n][2], area, varies, diffuse, &paired[n]};
                kept[n] = alone(v[n][0], v[n][1], v[n][2], area, varies, diffuse, scissor, single[n]);
            }
            const unsigned result = two(triangles[0], triangles[1], scissor);
            ++outcomes[result & 3u];
            for (int n = 0; n < 2; ++n) {
                ASSERT_EQ((result >> n) & 1u, unsigned(kept[n])) << t << " triangle " << n;
                if (kept[n]) {
                    ExpectSameSetUp(paired[n], single[n], triangles[n].diffuseVaries, t);
                }
            }
        }
        // Each way the two may turn out.
        for (int outcome = 0; outcome < 4; ++outcome) {
            EXPECT_GT(outcomes[outcome], kPairs / 50) << "result " << outcome;
        }
    });
    EXPECT_GE(sets, 1);
}

}  // namespace
}  // namespace rastertest
