// The demo's frame through the device, as the engine issues it, beside the
// memory floor of the same frame: clearing both buffers and one copy out.
#include <benchmark/benchmark.h>

#include "memory_floor.h"
#include <d3d9.h>
#include <d3dx9.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixed_states.h"
#include "host_stub.h"
#include "texture_pattern.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};

// Two 10 by 10 squares at z 6 and 16, two triangles each.
std::vector<Vertex> DemoVertices() {
    std::vector<Vertex> vertices;
    for (int k = 0; k <= 10; k += 10) {
        const float z = float(k) + 6.0f;
        const float corners[6][2] = {{0, 0}, {10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}};
        for (const auto& p : corners)
            vertices.push_back(Vertex{p[0], p[1], z, 0xFFFFFFFFu, p[0] / 10.0f, p[1] / 10.0f});
    }
    return vertices;
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "device_bench: %s failed\n", what);
        std::abort();
    }
}

class DemoFrame {
public:
    DemoFrame() : vertices_(DemoVertices()) {
        window_ = hoststub::MakeWindow(kWidth, kHeight);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        Check(d3d_ != nullptr, "Direct3DCreate9");
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = window_;
        params.Windowed = TRUE;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = D3DFMT_D16;
        Check(SUCCEEDED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params,
                                           &device_)),
              "CreateDevice");
        SetEngineFixedStates(device_);

        Check(SUCCEEDED(device_->CreateTexture(256, 256, 0, D3DUSAGE_AUTOGENMIPMAP,
                                               D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_,
                                               nullptr)),
              "CreateTexture");
        std::vector<uint32_t> texels(size_t(kTextureSize) * kTextureSize);
        ComputeTexturePattern(texels.data());
        D3DLOCKED_RECT locked;
        const RECT whole = {0, 0, 256, 256};
        Check(SUCCEEDED(texture_->LockRect(0, &locked, &whole, 0)), "LockRect");
        std::memcpy(locked.pBits, texels.data(), texels.size() * 4);
        texture_->UnlockRect(0);

        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, 80.0f * 0.017453292f,
                                   float(kWidth) / float(kHeight), 1.0f, 1000.0f);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        view_ = D3DXMATRIX();
        view_._11 = view_._22 = view_._33 = view_._44 = 1.0f;
    }
    ~DemoFrame() {
        texture_->Release();
        device_->Release();
        d3d_->Release();
        hoststub::DestroyWindow(window_);
    }

    void Run() {
        device_->BeginScene();
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x323232u | 0xFF000000u, 1.0f, 0);
        device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device_->SetTransform(D3DTS_VIEW, &view_);
        device_->SetFVF(kFvf);
        device_->SetTexture(0, texture_);
        const UINT size = UINT(vertices_.size() * sizeof(Vertex));
        IDirect3DVertexBuffer9* buffer = nullptr;
        Check(SUCCEEDED(device_->CreateVertexBuffer(size, 0, kFvf, D3DPOOL_DEFAULT, &buffer,
                                                    nullptr)),
              "CreateVertexBuffer");
        void* data = nullptr;
        buffer->Lock(0, size, &data, 0);
        std::memcpy(data, vertices_.data(), size);
        buffer->Unlock();
        device_->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(vertices_.size() / 3));
        buffer->Release();
        device_->EndScene();
        device_->Present(nullptr, nullptr, nullptr, nullptr);
    }

private:
    std::vector<Vertex> vertices_;
    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DTexture9* texture_ = nullptr;
    D3DXMATRIX view_;
};

void BM_DemoFrame(benchmark::State& state) {
    DemoFrame frame;
    for (auto _ : state) frame.Run();
}
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMicrosecond);

void BM_MemoryFloor(benchmark::State& state) {
    MemoryFloor floor;
    for (auto _ : state) floor.Run();
}
BENCHMARK(BM_MemoryFloor)->Unit(benchmark::kMicrosecond);

// Both in turn in one run, so that the ratio compares like with like.
void BM_FrameOverFloor(benchmark::State& state) {
    DemoFrame frame;
    MemoryFloor floor;
    using Clock = std::chrono::steady_clock;
    Clock::duration frameTime{}, floorTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        frame.Run();
        const auto t1 = Clock::now();
        floor.Run();
        const auto t2 = Clock::now();
        frameTime += t1 - t0;
        floorTime += t2 - t1;
    }
    const double frameUs = std::chrono::duration<double, std::micro>(frameTime).count();
    const double floorUs = std::chrono::duration<double, std::micro>(floorTime).count();
    const double n = double(state.iterations());
    state.counters["frame_us"] = frameUs / n;
    state.counters["floor_us"] = floorUs / n;
    state.counters["frame/floor"] = floorUs > 0 ? frameUs / floorUs : 0.0;
}
BENCHMARK(BM_FrameOverFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
