// CreateTexture, LockTexture, UnlockTexture and ReleaseTexture.
#include "engine_fixture.h"

namespace {

class TexturesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine = StartedEngine();
    }
    OXU_Impl* engine = nullptr;
};

TEST_F(TexturesTest, CreateTextureAsksForAManagedAutoMipmappedArgbTexture) {
    TextureHandle texture = engine->CreateTexture(256, 128);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(fake::Calls(), Calls{"CreateTexture(256, 128, 0, 0x400, 21, 1)"});
    EXPECT_EQ(fake::DebugOutput(), Calls{});
}

TEST_F(TexturesTest, AFailedCreateTextureLogsOnceAndGivesEmpty) {
    fake::script().textureCreateFails = true;
    EXPECT_EQ(engine->CreateTexture(256, 256), nullptr);
    EXPECT_EQ(fake::DebugOutput(), Calls{"Can't create texture!"});
}

TEST_F(TexturesTest, LockRegionsAndFlags) {
    struct Case {
        bool readOnly;
        int32_t x, y, w, h;
        const char* lock;
        size_t firstTexel;
    } cases[] = {
        {false, 0, 0, 0, 0, "IDirect3DTexture9::LockRect(tex1, 0, null, 0x0)", 0},
        {false, 16, 16, 32, 0, "IDirect3DTexture9::LockRect(tex1, 0, null, 0x0)", 0},
        {false, 16, 16, 0, 32, "IDirect3DTexture9::LockRect(tex1, 0, null, 0x0)", 0},
        {true, 8, 4, 16, 2, "IDirect3DTexture9::LockRect(tex1, 0, {8, 4, 24, 6}, 0x10)",
         4 * 256 + 8},
        {false, 0, 0, 256, 256, "IDirect3DTexture9::LockRect(tex1, 0, {0, 0, 256, 256}, 0x0)",
         0},
        // Up to the level's last texel; and a zero size locks the whole
        // level whatever x and y are.
        {true, 250, 255, 6, 1, "IDirect3DTexture9::LockRect(tex1, 0, {250, 255, 256, 256}, 0x10)",
         255 * 256 + 250},
        {false, -5, -7, 0, 3, "IDirect3DTexture9::LockRect(tex1, 0, null, 0x0)", 0},
    };
    TextureHandle texture = engine->CreateTexture(256, 256);
    const uint32_t* texels = fake::TexelsOf(texture).data();
    for (const Case& c : cases) {
        fake::ClearCalls();
        void* bits = engine->LockTexture(texture, c.readOnly, c.x, c.y, c.w, c.h);
        EXPECT_EQ(bits, texels + c.firstTexel);
        EXPECT_EQ(fake::Calls(), (Calls{"IDirect3DTexture9::GetLevelDesc(tex1, 0)", c.lock}));
        engine->UnlockTexture(texture);
    }
}

TEST_F(TexturesTest, OnlyThe32BitFormatsAreLocked) {
    struct Case {
        D3DFORMAT format;
        bool locked;
    } cases[] = {{D3DFMT_A8R8G8B8, true}, {D3DFMT_X8R8G8B8, true}, {D3DFMT_R5G6B5, false}};
    for (const Case& c : cases) {
        fake::script().textureFormat = c.format;
        TextureHandle texture = engine->CreateTexture(8, 8);
        fake::ClearCalls();
        EXPECT_EQ(engine->LockTexture(texture, false, 0, 0, 0, 0) != nullptr, c.locked);
        EXPECT_EQ(fake::Only({"IDirect3DTexture9::LockRect"}).size(), c.locked ? 1u : 0u);
        EXPECT_EQ(fake::DebugOutput(), Calls{});
    }
}

TEST_F(TexturesTest, FailedLocksLogAndGiveEmpty) {
    // Regions not within the 8 x 8 level are refused before the device is
    // asked, as a failed lock is.
    TextureHandle texture = engine->CreateTexture(8, 8);
    struct Case {
        int32_t x, y, w, h;
    } cases[] = {
        {0, 0, 16, 1},           // past the right edge
        {6, 0, 4, 1},            // starting inside, ending past it
        {0, 7, 1, 2},            // past the bottom
        {8, 0, 1, 1},            // just outside
        {-1, 0, 2, 1},           // negative
        {0, -1, 1, 1},
        {2, 0, -1, 1},
        {0, 2, 1, -1},
        {INT32_MAX, 0, 1, 1},    // edges that do not fit 32 bits
        {INT32_MIN, 0, -1, 1},
        {1, 1, INT32_MAX, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
        fake::ClearCalls();
        EXPECT_EQ(engine->LockTexture(texture, false, c.x, c.y, c.w, c.h), nullptr);
        EXPECT_EQ(fake::DebugOutput(), Calls{"Can't lock texture"});
        EXPECT_EQ(fake::Only({"IDirect3DTexture9::LockRect"}).size(), 0u);
    }
    fake::ClearCalls();
    fake::script().textureLockFails = true;  // a region inside that the device refuses
    EXPECT_EQ(engine->LockTexture(texture, false, 2, 2, 4, 4), nullptr);
    EXPECT_EQ(fake::DebugOutput(), Calls{"Can't lock texture"});
    fake::ClearCalls();
    fake::script().textureLockFails = true;
    EXPECT_EQ(engine->LockTexture(texture, false, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(fake::DebugOutput(), Calls{"Can't lock texture"});
}

TEST_F(TexturesTest, AFailedLevelQueryLocksNothing) {
    TextureHandle texture = engine->CreateTexture(8, 8);
    fake::ClearCalls();
    fake::script().levelDescResult = D3DERR_INVALIDCALL;
    EXPECT_EQ(engine->LockTexture(texture, false, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(fake::Only({"IDirect3DTexture9::LockRect"}), Calls{});
}

TEST_F(TexturesTest, UnlockAndReleaseWorkOnLevelZeroAndIgnoreEmpty) {
    TextureHandle texture = engine->CreateTexture(8, 8);
    fake::ClearCalls();
    engine->UnlockTexture(texture);
    engine->ReleaseTexture(texture);
    engine->ReleaseTexture(nullptr);
    engine->UnlockTexture(nullptr);
    EXPECT_EQ(engine->LockTexture(nullptr, false, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(fake::Calls(), (Calls{"IDirect3DTexture9::UnlockRect(tex1, 0)",
                                    "IDirect3DTexture9::Release(tex1)"}));
    EXPECT_EQ(fake::LiveObjects(), 2);
}

}  // namespace
