// The texture pattern and BuildScene through the fake platform.
#include "engine_fixture.h"

#include "demo.h"
#include "scene.h"

#include <algorithm>

namespace {

const int kTexels = kTextureSize * kTextureSize;

struct Pattern {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kTexels);
    std::vector<int32_t> greys = std::vector<int32_t>(kTexels);
    Pattern() { ComputeTexturePattern(pixels.data(), greys.data()); }
};

TEST(TexturePattern, ChosenPixelsTruncateAndWrap) {
    const Pattern p;
    struct Case {
        int row, column;
        int32_t grey;
        uint32_t pixel;
    } cases[] = {
        {0, 0, 263, 0xFF070707},   {0, 255, 236, 0xFFECECEC},  {100, 37, 48, 0xFF303030},
        {255, 0, 139, 0xFF8B8B8B},  // -11.93 truncates to -11
        {255, 255, 114, 0xFF727272}, {19, 0, -6, 0xFFFAFAFA},
    };
    for (const Case& c : cases) {
        const int i = c.row * kTextureSize + c.column;
        EXPECT_EQ(p.greys[i], c.grey) << c.row << ", " << c.column;
        EXPECT_EQ(p.pixels[i], c.pixel) << c.row << ", " << c.column;
    }
}

TEST(TexturePattern, WholeTextureFigures) {
    const Pattern p;
    EXPECT_EQ(std::count_if(p.greys.begin(), p.greys.end(), [](int32_t g) { return g > 255; }),
              6587);
    EXPECT_EQ(std::count_if(p.greys.begin(), p.greys.end(), [](int32_t g) { return g < 0; }),
              6403);
    EXPECT_EQ(*std::min_element(p.greys.begin(), p.greys.end()), -33);
    EXPECT_EQ(*std::max_element(p.greys.begin(), p.greys.end()), 289);
    uint64_t sum = 0;
    for (int i = 0; i < kTexels; ++i) {
        const uint32_t pixel = p.pixels[i];
        const uint32_t b = pixel & 0xFF;
        ASSERT_EQ(pixel, 0xFF000000u | b << 16 | b << 8 | b) << "texel " << i;
        ASSERT_EQ(b, static_cast<uint32_t>(p.greys[i]) & 0xFF) << "texel " << i;
        sum += b;
    }
    EXPECT_EQ(sum, 8189380u);
}

class SceneTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_sceneMesh = Mesh{};
        g_sceneList = MeshList{};
        g_engine = StartedEngine();
    }
    void TearDown() override {
        g_engine = nullptr;
        EngineTest::TearDown();
    }
};

TEST_F(SceneTest, UploadsThePatternThenBuildsTheMeshAndSetsTheProjection) {
    BuildScene();
    EXPECT_EQ(fake::Except({"IDirect3DTexture9::GetLevelDesc"}),
              (Calls{"CreateTexture(256, 256, 0, 0x400, 21, 1)",
                     "IDirect3DTexture9::LockRect(tex1, 0, {0, 0, 256, 256}, 0x0)",
                     "IDirect3DTexture9::UnlockRect(tex1, 0)", "SetTransform(3)"}));
    const Pattern p;
    EXPECT_EQ(fake::TexelsOf(g_sceneMesh.texture), p.pixels);

    EXPECT_EQ(g_sceneList.meshes, &g_sceneMesh);
    EXPECT_EQ(g_sceneList.meshCount, 1);
    EXPECT_EQ(g_sceneMesh.vertices, g_sceneVertices);
    EXPECT_EQ(g_sceneMesh.vertexCount, 12);

    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 80.0f * 0.017453292f, 800.0f / 600.0f, 1.0f,
                               1000.0f);
    EXPECT_TRUE(SameMatrix(fake::Transforms().at(D3DTS_PROJECTION), projection));
}

TEST_F(SceneTest, TwoClockwiseSquaresAtDepthsSixAndSixteen) {
    BuildScene();
    const float corners[6][2] = {{0, 0}, {10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}};
    for (int i = 0; i < 12; ++i) {
        const Vertex& v = g_sceneVertices[i];
        const float x = corners[i % 6][0], y = corners[i % 6][1];
        EXPECT_EQ(v.position.x, x) << i;
        EXPECT_EQ(v.position.y, y) << i;
        EXPECT_EQ(v.position.z, i < 6 ? 6.0f : 16.0f) << i;
        EXPECT_EQ(v.colour, 0xFFFFFFFFu) << i;
        EXPECT_EQ(v.u, x / 10) << i;
        EXPECT_EQ(v.v, y / 10) << i;
    }
}

TEST_F(SceneTest, WithoutATextureTheSceneIsBuiltUntextured) {
    fake::script().textureCreateFails = true;
    BuildScene();
    EXPECT_EQ(g_sceneMesh.texture, nullptr);
    EXPECT_EQ(g_sceneMesh.vertexCount, 12);
    EXPECT_EQ(fake::Only({"IDirect3DTexture9::LockRect", "IDirect3DTexture9::UnlockRect"}),
              Calls{});
    EXPECT_EQ(fake::Calls().back(), "SetTransform(3)");
    EXPECT_EQ(fake::DebugOutput(), Calls{"Can't create texture!"});
}

TEST_F(SceneTest, AFailedLockCopiesNothingAndUnlocksNothing) {
    fake::script().textureLockFails = true;
    BuildScene();
    ASSERT_NE(g_sceneMesh.texture, nullptr);
    EXPECT_EQ(fake::Only({"IDirect3DTexture9::UnlockRect"}), Calls{});
    EXPECT_EQ(fake::TexelsOf(g_sceneMesh.texture), std::vector<uint32_t>(kTexels, 0));
    EXPECT_EQ(fake::DebugOutput(), Calls{"Can't lock texture"});
    EXPECT_EQ(g_sceneList.meshCount, 1);
}

}  // namespace
