// Coverage by the top-left rule with pixel centres at integer coordinates.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "instruction_sets.h"

namespace rastertest {
namespace {

// Checks which pixel centres a triangle covers, first against hand-written maps and then by
// counting hits over whole meshes. The map cases turn Point lists into vertices through AtScreen,
// draw them untextured and compare the canvas's text map. The mesh tests start from a canvas of
// zeros and add 1 for each triangle that hits a pixel, so a gap reads 0 and an overlap 2 or more.
// The wide mesh is drawn under each instruction set the machine accepts, and the set in force
// before is put back at the end.
struct Point {
    float x, y;
};

struct CoverageCase {
    const char* name;
    std::vector<Point> vertices;  // a triangle list in screen pixels
    // Eight rows of eight characters, top row first, each ended by a newline: '#' is a covered
    // pixel and '.' an untouched one.
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing parameter;
// without it the struct would be dumped as bytes.
void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

class FillRule : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(FillRule, CoversExactlyTheMap) {
    const CoverageCase& c = GetParam();
    Canvas canvas(8, 8);
    std::vector<raster::ClipVertex> vertices;
    for (const Point& p : c.vertices) {
        vertices.push_back(AtScreen(canvas, p.x, p.y));
    }
    Draw(canvas, Untextured(), vertices);
    EXPECT_EQ(canvas.CoverageMap(), c.expected) << c.name;
}

// A power of two, so sums such as 2 + kNudge are exact in float and the edge lies exactly where
// the case puts it.
constexpr float kNudge = 1.0f / 16.0f;  // one sub-pixel step

// The square's 25 pixels are split by its diagonal into 15 and 10: the upper triangle has the
// diagonal as a left edge and takes the centres on it, the lower one has it on its right and
// leaves them. A nudge of 1/16 moves an edge off the centres it ran through: a left edge at 1/16
// no longer takes column 0, while a right edge at 2 + 1/16 now takes column 2.
INSTANTIATE_TEST_SUITE_P(
    Maps, FillRule,
    ::testing::Values(
        CoverageCase{"square 0..5 covers 25 pixels",
                     {{0, 0}, {5, 0}, {5, 5}, {0, 0}, {5, 5}, {0, 5}},
                     "#####...\n#####...\n#####...\n#####...\n#####...\n"
                     "........\n........\n........\n"},
        CoverageCase{"upper triangle owns the shared diagonal as its left edge",
                     {{0, 0}, {5, 0}, {5, 5}},
                     "#####...\n.####...\n..###...\n...##...\n....#...\n"
                     "........\n........\n........\n"},
        CoverageCase{"lower triangle leaves the diagonal",
                     {{0, 5}, {0, 0}, {5, 5}},
                     "........\n#.......\n##......\n###.....\n####....\n"
                     "........\n........\n........\n"},
        CoverageCase{"right-angle triangle with its corner on a centre",
                     {{1, 1}, {6, 1}, {1, 6}},
                     "........\n.#####..\n.####...\n.###....\n.##.....\n"
                     ".#......\n........\n........\n"},
        CoverageCase{"half-pixel square takes the centres inside it",
                     {{0.5f, 0.5f}, {4.5f, 0.5f}, {4.5f, 4.5f}, {0.5f, 0.5f}, {4.5f, 4.5f},
                      {0.5f, 4.5f}},
                     "........\n.####...\n.####...\n.####...\n.####...\n"
                     "........\n........\n........\n"},
        CoverageCase{"left edge nudged right loses column 0",
                     {{kNudge, 0}, {2, 0}, {2, 2}, {kNudge, 0}, {2, 2}, {kNudge, 2}},
                     ".#......\n.#......\n........\n........\n........\n"
                     "........\n........\n........\n"},
        CoverageCase{"right edge nudged right gains column 2",
                     {{0, 0}, {2 + kNudge, 0}, {2 + kNudge, 2}, {0, 0}, {2 + kNudge, 2},
                      {0, 2}},
                     "###.....\n###.....\n........\n........\n........\n"
                     "........\n........\n........\n"},
        CoverageCase{"top edge nudged up keeps row 0, bottom nudged down gains row 2",
                     {{0, -kNudge}, {1, -kNudge}, {1, 2 + kNudge}, {0, -kNudge}, {1, 2 + kNudge},
                      {0, 2 + kNudge}},
                     "#.......\n#.......\n#.......\n........\n........\n"
                     "........\n........\n........\n"},
        CoverageCase{"a sliver between centres covers nothing",
                     {{0.25f, 0}, {0.75f, 0}, {0.75f, 8}, {0.25f, 0}, {0.75f, 8}, {0.25f, 8}},
                     "........\n........\n........\n........\n........\n"
                     "........\n........\n........\n"},
        CoverageCase{"a square over the whole target is cut at its edges",
                     {{-3, -3}, {11, -3}, {11, 11}, {-3, -3}, {11, 11}, {-3, 11}},
                     "########\n########\n########\n########\n########\n"
                     "########\n########\n########\n"}));

// A mesh of triangles whose inner vertices sit at odd sub-pixel positions:
// drawn additively, every pixel of the target must be hit exactly once.
TEST(SharedEdges, EveryPixelOnceUnderAdditiveBlending) {
    constexpr int kSize = 16, kCells = 5;
    for (bool reversed : {false, true}) {
        Canvas canvas(kSize, kSize, 0u);
        Point grid[kCells + 1][kCells + 1];
        // Seeded inside the loop, so both windings get the same mesh.
        uint32_t seed = 12345;
        for (int j = 0; j <= kCells; ++j) {
            for (int i = 0; i <= kCells; ++i) {
                seed = seed * 1664525u + 1013904223u;
                // Only inner vertices move, by -1 to 127/128 of a pixel on each axis. The outer
                // ones stay at -0.5 and 15.5, half a pixel beyond the first and last centres, so
                // the mesh always covers the whole target.
                const bool inner = i > 0 && j > 0 && i < kCells && j < kCells;
                const float jx = inner ? float(int(seed >> 24) - 128) / 128.0f : 0.0f;
                const float jy = inner ? float(int((seed >> 16) & 0xFF) - 128) / 128.0f : 0.0f;
                grid[j][i] = {-0.5f + kSize * float(i) / kCells + jx,
                              -0.5f + kSize * float(j) / kCells + jy};
            }
        }
        std::vector<raster::ClipVertex> vertices;
        auto add = [&](Point a, Point b, Point c) {
            // Swapping the last two corners turns each triangle the other way round. Coverage must
            // not change, which also needs a state that culls neither winding.
            for (Point p : reversed ? std::vector<Point>{a, c, b} : std::vector<Point>{a, b, c}) {
                // With One and One as blend factors each hit adds 1 to the lowest channel, so the
                // pixel's value is its number of hits.
                vertices.push_back(AtScreen(canvas, p.x, p.y, 0.5f, 1.0f, 0x00000001u));
            }
        };
        for (int j = 0; j < kCells; ++j) {
            for (int i = 0; i < kCells; ++i) {
                const Point a = grid[j][i], b = grid[j][i + 1], c = grid[j + 1][i + 1],
                            d = grid[j + 1][i];
                // Alternating the diagonal gives shared edges of both slants. The triangles of a
                // cell share a and c in one case, b and d in the other, and all four lists run the
                // same way round.
                if ((i + j) % 2) {
                    add(a, b, c);
                    add(a, c, d);
                } else {
                    add(a, b, d);
                    add(b, c, d);
                }
            }
        }
        raster::PipelineState state = Untextured();
        state.blend = true;
        state.srcBlend = raster::BlendFactor::One;
        state.dstBlend = raster::BlendFactor::One;
        Draw(canvas, state, vertices);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                ASSERT_EQ(canvas.At(x, y), 1u) << "pixel " << x << "," << y << " reversed "
                                               << reversed;
            }
        }
    }
}

// Strips of triangles from a few pixels to more than 64 blocks wide, on a
// target wide enough for the longest: a block row is sorted at once, or by
// ranges, or 64 blocks at a time, by width and instruction set. Drawn
// additively, every pixel must be hit exactly once under each set, and the
// sets must agree.
TEST(SharedEdges, EveryPixelOnceInBlockRowsOfEveryWidth) {
    constexpr int kWidth = 1100, kHeight = 60;
    // Strip boundaries: cells of 5 to 600 pixels, off the block grid.
    const float columns[] = {-0.5f, 4.7f, 37.2f, 165.9f, 301.3f, 1099.5f};
    const float rows[] = {-0.5f, 13.3f, 29.8f, 59.5f};
    std::vector<uint32_t> first;
    ForEachInstructionSet([&](raster::InstructionSet set, int) {
        Canvas canvas(kWidth, kHeight, 0u);
        std::vector<raster::ClipVertex> vertices;
        auto at = [&](float x, float y) { return AtScreen(canvas, x, y, 0.5f, 1.0f, 0x00000001u); };
        for (size_t j = 0; j + 1 < sizeof(rows) / sizeof(rows[0]); ++j) {
            for (size_t i = 0; i + 1 < sizeof(columns) / sizeof(columns[0]); ++i) {
                const raster::ClipVertex a = at(columns[i], rows[j]), b = at(columns[i + 1], rows[j]),
                                         c = at(columns[i + 1], rows[j + 1]), d = at(columns[i], rows[j + 1]);
                // Cut along either diagonal, in turn.
                if ((i + j) % 2) {
                    vertices.insert(vertices.end(), {a, b, c, a, c, d});
                } else {
                    vertices.insert(vertices.end(), {a, b, d, b, c, d});
                }
            }
        }
        raster::PipelineState state = Untextured();
        state.blend = true;
        state.srcBlend = raster::BlendFactor::One;
        state.dstBlend = raster::BlendFactor::One;
        Draw(canvas, state, vertices);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                wrong += canvas.At(x, y) != 1u;
            }
        }
        EXPECT_EQ(wrong, 0) << "instruction set " << int(set);
        if (first.empty()) {
            first = canvas.colour;
        } else {
            EXPECT_TRUE(first == canvas.colour) << "instruction set " << int(set);
        }
    });
}

// Pixel centres are at integers: a one-pixel square around (3, 2) hits only it.
TEST(PixelCentres, SquareAroundIntegerPointHitsOnePixel) {
    Canvas canvas(8, 8);
    // The shared diagonal from (2.5, 1.5) to (3.5, 2.5) passes exactly through (3, 2), so the
    // pixel is lit only if one of the two triangles claims a centre on its edge.
    Draw(canvas, Untextured(),
         {AtScreen(canvas, 2.5f, 1.5f), AtScreen(canvas, 3.5f, 1.5f), AtScreen(canvas, 3.5f, 2.5f),
          AtScreen(canvas, 2.5f, 1.5f), AtScreen(canvas, 3.5f, 2.5f), AtScreen(canvas, 2.5f, 2.5f)});
    EXPECT_EQ(canvas.CountNot(kBackground), 1);
    EXPECT_EQ(canvas.At(3, 2), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace rastertest
