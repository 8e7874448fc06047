// What float arithmetic may make of the vertex pipeline: the error bounds
// held against float evaluations, a far-plane cut computed in float within
// its slid ends, and the flags raised by a vertex's other snap positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "clip.h"
#include "coverage_map.h"
#include "float_bound.h"
#include "stages.h"

namespace reference {
namespace {

float RandomFloat(std::mt19937& engine, double lo, double hi) {
    return float(std::uniform_real_distribution<double>(lo, hi)(engine));
}

// Each expression evaluated in float lands within the bound of its double
// value, and the bound stays within a few units of rounding of the
// magnitudes involved (so that it says something).
TEST(FloatBoundTest, CoversFloatEvaluationAndStaysTight) {
    std::mt19937 engine(7);
    for (int i = 0; i < 20000; ++i) {
        float a[4], b[4];
        for (int k = 0; k < 4; ++k) {
            a[k] = RandomFloat(engine, -50, 50);
            b[k] = RandomFloat(engine, -50, 50);
        }
        if (i % 4 == 0) b[3] = 1.0f;  // the vertex's w of 1
        Bounded ea[4], eb[4];
        double magnitude = 0;
        for (int k = 0; k < 4; ++k) {
            ea[k] = Exact(a[k]);
            eb[k] = Exact(b[k]);
            magnitude += std::fabs(double(a[k]) * b[k]);
        }
        const Bounded dot = Dot4(ea, eb);
        const float forward = ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) + a[3] * b[3];
        const float backward = a[0] * b[0] + (a[1] * b[1] + (a[2] * b[2] + a[3] * b[3]));
        EXPECT_LE(std::fabs(double(forward) - dot.value), dot.error);
        EXPECT_LE(std::fabs(double(backward) - dot.value), dot.error);
        EXPECT_LE(dot.error, 8 * kFloatUnit * magnitude);

        // The viewport transform of a projected coordinate, from a clip x
        // and w that already carry errors.
        const float w = RandomFloat(engine, 0.1, 100), x = RandomFloat(engine, -2, 2) * w;
        const float xError = 4 * kFloatUnit * std::fabs(x), wError = 4 * kFloatUnit * w;
        const float xf = x + xError * RandomFloat(engine, -1, 1);
        const float wf = w + wError * RandomFloat(engine, -1, 1);
        const Bounded q = Exact(1.0) / Bounded{w, wError};
        const Bounded screen = Exact(8) + (Exact(1.0) + Bounded{x, xError} * q) * Exact(80);
        const float qf = 1.0f / wf;
        const float screenF = 8.0f + (1.0f + xf * qf) * 80.0f;
        EXPECT_LE(std::fabs(double(screenF) - screen.value), screen.error);
        EXPECT_LE(screen.error, 64 * kFloatUnit * (8 + 80 * (1 + std::fabs(x / w))));
    }
}

TEST(FloatBoundTest, DivisionByWhatMayBeZeroIsUnbounded) {
    EXPECT_TRUE(std::isinf((Exact(1.0) / Bounded{1e-9, 1e-8}).error));
    EXPECT_EQ(0.0, Dot4(std::vector<Bounded>(4, Exact(1.0)).data(),
                        std::vector<Bounded>{Exact(2), Exact(0), Exact(0), Exact(0)}.data())
                       .error);
}

// A far-plane cut where z and w agree to a few bits: z comes from a float
// transform (zv * a + b, within its bound of the exact value), and float
// arithmetic from either end of the edge puts the cut between its slid ends.
TEST(FarPlaneCutTest, FloatCutLiesBetweenTheSlidEnds) {
    std::mt19937 engine(11);
    const double zn = 0.1, zf = 900;
    const float a = float(zf / (zf - zn)), b = float(-zn * zf / (zf - zn));
    int slidFar = 0;
    for (int i = 0; i < 2000; ++i) {
        ClipVertex triangle[3];
        float floatZ[3];
        for (int k = 0; k < 3; ++k) {
            const float zv = k == 0 ? RandomFloat(engine, 1, zf) : RandomFloat(engine, zf, 2 * zf);
            const Bounded z = Exact(zv) * Exact(a) + Exact(b);
            ClipVertex& c = triangle[k];
            c = ClipVertex{};
            c.w = zv;
            c.z = z.value;
            c.error[2] = z.error;
            c.x = RandomFloat(engine, -3, 3) * zv;
            c.y = RandomFloat(engine, -3, 3) * zv;
            floatZ[k] = zv * a + b;
        }
        const std::vector<ClipVertex> polygon = ClipNearFar(triangle);
        ASSERT_EQ(3u, polygon.size());
        const ClipVertex& cut = polygon[1];  // on the edge from vertex 0 to vertex 1
        ASSERT_EQ(2u, cut.slid.size());
        const auto floatCut = [&](int from, int to) {
            const float df = float(triangle[from].w) - floatZ[from];
            const float dt = float(triangle[to].w) - floatZ[to];
            const float t = df / (df - dt);
            const float x0 = float(triangle[from].x), x1 = float(triangle[to].x);
            return x0 + t * (x1 - x0);
        };
        const double error = std::max(cut.slid[0].error[0], cut.slid[1].error[0]);
        const double low = std::min(cut.slid[0].x, cut.slid[1].x) - error;
        const double high = std::max(cut.slid[0].x, cut.slid[1].x) + error;
        for (const float x : {floatCut(0, 1), floatCut(1, 0)}) {
            EXPECT_LE(low, x);
            EXPECT_GE(high, x);
        }
        // In pixels on a screen 160 wide.
        slidFar += std::fabs(cut.slid[1].x - cut.slid[0].x) / cut.w * 80 > 1.0 / 256;
    }
    // The parameter's error is what matters there: many cuts slide by more
    // than a 1/256 pixel step.
    EXPECT_GT(slidFar, 100);
}

// A right triangle (0, 0), B, (0, 10) of pixels with B near (20, 10) at
// 5121 / 256: the centre (10, 5) lies half a unit inside the edge to B, and
// on it if B snaps to 5120.
struct SnapCase {
    const char* name;
    bool otherPosition;   // B may snap to 5120
    double otherRed;      // the red of B's other option (its own is 200)
    int x, y;
    uint32_t expected;    // kSnapCoverage, kSnapValue or neither
};

void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }

