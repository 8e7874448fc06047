// The engine on the software device and the host, headless: what the device
// cannot allocate fails with its documented error, and the engine says so
// with its own line and goes on; whatever finite vertices a mesh holds are
// drawn as exact arithmetic draws them.
#include "oxu_impl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The debugger output written while `action` runs.
template <typename Action>
std::string DebugOutputOf(Action action) {
    std::fflush(stderr);
    FILE* file = std::tmpfile();
    const int saved = dup(2);
    dup2(fileno(file), 2);
    action();
    dup2(saved, 2);
    close(saved);
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
    std::fclose(file);
    return text;
}

class EngineOnDevice : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HOST_HEADLESS", "1", 1);
        engine = GetEngine();
        DebugOutputOf([&] { started = engine->Init(); });
        ASSERT_TRUE(started);
        device = s_instance->device;
    }
    void TearDown() override {
        DebugOutputOf([&] {
            if (started) engine->Shutdown();
            engine->Release();
        });
    }

    OXU* engine = nullptr;
    bool started = false;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(EngineOnDevice, AVertexBufferBeyondTheDevicesMemoryIsRefusedAndLogged) {
    // 24 bytes a vertex: just past the device's 256 MB of vertex buffers.
    const int32_t count = (256 << 20) / 24 + 1;
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(UINT(count) * 24, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                                         D3DPOOL_DEFAULT, &buffer, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(buffer, nullptr);

    // The refused mesh comes first: none of its vertices is read, and the
    // mesh after it is not drawn in this call.
    std::vector<Vertex> few(3);
    Mesh meshes[2] = {{few.data(), count, nullptr}, {few.data(), 3, nullptr}};
    const MeshList list = {meshes, 2};
    const std::string said = DebugOutputOf([&] {
        engine->BeginScene();
        engine->DrawMeshes(&list);
        engine->EndScene();
    });
    EXPECT_EQ(said, "Can't create vertex buffer!");

    // The next call tries again and draws what it can.
    meshes[0].vertexCount = 3;
    EXPECT_EQ(DebugOutputOf([&] { engine->DrawMeshes(&list); }), "");
}

TEST_F(EngineOnDevice, ATextureTheDeviceCannotMakeIsRefusedAndLogged) {
    struct Case {
        uint32_t width, height;
    };
    for (const Case& c : {Case{4097, 16}, Case{16, 4097}, Case{0, 16}, Case{0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(c.width, c.height, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                                        D3DPOOL_MANAGED, &texture, nullptr),
                  D3DERR_INVALIDCALL)
            << c.width << " x " << c.height;
        EXPECT_EQ(texture, nullptr);
        TextureHandle handle = reinterpret_cast<TextureHandle>(1);
        EXPECT_EQ(DebugOutputOf([&] { handle = engine->CreateTexture(c.width, c.height); }),
                  "Can't create texture!");
        EXPECT_EQ(handle, nullptr);
    }
    // The largest the device takes is made.
    TextureHandle largest = nullptr;
    EXPECT_EQ(DebugOutputOf([&] { largest = engine->CreateTexture(4096, 1); }), "");
    EXPECT_NE(largest, nullptr);
    engine->ReleaseTexture(largest);
}

// A lock of a region not within the texture is refused and logged, and
// leaves the texture unlocked: the whole level is locked next. A region
// up to the last texel is granted, at its first texel.
TEST_F(EngineOnDevice, ALockOutsideTheTextureIsRefusedAndLogged) {
    TextureHandle texture = nullptr;
    DebugOutputOf([&] { texture = engine->CreateTexture(16, 8); });
    ASSERT_NE(texture, nullptr);
    struct Case {
        int32_t x, y, w, h;
    };
    for (const Case& c : {Case{14, 0, 4, 1}, Case{0, 0, -1, 1}, Case{0, 6, 1, 3}, Case{-2, 0, 4, 4}}) {
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(DebugOutputOf([&] { bits = engine->LockTexture(texture, false, c.x, c.y, c.w, c.h); }),
                  "Can't lock texture")
            << c.x << ", " << c.y << ", " << c.w << ", " << c.h;
        EXPECT_EQ(bits, nullptr);
    }
    uint32_t* whole = nullptr;
    EXPECT_EQ(DebugOutputOf([&] { whole = static_cast<uint32_t*>(engine->LockTexture(texture, false, 0, 0, 0, 0)); }),
              "");
    ASSERT_NE(whole, nullptr);
    engine->UnlockTexture(texture);
    uint32_t* corner = nullptr;
    EXPECT_EQ(DebugOutputOf([&] { corner = static_cast<uint32_t*>(engine->LockTexture(texture, true, 12, 7, 4, 1)); }),
              "");
    EXPECT_EQ(corner, whole + 7 * 16 + 12);
    engine->UnlockTexture(texture);
    engine->ReleaseTexture(texture);
}

// The back buffer's pixels, 0x00RRGGBB, read before the frame is presented.
std::vector<uint32_t> ReadBack(IDirect3DDevice9* device) {
    std::vector<uint32_t> pixels;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    EXPECT_EQ(device->CreateOffscreenPlainSurface(800, 600, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                  &copy, nullptr),
              D3D_OK);
    if (!backBuffer || !copy) return pixels;
    D3DLOCKED_RECT locked = {};
    EXPECT_EQ(device->GetRenderTargetData(backBuffer, copy), D3D_OK);
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            pixels.push_back(static_cast<const uint32_t*>(
                                 locked.pBits)[size_t(y) * size_t(locked.Pitch) / 4 + size_t(x)] &
                             0xFFFFFFu);
    copy->UnlockRect();
    copy->Release();
    backBuffer->Release();
    return pixels;
}

TEST_F(EngineOnDevice, MeshesOfExtremeCoordinatesAreDrawnAsExactArithmeticDrawsThem) {
    // Finite vertices from 1e-3 to 1e32 under the demo's projection and
    // camera. Worked out exactly, the first covers the columns up to 402 of
    // every row (its right edge at x = 402.757); the second is a sliver
    // 0.01 pixel wide at x = 393.19 that covers no pixel centre.
    struct Case {
        const char* name;
        Vec3 position[3];
        int lastColumn;  // -1: nothing
    };
    const Case cases[] = {
        {"half the screen",
         {Vec3(-97194.5234f, -4.87637658e+09f, -0.942997634f),
          Vec3(0.00127067661f, 5072445.0f, 4.52916098f),
          Vec3(6.42505212e+23f, -9.68463221e+31f, 2.24479314e+10f)},
         402},
        {"a sliver",
         {Vec3(2.69117009e+23f, -8.35743793e+29f, 1.33415806e+17f),
          Vec3(-16.422575f, 51567.4922f, 862.499634f),
          Vec3(-3.7641968e+11f, -1.71550878e+21f, -552117.562f)},
         -1},
    };
    engine->SetProjection(80.0f, 1.0f, 1000.0f);
    for (const Case& c : cases) {
        Vertex vertices[3];
        for (int i = 0; i < 3; ++i) {
            vertices[i].position = c.position[i];
            vertices[i].colour = 0xFFFFFFFFu;
            vertices[i].u = vertices[i].v = 0.0f;
        }
        Mesh mesh = {vertices, 3, nullptr};
        const MeshList list = {&mesh, 1};
        engine->BeginScene();
        engine->ClearColor(0x323232);
        engine->ClearDepth(1.0f);
        engine->SetCamera(Vec3(), 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(DebugOutputOf([&] { engine->DrawMeshes(&list); }), "");
        const std::vector<uint32_t> pixels = ReadBack(device);
        engine->EndScene();
        ASSERT_EQ(pixels.size(), size_t(800 * 600));
        int wrong = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                wrong += pixels[size_t(y) * 800 + size_t(x)] !=
                         (x <= c.lastColumn ? 0xFFFFFFu : 0x323232u);
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

}  // namespace
