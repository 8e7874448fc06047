// Clears, the scene bracket and the projection and view transforms.
#include "engine_fixture.h"

#include <cmath>

namespace {

using FrameTest = EngineTest;

D3DXMATRIX Product(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, &a, &b);
    return out;
}

TEST_F(FrameTest, ClearsPassOneFlagAndForceColourOpaque) {
    OXU_Impl* engine = StartedEngine();
    engine->ClearColor(0x323232);
    engine->ClearColor(0x80102030);
    engine->ClearDepth(1.0f);
    engine->ClearDepth(0.25f);
    engine->ClearStencil(7);
    EXPECT_EQ(fake::Calls(), (Calls{"Clear(0, null, 1, 0xFF323232, 1, 0)",
                                    "Clear(0, null, 1, 0xFF102030, 1, 0)",
                                    "Clear(0, null, 2, 0x00000000, 1, 0)",
                                    "Clear(0, null, 2, 0x00000000, 0.25, 0)",
                                    "Clear(0, null, 4, 0x00000000, 0, 7)"}));
}

TEST_F(FrameTest, EndScenePresentsEvenWhenTheDeviceRefusesIt) {
    for (HRESULT endScene : {D3D_OK, D3DERR_INVALIDCALL}) {
        fake::Reset();
        fake::script().endSceneResult = endScene;
        OXU_Impl* engine = StartedEngine();
        engine->BeginScene();
        engine->EndScene();
        EXPECT_EQ(fake::Calls(),
                  (Calls{"BeginScene()", "EndScene()", "Present(null, null, null, null)"}));
        engine->Shutdown();
        engine->Release();
    }
}

TEST_F(FrameTest, SetProjectionUsesFloatDegreesAndTheClientAspect) {
    OXU_Impl* engine = StartedEngine();
    engine->SetProjection(80.0f, 1.0f, 1000.0f);
    const float fovY = 80.0f * 0.017453292f;
    EXPECT_EQ(fovY, 1.3962634f);
    EXPECT_EQ(800.0f / 600.0f, 1.3333334f);
    D3DXMATRIX expected;
    D3DXMatrixPerspectiveFovLH(&expected, 1.3962634f, 1.3333334f, 1.0f, 1000.0f);
    EXPECT_TRUE(SameMatrix(engine->projection, expected));
    EXPECT_EQ(fake::Calls(), Calls{"SetTransform(3)"});
    EXPECT_TRUE(SameMatrix(fake::Transforms().at(D3DTS_PROJECTION), expected));
}

TEST_F(FrameTest, SetCameraMovesThenTurnsYawPitchRoll) {
    struct Case {
        Vec3 position;
        float rx, ry, rz;
    } cases[] = {
        {Vec3(), 0, 0, 0},   {Vec3(0, 0, -10), 0, 0, 0},      {Vec3(), 0, 0.7f, 0},
        {Vec3(), 0.3f, 0, 0}, {Vec3(1, 2, 3), 0.3f, -1.2f, 0.5f},
    };
    OXU_Impl* engine = StartedEngine();
    for (const Case& c : cases) {
        engine->SetCamera(c.position, c.rx, c.ry, c.rz);
        D3DXMATRIX t, x, y, z;
        D3DXMatrixTranslation(&t, -c.position.x, -c.position.y, -c.position.z);
        D3DXMatrixRotationX(&x, -c.rx);
        D3DXMatrixRotationY(&y, -c.ry);
        D3DXMatrixRotationZ(&z, -c.rz);
        const D3DXMATRIX expected = Product(Product(Product(t, y), x), z);
        EXPECT_TRUE(SameMatrix(engine->view, expected));
        EXPECT_TRUE(SameMatrix(fake::Transforms().at(D3DTS_VIEW), expected));
    }
    EXPECT_EQ(fake::Calls(), Calls(5, "SetTransform(2)"));
}

TEST_F(FrameTest, SetCameraKnownViews) {
    OXU_Impl* engine = StartedEngine();
    D3DXMATRIX identity;
    D3DXMatrixTranslation(&identity, 0, 0, 0);
    engine->SetCamera(Vec3(), 0, 0, 0);
    EXPECT_TRUE(SameMatrix(engine->view, identity));

    engine->SetCamera(Vec3(0, 0, -10), 0, 0, 0);
    EXPECT_EQ(engine->view.m[3][0], 0.0f);
    EXPECT_EQ(engine->view.m[3][1], 0.0f);
    EXPECT_EQ(engine->view.m[3][2], 10.0f);
    EXPECT_EQ(engine->view.m[3][3], 1.0f);

    D3DXMATRIX turned;
    D3DXMatrixRotationY(&turned, -0.7f);
    engine->SetCamera(Vec3(), 0, 0.7f, 0);
    EXPECT_TRUE(SameMatrix(engine->view, turned));

    // The order Y, X, Z differs from X, Y, Z once two angles are set.
    engine->SetCamera(Vec3(), 0.4f, 0.9f, 0);
    D3DXMATRIX x, y;
    D3DXMatrixRotationX(&x, -0.4f);
    D3DXMatrixRotationY(&y, -0.9f);
    EXPECT_FALSE(SameMatrix(engine->view, Product(x, y)));
}

TEST_F(FrameTest, LookAtLooksFromTheEyeAtTheTargetWithYUp) {
    OXU_Impl* engine = StartedEngine();
    engine->LookAt(1, 2, -5, 4, 0, 3);
    const D3DXVECTOR3 eye(1, 2, -5), target(4, 0, 3), up(0, 1, 0);
    D3DXMATRIX expected;
    D3DXMatrixLookAtLH(&expected, &eye, &target, &up);
    EXPECT_TRUE(SameMatrix(engine->view, expected));
    EXPECT_EQ(fake::Calls(), Calls{"SetTransform(2)"});
    EXPECT_TRUE(SameMatrix(fake::Transforms().at(D3DTS_VIEW), expected));
}

}  // namespace
