// Clipping against the near and far planes, as polygons worked out by hand
// and as pictures of a floor that reaches behind the eye.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clip.h"
#include "coverage_map.h"
#include "draw.h"

namespace reference {
namespace {

ClipVertex At(double x, double y, double z, double w, double u = 0) {
    ClipVertex c{};
    c.x = x;
    c.y = y;
    c.z = z;
    c.w = w;
    c.u = u;
    return c;
}

struct ClipCase {
    const char* name;
    ClipVertex triangle[3];
    std::vector<ClipVertex> polygon;
};

class ClipTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipTest, KeepsThePartBetweenTheNearAndFarPlanes) {
    const ClipCase& c = GetParam();
    const std::vector<ClipVertex> got = ClipNearFar(c.triangle);
    ASSERT_EQ(c.polygon.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(c.polygon[i].x, got[i].x, 1e-12);
        EXPECT_NEAR(c.polygon[i].y, got[i].y, 1e-12);
        EXPECT_NEAR(c.polygon[i].z, got[i].z, 1e-12);
        EXPECT_NEAR(c.polygon[i].w, got[i].w, 1e-12);
        EXPECT_NEAR(c.polygon[i].u, got[i].u, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipTest,
    ::testing::Values(
        ClipCase{"Inside", {At(0, 0, 1, 2), At(1, 0, 1, 2), At(0, 1, 1, 2)},
                 {At(0, 0, 1, 2), At(1, 0, 1, 2), At(0, 1, 1, 2)}},
        ClipCase{"OnTheNearPlaneIsInside", {At(0, 0, 0, 1), At(1, 0, 1, 2), At(0, 1, 1, 2)},
                 {At(0, 0, 0, 1), At(1, 0, 1, 2), At(0, 1, 1, 2)}},
        // w = -1 behind the eye: both edges from it are cut half-way.
        ClipCase{"OneVertexBehindTheEye",
                 {At(0, 0, -2, -1, 1), At(4, 0, 2, 3), At(0, 4, 2, 3)},
                 {At(2, 0, 0, 1, 0.5), At(4, 0, 2, 3), At(0, 4, 2, 3), At(0, 2, 0, 1, 0.5)}},
        // w - z goes 1 to -2: a third of the way along both edges.
        ClipCase{"OneVertexBeyondTheFarPlane",
                 {At(0, 0, 1, 2), At(0, 0, 3, 1, 1), At(1, 0, 1, 2)},
                 {At(0, 0, 1, 2), At(0, 0, 5.0 / 3, 5.0 / 3, 1.0 / 3),
                  At(2.0 / 3, 0, 5.0 / 3, 5.0 / 3, 1.0 / 3), At(1, 0, 1, 2)}},
        // Cut by both planes into five corners.
        ClipCase{"AcrossBothPlanes",
                 {At(0, 0, -1, 1), At(2, 0, 3, 2, 1), At(0, 2, 1, 2)},
                 {At(0.5, 0, 0, 1.25, 0.25), At(4.0 / 3, 0, 5.0 / 3, 5.0 / 3, 2.0 / 3),
                  At(1, 1, 2, 2, 0.5), At(0, 2, 1, 2), At(0, 1, 0, 1.5)}},
        ClipCase{"BehindTheEye", {At(0, 0, -1, -1), At(1, 0, -2, -1), At(0, 1, -1, -2)}, {}},
        ClipCase{"BeyondTheFarPlane", {At(0, 0, 3, 2), At(1, 0, 3, 1), At(0, 1, 4, 2)}, {}}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

// A 90-degree view over an 8 x 8 target, near plane 1, far plane 100.
Transforms Camera() {
    Transforms t;
    t.projection = PerspectiveFovLH(std::acos(-1.0) / 2, 1.0, 1.0, 100.0);
    return t;
}

Canvas DrawWorld(const std::vector<Vertex>& vertices) {
    Canvas canvas(8, 8);
    States states;
    states.cull = Cull::None;
    states.depthTest = true;
    DrawTriangles(canvas.target(), states, Camera(), vertices.data(), vertices.size());
    return canvas;
}

Vertex World(float x, float y, float z) { return Vertex{x, y, z, 0xFFFFFFFFu, 0, 0}; }

// A floor triangle at y = -1 from z = 4 back to z = -4. Cut at z = 1 it is
// the screen triangle (3, 5), (0, 8), (3, 8), whose long side, a left edge,
// runs through the centres (2, 6) and (1, 7).
TEST(ClipPictureTest, AFloorReachingBehindTheEyeIsCutAtTheNearPlane) {
    const Canvas canvas =
        DrawWorld({World(-1, -1, 4), World(-1, -1, -4), World(1, -1, -4)});
    EXPECT_EQ(std::vector<std::string>({"........", "........", "........", "........",
                                        "........", "........", "..#.....", ".##....."}),
              canvas.CoverageMap());
}

TEST(ClipPictureTest, ATriangleBehindTheEyeDrawsNothing) {
    const Canvas canvas =
        DrawWorld({World(-1, -1, -2), World(1, -1, -2), World(0, 1, -3)});
    for (const PixelInfo& info : canvas.info) EXPECT_EQ(0u, info.written);
}

// Depth after the near cut starts at 0 and grows with distance: nothing
// written lies in front of the near plane.
TEST(ClipPictureTest, TheCutFloorStartsAtDepthZero) {
    const Canvas canvas =
        DrawWorld({World(-1, -1, 4), World(-1, -1, -4), World(1, -1, -4)});
    // Centre (2, 7): on the floor where 4 (1 + 1 / z) = 7, z = 4 / 3; the
    // depth is (100 / 99)(1 - 1 / z) = 25 / 99.
    EXPECT_EQ(uint16_t(std::floor(25.0 / 99 * 65535 + 0.5)), canvas.depth[7 * 8 + 2]);
}

}  // namespace
}  // namespace reference
