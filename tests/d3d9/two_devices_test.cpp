// Two devices drawing at once on two threads: each frame is the one the
// device draws alone.
#include <random>
#include <thread>

#include "device_fixture.h"

namespace d3d9test {
namespace {

constexpr int kFrames = 12;
const int kSizes[2][2] = {{320, 240}, {256, 200}};

// A clear and a few hundred overlapping triangles in screen space, made
// from the device's number and the frame's.
std::vector<D3DCOLOR> DrawFrame(IDirect3DDevice9* device, int which, int frame) {
    std::mt19937 random(uint32_t(which * 1000 + frame));
    std::uniform_real_distribution<float> x(-20, float(kSizes[which][0]) + 20);
    std::uniform_real_distribution<float> y(-20, float(kSizes[which][1]) + 20);
    std::uniform_real_distribution<float> offset(-40, 40), depth(0, 1);
    std::vector<ScreenVertex> vertices;
    for (int t = 0; t < 300; ++t) {
        const float cx = x(random), cy = y(random);
        for (int k = 0; k < 3; ++k)
            vertices.push_back({cx + offset(random), cy + offset(random), depth(random), 1.0f,
                                D3DCOLOR(random())});
    }
    EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                                    D3DCOLOR(random()), 1.0f, 0));
    EXPECT_EQ(D3D_OK, device->BeginScene());
    EXPECT_EQ(D3D_OK, DrawThroughBuffer(device, D3DPT_TRIANGLELIST, vertices, 300, kScreenFvf));
    EXPECT_EQ(D3D_OK, device->EndScene());
    return ReadBackBuffer(device, kSizes[which][0], kSizes[which][1]);
}

TEST(TwoDevicesTest, DrawAtOnceOnTwoThreadsWhatEachDrawsAlone) {
    hoststub::Reset();
    hoststub::SetDrawingThreads(4);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    IDirect3DDevice9* devices[2] = {};
    for (int i = 0; i < 2; ++i) {
        const HWND window = hoststub::MakeWindow(kSizes[i][0], kSizes[i][1]);
        D3DPRESENT_PARAMETERS params = WindowedParams(window, true);
        ASSERT_EQ(D3D_OK, d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params,
                                            &devices[i]));
        devices[i]->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    }
    std::vector<D3DCOLOR> alone[2][kFrames], together[2][kFrames];
    for (int i = 0; i < 2; ++i)
        for (int f = 0; f < kFrames; ++f) alone[i][f] = DrawFrame(devices[i], i, f);
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            for (int f = 0; f < kFrames; ++f) together[i][f] = DrawFrame(devices[i], i, f);
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 2; ++i)
        for (int f = 0; f < kFrames; ++f) {
            EXPECT_TRUE(alone[i][f] == together[i][f]) << "device " << i << ", frame " << f;
            EXPECT_EQ(size_t(kSizes[i][0]) * size_t(kSizes[i][1]), together[i][f].size());
        }
    for (IDirect3DDevice9* device : devices) EXPECT_EQ(0u, device->Release());
    EXPECT_EQ(0u, d3d->Release());
    hoststub::SetDrawingThreads(0);
}

}  // namespace
}  // namespace d3d9test
