// Textures: creation, levels, and locks checked against the level.
#include <malloc.h>

#include "device_fixture.h"

namespace d3d9test {
namespace {

using TextureTest = DeviceTest;

TEST_F(TextureTest, LevelCounts) {
    struct Case {
        UINT width, height, levels;
        DWORD usage;
        DWORD expected;
    };
    const Case cases[] = {{256, 256, 0, 0, 9},
                          {256, 256, 0, D3DUSAGE_AUTOGENMIPMAP, 1},
                          {256, 256, 1, D3DUSAGE_AUTOGENMIPMAP, 1},
                          {256, 64, 3, 0, 3},
                          {5, 3, 0, 0, 3},
                          {1, 1, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3D_OK, device->CreateTexture(c.width, c.height, c.levels, c.usage,
                                                D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                                nullptr));
        EXPECT_EQ(c.expected, texture->GetLevelCount());
        D3DSURFACE_DESC desc;
        ASSERT_EQ(D3D_OK, texture->GetLevelDesc(c.expected - 1, &desc));
        EXPECT_EQ(std::max(1u, c.width >> (c.expected - 1)), desc.Width);
        EXPECT_EQ(std::max(1u, c.height >> (c.expected - 1)), desc.Height);
        EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
        EXPECT_EQ(c.usage, desc.Usage);
        EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool);
        EXPECT_EQ(D3DERR_INVALIDCALL, texture->GetLevelDesc(c.expected, &desc));
        EXPECT_EQ(D3DERR_INVALIDCALL, texture->GetLevelDesc(0, nullptr));
        EXPECT_EQ(0u, texture->Release());
    }
}

TEST_F(TextureTest, BadCreationsAreRefusedWithoutATexture) {
    struct Case {
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    };
    const Case cases[] = {
        {0, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {16, 0, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {100000, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {16, 4097, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},  // past the largest side
        {16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},  // the chain has 5
        {16, 16, 2, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {16, 16, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED},
        {16, 16, 0, 0, D3DFMT_D16, D3DPOOL_MANAGED},
        {16, 16, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED},
        {16, 16, 0, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT},
        {16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " levels " << c.levels
                                        << " format " << c.format);
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(this);
        EXPECT_EQ(D3DERR_INVALIDCALL, device->CreateTexture(c.width, c.height, c.levels, c.usage,
                                                            c.format, c.pool, &texture, nullptr));
        EXPECT_EQ(nullptr, texture);
    }
}

TEST_F(TextureTest, AddRefAndReleaseGiveTheNewCount) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(8, 8, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                                            D3DPOOL_MANAGED, &texture, nullptr));
    // Bound, the texture outlives the application's last reference, and
    // counts from 1 again when the application takes one.
    ASSERT_EQ(D3D_OK, device->SetTexture(0, texture));
    struct Step {
        bool addRef;
        ULONG count;
    };
    for (const Step step : {Step{true, 2}, Step{true, 3}, Step{false, 2}, Step{false, 1},
                            Step{false, 0}, Step{true, 1}, Step{true, 2}, Step{false, 1}}) {
        EXPECT_EQ(step.addRef ? texture->AddRef() : texture->Release(), step.count)
            << (step.addRef ? "AddRef" : "Release");
    }
    EXPECT_EQ(0u, texture->Release());
    EXPECT_EQ(D3D_OK, device->SetTexture(0, nullptr));
}

class TextureLockTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(D3D_OK, device->CreateTexture(32, 16, 0, D3DUSAGE_AUTOGENMIPMAP,
                                                D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                                nullptr));
    }
    void TearDown() override {
        EXPECT_EQ(0u, texture->Release());
        DeviceTest::TearDown();
    }
    IDirect3DTexture9* texture = nullptr;
};

TEST_F(TextureLockTest, RectanglesInsideTheLevelGiveTheirFirstTexel) {
    D3DLOCKED_RECT whole;
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &whole, nullptr, 0));
    EXPECT_EQ(32 * 4, whole.Pitch);  // rows exactly four times the width apart
    ASSERT_EQ(D3D_OK, texture->UnlockRect(0));
    const RECT rects[] = {{0, 0, 32, 16}, {8, 4, 24, 6}, {31, 15, 32, 16}};
    for (const RECT& rect : rects) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, &rect, D3DLOCK_READONLY));
        EXPECT_EQ(32 * 4, locked.Pitch);
        EXPECT_EQ(static_cast<uint8_t*>(whole.pBits) + rect.top * whole.Pitch + rect.left * 4,
                  locked.pBits);
        ASSERT_EQ(D3D_OK, texture->UnlockRect(0));
    }
}

TEST_F(TextureLockTest, RectanglesLeavingTheLevelAndBadLocksAreRefused) {
    const RECT rects[] = {{-1, 0, 4, 4}, {0, -1, 4, 4},  {0, 0, 33, 4}, {0, 0, 4, 17},
                          {4, 4, 4, 8},  {4, 4, 8, 4},   {8, 0, 4, 4},  {32, 0, 33, 1},
                          {0, 16, 1, 17}};
    for (const RECT& rect : rects) {
        SCOPED_TRACE(testing::Message() << rect.left << "," << rect.top << "," << rect.right
                                        << "," << rect.bottom);
        D3DLOCKED_RECT locked = {7, this};
        EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(0, &locked, &rect, 0));
        EXPECT_EQ(7, locked.Pitch);  // nothing written
        EXPECT_EQ(static_cast<void*>(this), locked.pBits);
    }
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(1, &locked, nullptr, 0));  // hidden level
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(0, nullptr, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->UnlockRect(0));  // not locked
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(0, &locked, nullptr, 0));  // locked twice
    EXPECT_EQ(D3D_OK, texture->UnlockRect(0));
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->UnlockRect(1));
}