class SnapOptionsTest : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SnapOptionsTest, FlagWhatAnotherOptionChanges) {
    const SnapCase& c = GetParam();
    const auto point = [](double x, double y, double red) {
        ScreenPoint p{};
        p.x = x;
        p.y = y;
        p.z = 0.5;
        p.q = 1;
        p.colourQ[2] = red;
        p.colourQ[3] = 255;
        return p;
    };
    const ScreenPoint a = point(0, 0, 0), b = point(5121 / 256.0, 10, 200), c0 = point(0, 10, 0);
    const ScreenPoint other = point(5121 / 256.0, 10, c.otherRed);
    const SnappedPoint snapped[3] = {{0, 0}, {5121, 2560}, {0, 2560}};
    const VertexOptions optionsA = {{&a, snapped[0]}}, optionsC = {{&c0, snapped[2]}};
    VertexOptions optionsB = {{&b, snapped[1]}, {&other, snapped[1]}};
    if (c.otherPosition) optionsB.push_back({&b, {5120, 2560}});
    const ScreenPoint* points[3] = {&a, &b, &c0};
    const VertexOptions* options[3] = {&optionsA, &optionsB, &optionsC};
    ASSERT_GT(TwiceArea(snapped[0], snapped[1], snapped[2]), 0);

    Canvas canvas(24, 12);
    States states;
    states.colourOp = StageOp::SelectArg1;
    states.colourArg1 = StageArg::Diffuse;
    states.alphaArg1 = StageArg::Diffuse;
    RasteriseTriangle(canvas.target(), states, points, snapped, options, PieceMode::Drawn);
    const PixelInfo& info = canvas.Info(c.x, c.y);
    EXPECT_EQ(1u, info.written);
    EXPECT_EQ(c.expected, info.flags & (kSnapCoverage | kSnapValue));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapOptionsTest,
    ::testing::Values(
        // Red 99.98 at (10, 5), 100 with B at 5120: the same level.
        SnapCase{"CentreThatAnotherSnapPutsOnTheEdge", true, 200, 10, 5, kSnapCoverage},
        SnapCase{"CentreFarFromTheEdgesKeepsItsCoverage", true, 200, 4, 4, 0},
        // Red 0.8 * 200 = 160 there, and 0.8 * 199 = 159.2 with the other.
        SnapCase{"ALevelAwayIsWithinTheTolerance", false, 199, 16, 9, 0},
        SnapCase{"ManyLevelsAwayIsFlagged", false, 0, 16, 9, kSnapValue}),
    [](const ::testing::TestParamInfo<SnapCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reference
