// The engine on the software device and the host, headless: what the device
// cannot allocate fails with its documented error, and the engine says so
// with its own line and goes on.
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

}  // namespace