TEST_F(TextureLockTest, WhatIsWrittenToLevelZeroIsDrawnNext) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(D3D_OK, device->SetTexture(0, texture));
    const D3DCOLOR fills[] = {0xFF00FF00, 0xFFFF00FF};
    for (D3DCOLOR fill : fills) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        for (int i = 0; i < 32 * 16; ++i) static_cast<D3DCOLOR*>(locked.pBits)[i] = fill;
        ASSERT_EQ(D3D_OK, texture->UnlockRect(0));
        ASSERT_EQ(D3D_OK, device->BeginScene());
        ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 1, -1, 0.5f, 0xFFFFFFFF));
        ASSERT_EQ(D3D_OK, device->EndScene());
        EXPECT_EQ(fill & 0xFFFFFF, Pixel(40, 30));
    }
}

// The alphas of level 0 are read afresh after each write: an opaque texture
// made translucent is alpha-tested and blended again.
TEST_F(TextureLockTest, AlphaWrittenToLevelZeroIsTestedAndBlendedNext) {
    SetEngineFixedStates(device);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ASSERT_EQ(D3D_OK, device->SetTexture(0, texture));
    struct Fill {
        D3DCOLOR texel, expected;
    };
    // Over blue: opaque green; alpha 0 fails the test (>= 1); red at 128 is
    // blended, round(255 * 128 / 255) red and round(255 * 127 / 255) blue.
    const Fill fills[] = {{0xFF00FF00, 0x00FF00}, {0x0000FF00, 0x0000FF}, {0x80FF0000, 0x80007F},
                          {0xFF00FF00, 0x00FF00}};
    for (const Fill& fill : fills) {
        SCOPED_TRACE(testing::Message() << std::hex << fill.texel);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        for (int i = 0; i < 32 * 16; ++i) static_cast<D3DCOLOR*>(locked.pBits)[i] = fill.texel;
        ASSERT_EQ(D3D_OK, texture->UnlockRect(0));
        ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0));
        ASSERT_EQ(D3D_OK, device->BeginScene());
        ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 1, -1, 0.5f, 0xFFFFFFFF));
        ASSERT_EQ(D3D_OK, device->EndScene());
        EXPECT_EQ(fill.expected, Pixel(40, 30));
    }
}

TEST_F(TextureLockTest, ATextureOfAnotherDeviceCannotBeBound) {
    IDirect3DDevice9* other = nullptr;
    D3DPRESENT_PARAMETERS params = WindowedParams(window, false);
    ASSERT_EQ(D3D_OK, d3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &other));
    EXPECT_EQ(D3DERR_INVALIDCALL, other->SetTexture(0, texture));
    EXPECT_EQ(0u, other->Release());
}


// Draws are drawn when the frame is read, but each with the texels it was
// given: a texture rewritten, or released, after a draw and before the
// frame is read changes nothing of that draw. The released one's texels
// are large enough to be mapped apart and given back to the system when
// freed (a fixed threshold: glibc's own moves up once one is freed), so a
// read of them after the release faults in the plain builds too.
TEST_F(TextureLockTest, ADrawKeepsTheTexelsOfItsTimeUntilTheFrameIsRead) {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // without effect under the sanitizers, which catch it themselves
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(D3D_OK, device->SetTexture(0, texture));
    auto fill = [&](IDirect3DTexture9* t, D3DCOLOR colour, int texels) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, t->LockRect(0, &locked, nullptr, 0));
        for (int i = 0; i < texels; ++i) static_cast<D3DCOLOR*>(locked.pBits)[i] = colour;
        ASSERT_EQ(D3D_OK, t->UnlockRect(0));
    };
    IDirect3DTexture9* other = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                            &other, nullptr));
    fill(texture, 0xFF00FF00, 32 * 16);
    fill(other, 0xFFFFFF00, 256 * 256);
    ASSERT_EQ(D3D_OK, device->BeginScene());
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 1, 0, 0, 0.5f, 0xFFFFFFFF));  // top left, green
    fill(texture, 0xFFFF00FF, 32 * 16);
    ASSERT_EQ(D3D_OK, DrawQuad(0, 1, 1, 0, 0.5f, 0xFFFFFFFF));  // top right, magenta
    ASSERT_EQ(D3D_OK, device->SetTexture(0, other));
    ASSERT_EQ(D3D_OK, DrawQuad(-1, 0, 1, -1, 0.5f, 0xFFFFFFFF));  // bottom, yellow
    ASSERT_EQ(D3D_OK, device->SetTexture(0, nullptr));
    EXPECT_EQ(0u, other->Release());
    ASSERT_EQ(D3D_OK, device->EndScene());
    const std::vector<D3DCOLOR> pixels = ReadBack();
    EXPECT_EQ(0x00FF00u, pixels[size_t(10) * kWidth + 10] & 0xFFFFFF);
    EXPECT_EQ(0xFF00FFu, pixels[size_t(10) * kWidth + 50] & 0xFFFFFF);
    EXPECT_EQ(0xFFFF00u, pixels[size_t(40) * kWidth + 30] & 0xFFFFFF);
}

}  // namespace
}  // namespace d3d9test
