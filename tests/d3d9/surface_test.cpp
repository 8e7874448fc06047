// Readback surfaces: the back buffer, offscreen plain surfaces and the copy between them.
#include "device_fixture.h"

namespace d3d9test {
namespace {

using SurfaceTest = DeviceTest;

TEST_F(SurfaceTest, TheBackBufferIsOneSurfaceAndNotLockable) {
    IDirect3DSurface9* first = nullptr;
    IDirect3DSurface9* second = nullptr;
    ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &first));
    ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &second));
    EXPECT_EQ(first, second);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3DERR_INVALIDCALL, first->LockRect(&locked, nullptr, 0));
    EXPECT_EQ(1u, second->Release());
    EXPECT_EQ(0u, first->Release());
    IDirect3DSurface9* none = first;
    EXPECT_EQ(D3DERR_INVALIDCALL, device->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(D3DERR_INVALIDCALL, device->GetBackBuffer(1, 0, D3DBACKBUFFER_TYPE_MONO, &none));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_LEFT, &none));
}

// A lock of a lockable back buffer shows every clear and draw made before
// it, though no frame was presented or read back.
TEST_F(SurfaceTest, ALockedBackBufferHoldsTheDrawsBeforeTheLock) {
    EXPECT_EQ(0u, device->Release());
    device = nullptr;
    D3DPRESENT_PARAMETERS params = WindowedParams(window, false);
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    ASSERT_EQ(D3D_OK, d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device));
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0));
    ASSERT_EQ(D3D_OK, device->BeginScene());
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 0, -1, 0.5f, 0xFF00FF00));  // the left half
    ASSERT_EQ(D3D_OK, device->EndScene());
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    const auto* row = static_cast<const D3DCOLOR*>(locked.pBits) + size_t(20) * (locked.Pitch / 4);
    EXPECT_EQ(0x00FF00u, row[10] & 0xFFFFFF);
    EXPECT_EQ(0x336699u, row[50] & 0xFFFFFF);
    EXPECT_EQ(D3D_OK, backBuffer->UnlockRect());
    EXPECT_EQ(0u, backBuffer->Release());
}

TEST_F(SurfaceTest, ReadbackNeedsAMatchingSystemMemorySurface) {
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0));
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    struct Case {
        UINT width, height;
        D3DFORMAT format;
        D3DPOOL pool;
    };
    const Case mismatched[] = {{kWidth, kHeight - 1, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM},
                               {kWidth + 1, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM},
                               {kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM},
                               {kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SCRATCH}};
    for (const Case& c : mismatched) {
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(c.width, c.height, c.format, c.pool,
                                                              &copy, nullptr));
        EXPECT_EQ(D3DERR_INVALIDCALL, device->GetRenderTargetData(backBuffer, copy));
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
        EXPECT_EQ(0u, *static_cast<D3DCOLOR*>(locked.pBits));  // nothing copied
        copy->UnlockRect();
        EXPECT_EQ(0u, copy->Release());
    }
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->GetRenderTargetData(copy, backBuffer));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->GetRenderTargetData(backBuffer, nullptr));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->GetRenderTargetData(backBuffer, copy));  // locked
    EXPECT_EQ(D3DERR_INVALIDCALL, copy->LockRect(&locked, nullptr, 0));
    ASSERT_EQ(D3D_OK, copy->UnlockRect());
    EXPECT_EQ(D3DERR_INVALIDCALL, copy->UnlockRect());
    ASSERT_EQ(D3D_OK, device->GetRenderTargetData(backBuffer, copy));
    const RECT last = {kWidth - 1, kHeight - 1, kWidth, kHeight};
    ASSERT_EQ(D3D_OK, copy->LockRect(&locked, &last, D3DLOCK_READONLY));
    EXPECT_EQ(kWidth * 4, locked.Pitch);
    EXPECT_EQ(0x336699u, *static_cast<D3DCOLOR*>(locked.pBits) & 0xFFFFFF);
    copy->UnlockRect();
    const RECT outside = {0, 0, kWidth + 1, 1};
    EXPECT_EQ(D3DERR_INVALIDCALL, copy->LockRect(&locked, &outside, 0));
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, copy->GetDesc(&desc));
    EXPECT_EQ(D3DPOOL_SYSTEMMEM, desc.Pool);
    EXPECT_EQ(UINT(kWidth), desc.Width);
    EXPECT_EQ(0u, copy->Release());
    backBuffer->Release();
}

TEST_F(SurfaceTest, BadOffscreenSurfacesAreRefused) {
    struct Case {
        UINT width, height;
        D3DFORMAT format;
        D3DPOOL pool;
    };
    const Case cases[] = {{0, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM},
                          {8, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM},
                          {100000, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM},
                          {4097, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM},  // past the largest side
                          {8, 4097, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM},
                          {8, 8, D3DFMT_D16, D3DPOOL_SYSTEMMEM},
                          {8, 8, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED}};
    for (const Case& c : cases) {
        IDirect3DSurface9* surface = reinterpret_cast<IDirect3DSurface9*>(this);
        EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateOffscreenPlainSurface(
                                          c.width, c.height, c.format, c.pool, &surface, nullptr));
        EXPECT_EQ(nullptr, surface);
    }
}

}  // namespace
}  // namespace d3d9test
