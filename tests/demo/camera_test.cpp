// OnRender: the camera steps taken from the keys, and the frame it draws.
#include "engine_fixture.h"

#include "camera.h"
#include "demo.h"
#include "scene.h"

#include <cmath>

namespace {

const SHORT kDown = SHORT(0x8000);

class CameraTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_cameraX = g_cameraZ = g_cameraYaw = 0.0f;
        g_engine = StartedEngine();
        BuildScene();
        fake::ClearCalls();
    }
    void TearDown() override {
        g_engine = nullptr;
        EngineTest::TearDown();
    }
    void Hold(std::initializer_list<int> keys) {
        fake::script().keyStates.clear();
        for (int key : keys) fake::script().keyStates[key] = kDown;
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) OnRender();
    }
};

TEST_F(CameraTest, AFrameWithoutKeysPollsSixKeysAndDrawsTheScene) {
    OnRender();
    EXPECT_EQ(fake::Calls(),
              (Calls{"GetKeyState(37)", "GetKeyState(39)", "GetKeyState(38)", "GetKeyState(40)",
                     "GetKeyState(88)", "GetKeyState(90)", "BeginScene()",
                     "Clear(0, null, 1, 0xFF323232, 1, 0)", "Clear(0, null, 2, 0x00000000, 1, 0)",
                     "SetTransform(2)", "SetFVF(0x142)", "SetTexture(0, tex1)",
                     "CreateVertexBuffer(288, 0, 0x142, 0)",
                     "IDirect3DVertexBuffer9::Lock(vb1, 0, 288, 0)",
                     "IDirect3DVertexBuffer9::Unlock(vb1)", "SetStreamSource(0, vb1, 0, 24)",
                     "DrawPrimitive(4, 0, 4)", "IDirect3DVertexBuffer9::Release(vb1)",
                     "EndScene()", "Present(null, null, null, null)"}));
    D3DXMATRIX identity;
    D3DXMatrixTranslation(&identity, 0, 0, 0);
    EXPECT_TRUE(SameMatrix(fake::Transforms().at(D3DTS_VIEW), identity));
    EXPECT_EQ(g_cameraX, 0.0f);
    EXPECT_EQ(g_cameraZ, 0.0f);
    EXPECT_EQ(g_cameraYaw, 0.0f);
}

TEST_F(CameraTest, EveryStepIsStoredAsAFloat) {
    Hold({VK_UP});
    Frames(10);
    EXPECT_EQ(FloatBits(g_cameraZ), 0x3F800001u);
}

TEST_F(CameraTest, HeldKeysStepTheirGlobalOncePerFrame) {
    struct Case {
        std::initializer_list<int> keys;
        int frames;
        float x, z, yaw;
    } cases[] = {
        {{VK_LEFT, VK_RIGHT}, 1, 0, 0, 0},
        {{VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, 'X', 'Z'}, 7, 0, 0, 0},
        {{VK_RIGHT}, 1, 0, 0, 0.1f},
        {{VK_LEFT}, 2, 0, 0, -0.2f},
        {{VK_DOWN}, 3, 0, -0.3f, 0},
        {{'X'}, 1, 0.1f, 0, 0},
        {{'Z', VK_UP}, 2, -0.2f, 0.2f, 0},
    };
    for (const Case& c : cases) {
        g_cameraX = g_cameraZ = g_cameraYaw = 0.0f;
        Hold(c.keys);
        Frames(c.frames);
        EXPECT_FLOAT_EQ(g_cameraX, c.x);
        EXPECT_FLOAT_EQ(g_cameraZ, c.z);
        EXPECT_FLOAT_EQ(g_cameraYaw, c.yaw);
    }
}

TEST_F(CameraTest, OppositeKeysTogetherCancelExactly) {
    g_cameraX = 1.7f;
    g_cameraZ = -3.3f;
    g_cameraYaw = 0.9f;
    Hold({VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, 'X', 'Z'});
    Frames(50);
    EXPECT_EQ(g_cameraX, 1.7f);
    EXPECT_EQ(g_cameraZ, -3.3f);
    EXPECT_EQ(g_cameraYaw, 0.9f);
}

TEST_F(CameraTest, TheYawIsNeverWrapped) {
    Hold({VK_RIGHT});
    Frames(63);
    EXPECT_GT(g_cameraYaw, 2 * 3.14159265f);
    EXPECT_NEAR(g_cameraYaw, 6.3f, 1e-4f);
    const float before = g_cameraYaw;
    Frames(1);
    EXPECT_GT(g_cameraYaw, before);
}

TEST_F(CameraTest, MovementFollowsTheWorldAxesWhateverTheYaw) {
    g_cameraYaw = 1.0f;
    Hold({VK_UP, 'X'});
    Frames(1);
    EXPECT_EQ(g_cameraYaw, 1.0f);
    D3DXMATRIX t, y, expected;
    D3DXMatrixTranslation(&t, -g_cameraX, 0, -g_cameraZ);
    D3DXMatrixRotationY(&y, -1.0f);
    D3DXMatrixMultiply(&expected, &t, &y);
    EXPECT_FLOAT_EQ(g_cameraX, 0.1f);
    EXPECT_FLOAT_EQ(g_cameraZ, 0.1f);
    const D3DMATRIX& view = fake::Transforms().at(D3DTS_VIEW);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(view.m[r][c], expected.m[r][c]);
}

TEST_F(CameraTest, AFailedDrawStillEndsAndPresentsTheFrame) {
    fake::script().vertexBufferFailsAt = 1;
    OnRender();
    EXPECT_EQ(fake::DebugOutput(), Calls{"Can't create vertex buffer!"});
    EXPECT_EQ(fake::PresentCount(), 1);
    EXPECT_EQ(fake::Calls().back(), "Present(null, null, null, null)");
}

}  // namespace
