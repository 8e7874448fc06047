#include "device_fixture.h"

#include <d3dx9.h>

#include <cstdlib>

namespace d3d9test {

bool ColorMatch(D3DCOLOR c1, D3DCOLOR c2, int maxDiff, bool ignoreAlpha) {
    for (int shift = 0; shift < (ignoreAlpha ? 24 : 32); shift += 8) {
        const int a = int((c1 >> shift) & 0xFF), b = int((c2 >> shift) & 0xFF);
        if (std::abs(a - b) > maxDiff) return false;
    }
    return true;
}

D3DPRESENT_PARAMETERS WindowedParams(HWND window, bool depth) {
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = depth ? TRUE : FALSE;
    params.AutoDepthStencilFormat = depth ? D3DFMT_D16 : D3DFMT_UNKNOWN;
    return params;
}

void DeviceTest::SetUp() {
    hoststub::Reset();
    window = hoststub::MakeWindow(kWidth, kHeight);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    Recreate(true);
}

void DeviceTest::Recreate(bool depth) {
    if (device) {
        EXPECT_EQ(0u, device->Release());
    }
    device = nullptr;
    D3DPRESENT_PARAMETERS params = WindowedParams(window, depth);
    ASSERT_EQ(D3D_OK, d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device));
    ASSERT_NE(nullptr, device);
}

void EngineDeviceTest::SetUp() {
    hoststub::Reset();
    window = hoststub::MakeWindow(kWidth, kHeight);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    D3DPRESENT_PARAMETERS params = WindowedParams(window, true);
    ASSERT_EQ(D3D_OK, d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device));
    SetEngineFixedStates(device);
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 80.0f * 0.017453292f, 800 / 600.0f, 1.0f, 1000.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

void EngineDeviceTest::TearDown() {
    if (device) {
        EXPECT_EQ(0u, device->Release());
    }
    if (d3d) {
        EXPECT_EQ(0u, d3d->Release());
    }
    hoststub::DestroyWindow(window);
}

void DeviceTest::TearDown() {
    // Every object is freed with its last reference.
    if (device) {
        EXPECT_EQ(0u, device->Release());
    }
    if (d3d) {
        EXPECT_EQ(0u, d3d->Release());
    }
    hoststub::DestroyWindow(window);
}

std::vector<D3DCOLOR> ReadBackBuffer(IDirect3DDevice9* device, int width, int height) {
    std::vector<D3DCOLOR> pixels;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    EXPECT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(UINT(width), UINT(height), D3DFMT_X8R8G8B8,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr));
    if (backBuffer && copy) {
        EXPECT_EQ(D3D_OK, device->GetRenderTargetData(backBuffer, copy));
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
        pixels.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels.data() + size_t(y) * size_t(width),
                        static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                        size_t(width) * 4);
        copy->UnlockRect();
    }
    if (copy) {
        EXPECT_EQ(0u, copy->Release());
    }
    if (backBuffer) backBuffer->Release();
    return pixels;
}

std::vector<D3DCOLOR> DeviceTest::ReadBack() { return ReadBackBuffer(device, kWidth, kHeight); }

std::vector<Vertex> DeviceTest::Quad(float left, float top, float right, float bottom, float z,
                                     D3DCOLOR colour) {
    // Clockwise on screen, so the default culling keeps it.
    const Vertex tl{left, top, z, colour, 0.0f, 0.0f}, tr{right, top, z, colour, 1.0f, 0.0f};
    const Vertex bl{left, bottom, z, colour, 0.0f, 1.0f}, br{right, bottom, z, colour, 1.0f, 1.0f};
    return {tl, tr, br, tl, br, bl};
}

HRESULT DeviceTest::DrawQuad(float left, float top, float right, float bottom, float z,
                             D3DCOLOR colour) {
    return Draw(D3DPT_TRIANGLELIST, Quad(left, top, right, bottom, z, colour), 2, kVertexFvf);
}

}  // namespace d3d9test
