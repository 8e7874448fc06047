// The engine's frame on an 800 by 600 window: its fixed states, projection
// and two squares, read back before Present.
#include <d3dx9.h>

#include "device_fixture.h"

namespace d3d9test {
namespace {

TEST(DemoFrameTest, TheNearSquareFillsTheUpperRightQuarter) {
    const HWND window = hoststub::MakeWindow(800, 600);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    D3DPRESENT_PARAMETERS params = WindowedParams(window, true);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(D3D_OK, d3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device));
    SetEngineFixedState(device);

    // Near square white, far square (behind it, and larger on screen only
    // where the near one is) black: any far pixel in front would show.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(2, 2, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                                            D3DPOOL_MANAGED, &texture, nullptr));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    for (int i = 0; i < 4; ++i) static_cast<D3DCOLOR*>(locked.pBits)[i] = 0xFFFFFFFF;
    ASSERT_EQ(D3D_OK, texture->UnlockRect(0));

    D3DXMATRIX projection, view;
    D3DXMatrixPerspectiveFovLH(&projection, 80.0f * 0.017453292f, 800 / 600.0f, 1.0f, 1000.0f);
    view = D3DXMATRIX();
    view._11 = view._22 = view._33 = view._44 = 1.0f;
    device->SetTransform(D3DTS_PROJECTION, &projection);

    std::vector<Vertex> vertices;
    for (int k = 0; k <= 10; k += 10) {
        const float z = float(k) + 6.0f;
        const D3DCOLOR colour = k == 0 ? 0xFFFFFFFF : 0xFF000000;
        const float corners[6][2] = {{0, 0}, {10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}};
        for (const auto& p : corners)
            vertices.push_back(Vertex{p[0], p[1], z, colour, p[0] / 10.0f, p[1] / 10.0f});
    }
    ASSERT_EQ(D3D_OK, device->BeginScene());
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF323232, 1.0f, 0));
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetFVF(kVertexFvf);
    device->SetTexture(0, texture);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(288, 0, kVertexFvf, D3DPOOL_DEFAULT, &buffer,
                                                 nullptr));
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, buffer->Lock(0, 288, &data, 0));
    std::memcpy(data, vertices.data(), 288);
    buffer->Unlock();
    device->SetStreamSource(0, buffer, 0, 24);
    ASSERT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4));
    EXPECT_EQ(0u, buffer->Release());
    ASSERT_EQ(D3D_OK, device->EndScene());

    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    ASSERT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(800, 600, D3DFMT_X8R8G8B8,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr));
    ASSERT_EQ(D3D_OK, device->GetRenderTargetData(backBuffer, copy));
    ASSERT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    int wrong = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const D3DCOLOR got =
                static_cast<const D3DCOLOR*>(locked.pBits)[size_t(y) * 800 + size_t(x)];
            const bool quarter = x >= 400 && y < 300;
            if (!ColorMatch(quarter ? 0xFFFFFF : 0x323232, got, quarter ? 1 : 0)) ++wrong;
        }
    EXPECT_EQ(0, wrong);
    copy->UnlockRect();
    EXPECT_EQ(0u, copy->Release());
    backBuffer->Release();
    EXPECT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, texture->Release());
    EXPECT_EQ(0u, device->Release());
    EXPECT_EQ(0u, d3d->Release());
    hoststub::DestroyWindow(window);
}

}  // namespace
}  // namespace d3d9test
