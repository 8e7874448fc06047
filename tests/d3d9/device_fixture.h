// A device on a small test window, read back as Direct3D 9 programs do it.
#pragma once

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fixed_states.h"
#include "host_stub.h"

namespace d3d9test {

// FVF 0x142, as the engine draws.
struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
const DWORD kVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Screen-space vertices.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};
const DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// True when every channel (alpha too, unless ignoreAlpha) differs by at most maxDiff.
bool ColorMatch(D3DCOLOR c1, D3DCOLOR c2, int maxDiff, bool ignoreAlpha = true);

D3DPRESENT_PARAMETERS WindowedParams(HWND window, bool depth);

// The back buffer (width x height) through GetRenderTargetData into system
// memory, as Direct3D 9 programs read it back.
std::vector<D3DCOLOR> ReadBackBuffer(IDirect3DDevice9* device, int width, int height);

// Draws through a fresh vertex buffer, as the engine does; the result of DrawPrimitive.
template <typename V>
HRESULT DrawThroughBuffer(IDirect3DDevice9* device, D3DPRIMITIVETYPE type,
                          const std::vector<V>& vertices, UINT count, DWORD fvf, UINT start = 0) {
    const UINT size = UINT(vertices.size() * sizeof(V));
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(D3D_OK, device->CreateVertexBuffer(size, 0, fvf, D3DPOOL_DEFAULT, &buffer, nullptr));
    if (!buffer) return E_FAIL;
    void* data = nullptr;
    EXPECT_EQ(D3D_OK, buffer->Lock(0, size, &data, 0));
    std::memcpy(data, vertices.data(), size);
    buffer->Unlock();
    device->SetFVF(fvf);
    device->SetStreamSource(0, buffer, 0, sizeof(V));
    const HRESULT result = device->DrawPrimitive(type, start, count);
    EXPECT_EQ(0u, buffer->Release());
    return result;
}

class DeviceTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override;
    void TearDown() override;
    // Creates the device again, with or without the D16 depth buffer.
    void Recreate(bool depth);

    // The back buffer through GetRenderTargetData into system memory.
    std::vector<D3DCOLOR> ReadBack();
    D3DCOLOR Pixel(int x, int y) { return ReadBack()[size_t(y) * kWidth + size_t(x)] & 0xFFFFFF; }

    // Draws through a fresh vertex buffer, as the engine does; the result of DrawPrimitive.
    template <typename V>
    HRESULT Draw(D3DPRIMITIVETYPE type, const std::vector<V>& vertices, UINT count, DWORD fvf,
                 UINT start = 0);
    // A rectangle in clip space at depth z (identity transforms), two triangles as a list.
    static std::vector<Vertex> Quad(float left, float top, float right, float bottom, float z,
                                    D3DCOLOR colour);
    HRESULT DrawQuad(float left, float top, float right, float bottom, float z, D3DCOLOR colour);

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// A device on a window of the engine's 800 by 600, with its fixed states
// and its projection (80 degrees, near 1, far 1000).
class EngineDeviceTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    void SetUp() override;
    void TearDown() override;

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

template <typename V>
HRESULT DeviceTest::Draw(D3DPRIMITIVETYPE type, const std::vector<V>& vertices, UINT count,
                         DWORD fvf, UINT start) {
    return DrawThroughBuffer(device, type, vertices, count, fvf, start);
}

}  // namespace d3d9test
