// Vertex buffers: creation limits and locks checked against the buffer.
#include "device_fixture.h"

namespace d3d9test {
namespace {

using VertexBufferTest = DeviceTest;

TEST_F(VertexBufferTest, BadSizesAreRefusedWithoutABuffer) {
    struct Case {
        UINT length;
        DWORD usage, fvf;
        D3DPOOL pool;
        HRESULT expected;
    };
    const Case cases[] = {
        {0, 0, kVertexFvf, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {0, 0, 0, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {23, 0, kVertexFvf, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},  // less than one vertex
        {288, 0, kVertexFvf, D3DPOOL_SCRATCH, D3DERR_INVALIDCALL},
        {288, D3DUSAGE_RENDERTARGET, kVertexFvf, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {288, 0, D3DFVF_XYZB1, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {0xFFFFFFFFu, 0, kVertexFvf, D3DPOOL_DEFAULT, D3DERR_OUTOFVIDEOMEMORY},
        {0x80000000u, 0, 0, D3DPOOL_DEFAULT, D3DERR_OUTOFVIDEOMEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        IDirect3DVertexBuffer9* buffer = reinterpret_cast<IDirect3DVertexBuffer9*>(this);
        EXPECT_EQ(c.expected,
                  device->CreateVertexBuffer(c.length, c.usage, c.fvf, c.pool, &buffer, nullptr));
        EXPECT_EQ(nullptr, buffer);
    }
    HANDLE shared = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL,
              device->CreateVertexBuffer(288, 0, kVertexFvf, D3DPOOL_DEFAULT, &buffer, &shared));
    EXPECT_EQ(D3DERR_INVALIDCALL,
              device->CreateVertexBuffer(288, 0, kVertexFvf, D3DPOOL_DEFAULT, nullptr, nullptr));
}

TEST_F(VertexBufferTest, AddRefAndReleaseGiveTheNewCount) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK,
              device->CreateVertexBuffer(96, 0, kVertexFvf, D3DPOOL_DEFAULT, &buffer, nullptr));
    // Bound, the buffer outlives the application's last reference, and
    // counts from 1 again when the application takes one.
    ASSERT_EQ(D3D_OK, device->SetStreamSource(0, buffer, 0, 24));
    struct Step {
        bool addRef;
        ULONG count;
    };
    for (const Step step : {Step{true, 2}, Step{true, 3}, Step{false, 2}, Step{false, 1},
                            Step{false, 0}, Step{true, 1}, Step{true, 2}, Step{false, 1}}) {
        EXPECT_EQ(step.addRef ? buffer->AddRef() : buffer->Release(), step.count)
            << (step.addRef ? "AddRef" : "Release");
    }
    EXPECT_EQ(0u, buffer->Release());
    EXPECT_EQ(D3D_OK, device->SetStreamSource(0, nullptr, 0, 24));
}

// Objects of the interfaces that this device did not make (the
// application's own, or another library's) are refused, and what was bound
// stays bound.
TEST_F(VertexBufferTest, BuffersAndTexturesNotMadeByTheDeviceCannotBeBound) {
    struct ForeignBuffer final : IDirect3DVertexBuffer9 {
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE Lock(UINT, UINT, void**, DWORD) override { return D3DERR_INVALIDCALL; }
        HRESULT STDMETHODCALLTYPE Unlock() override { return D3DERR_INVALIDCALL; }
    };
    struct ForeignTexture final : IDirect3DTexture9 {
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        DWORD STDMETHODCALLTYPE GetLevelCount() override { return 1; }
        HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return D3DERR_INVALIDCALL; }
        HRESULT STDMETHODCALLTYPE LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override {
            return D3DERR_INVALIDCALL;
        }
        HRESULT STDMETHODCALLTYPE UnlockRect(UINT) override { return D3DERR_INVALIDCALL; }
    };
    ForeignBuffer foreignBuffer;
    ForeignTexture foreignTexture;
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(96, 0, kVertexFvf, D3DPOOL_DEFAULT, &buffer, nullptr));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    ASSERT_EQ(D3D_OK, device->SetStreamSource(0, buffer, 0, 24));
    ASSERT_EQ(D3D_OK, device->SetTexture(0, texture));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetStreamSource(0, &foreignBuffer, 0, 24));
    EXPECT_EQ(D3DERR_INVALIDCALL, device->SetTexture(0, &foreignTexture));
    // Still bound: the application's last reference leaves the objects alive.
    EXPECT_EQ(0u, buffer->Release());
    EXPECT_EQ(0u, texture->Release());
    EXPECT_EQ(1u, buffer->AddRef());
    EXPECT_EQ(1u, texture->AddRef());
    EXPECT_EQ(0u, buffer->Release());
    EXPECT_EQ(0u, texture->Release());
    EXPECT_EQ(D3D_OK, device->SetStreamSource(0, nullptr, 0, 24));
    EXPECT_EQ(D3D_OK, device->SetTexture(0, nullptr));
}

TEST_F(VertexBufferTest, LocksStayInsideTheBuffer) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK,
              device->CreateVertexBuffer(96, 0, kVertexFvf, D3DPOOL_DEFAULT, &buffer, nullptr));
    void* whole = nullptr;
    ASSERT_EQ(D3D_OK, buffer->Lock(0, 0, &whole, 0));  // size 0: the whole buffer
    ASSERT_EQ(D3D_OK, buffer->Unlock());
    struct Case {
        UINT offset, size;
        bool ok;
    };
    const Case cases[] = {{0, 96, true},   {24, 72, true},  {95, 1, true},  {96, 0, true},
                          {24, 0, true},   {0, 97, false},  {90, 7, false}, {97, 0, false},
                          {1, 0xFFFFFFFFu, false}, {0xFFFFFFFFu, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        void* data = this;
        const HRESULT result = buffer->Lock(c.offset, c.size, &data, 0);
        if (c.ok) {
            EXPECT_EQ(D3D_OK, result);
            EXPECT_EQ(static_cast<uint8_t*>(whole) + c.offset, data);
            EXPECT_EQ(D3D_OK, buffer->Unlock());
        } else {
            EXPECT_EQ(D3DERR_INVALIDCALL, result);
            EXPECT_EQ(static_cast<void*>(this), data);  // nothing written
        }
    }
    EXPECT_EQ(D3DERR_INVALIDCALL, buffer->Lock(0, 0, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, buffer->Unlock());  // not locked
    EXPECT_EQ(0u, buffer->Release());
}

TEST_F(VertexBufferTest, TheEnginesBufferPerFrameKeepsItsContentsApart) {
    // Made, filled, drawn and released every frame: each draw sees its own bytes.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    const D3DCOLOR colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (D3DCOLOR colour : colours) {
        ASSERT_EQ(D3D_OK, device->BeginScene());
        ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 1, -1, 0.5f, colour));
        ASSERT_EQ(D3D_OK, device->EndScene());
        EXPECT_EQ(colour & 0xFFFFFF, Pixel(3, 3));
    }
}

}  // namespace
}  // namespace d3d9test
