// The device and the renderer's threads when memory runs out: every
// allocation of CreateDevice failed in turn gives E_OUTOFMEMORY and no
// device, never an exception; every allocation of a frame failed in turn
// fails the call that needed it, and the frame shows the calls that
// succeeded; a pool that cannot start all its threads runs on those it got.
#include <array>
#include <atomic>
#include <map>
#include <new>

#include <cmath>
#include <cstring>

#include "device_fixture.h"
#include "failing_allocations.h"
#include "raster.h"
#include "workers.h"

namespace d3d9test {
namespace {

TEST(DeviceOutOfMemory, CreateDeviceFailsCleanlyAtEachOfItsAllocations) {
    HWND window = hoststub::MakeWindow(64, 48);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    for (bool depth : {false, true}) {
        uint64_t failed = 0;
        for (uint64_t n = 0;; ++n) {
            D3DPRESENT_PARAMETERS params = WindowedParams(window, depth);
            IDirect3DDevice9* device = nullptr;
            HRESULT result = E_FAIL;
            failing::FailAllocations(n);
            try {
                result = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device);
            } catch (...) {
                failing::StopFailing();
                FAIL() << "allocation " << n << " threw out of CreateDevice";
            }
            if (!failing::StopFailing()) {  // past its last allocation: made as usual
                ASSERT_EQ(D3D_OK, result);
                ASSERT_NE(nullptr, device);
                EXPECT_EQ(0u, device->Release());
                break;
            }
            EXPECT_EQ(E_OUTOFMEMORY, result) << "allocation " << n;
            EXPECT_EQ(nullptr, device) << "allocation " << n;
            ++failed;
        }
        // The object, its colour buffer, the back buffer's surface and the
        // renderer's own, and with depth the depth buffer and its bounds.
        EXPECT_GE(failed, depth ? 5u : 3u);
    }
    EXPECT_EQ(0u, d3d->Release());  // no device left holding it
    hoststub::DestroyWindow(window);
}

// A frame of clears and of draws of every primitive type, large enough to
// be drawn in tiles on the workers while it is recorded.
class FrameOutOfMemory : public ::testing::Test {
protected:
    static constexpr int kWidth = 160, kHeight = 120;
    static constexpr int kSteps = 5;

    void SetUp() override {
        window = hoststub::MakeWindow(kWidth, kHeight);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, d3d);
        strip = Band(0.0f, 401);
        fan.push_back({80.0f, 60.0f, 0.5f, 1.0f, 0xFFFFFFFF});
        for (int i = 0; i <= 100; ++i) {
            const float a = float(i) * 0.0628f;
            fan.push_back({80.0f + 70.0f * std::cos(a), 60.0f + 55.0f * std::sin(a), 0.25f, 1.0f,
                           0xFF000000u | uint32_t(i * 0x020305)});
        }
        for (int i = 0; i < 300; ++i) {
            const float x = float(i % 20) * 0.1f - 1.0f, y = float(i / 20) * 0.13f - 1.0f;
            const D3DCOLOR c = 0xFF000000u | uint32_t(i * 0x0A0B0C);
            list.push_back({x, y, 0.4f, c, 0, 0});
            list.push_back({x + 0.15f, y + 0.05f, 0.6f, c, 0, 0});
            list.push_back({x + 0.02f, y + 0.2f, 0.3f, c ^ 0x00FFFFFF, 0, 0});
        }
    }
    void TearDown() override {
        if (d3d) {
            EXPECT_EQ(0u, d3d->Release());
        }
        hoststub::DestroyWindow(window);
    }

    // A zigzag across the target, `count` triangles as a strip.
    static std::vector<ScreenVertex> Band(float top, int count) {
        std::vector<ScreenVertex> v;
        for (int i = 0; i < count + 2; ++i) {
            v.push_back({float(i) * float(kWidth) / float(count + 2), top + float(i % 2) * 90.0f + 10.0f,
                         0.5f, 1.0f, 0xFF000000u | uint32_t(i * 0x030201)});
        }
        return v;
    }

    IDirect3DDevice9* MakeDevice() {
        D3DPRESENT_PARAMETERS params = WindowedParams(window, true);
        IDirect3DDevice9* made = nullptr;
        EXPECT_EQ(D3D_OK, d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &made));
        if (made) {
            made->SetRenderState(D3DRS_LIGHTING, FALSE);
            made->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            made->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        }
        return made;
    }

    // A draw through a fresh vertex buffer; E_OUTOFMEMORY when the buffer
    // could not be had either.
    template <typename V>
    HRESULT Draw(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, const std::vector<V>& vertices,
                        UINT count, DWORD fvf) {
        const UINT size = UINT(vertices.size() * sizeof(V));
        IDirect3DVertexBuffer9* buffer = nullptr;
        HRESULT result = device->CreateVertexBuffer(size, 0, fvf, D3DPOOL_DEFAULT, &buffer, nullptr);
        if (FAILED(result)) return result;
        void* data = nullptr;
        result = buffer->Lock(0, size, &data, 0);
        if (SUCCEEDED(result)) {
            std::memcpy(data, vertices.data(), size);
            buffer->Unlock();
            device->SetFVF(fvf);
            device->SetStreamSource(0, buffer, 0, sizeof(V));
            result = device->DrawPrimitive(type, 0, count);
            if (FAILED(result)) ++drawingFailures;
        }
        buffer->Release();
        return result;
    }

    // The frame's steps whose bit is set in `steps`, and its Present; each
    // step's result in `results`.
    HRESULT RunFrame(IDirect3DDevice9* device, unsigned steps, HRESULT results[kSteps]) {
        const D3DRECT middle{40, 30, 120, 90};
        device->BeginScene();
        for (int step = 0; step < kSteps; ++step) {
            HRESULT& result = results[step];
            result = D3D_OK;
            if ((steps & (1u << step)) == 0) continue;
            switch (step) {
                case 0: result = device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x203040, 1.0f, 0);
                        drawingFailures += FAILED(result) ? 1 : 0;
                        break;
                case 1: result = Draw(device, D3DPT_TRIANGLESTRIP, strip, UINT(strip.size() - 2), kScreenFvf); break;
                case 2: result = Draw(device, D3DPT_TRIANGLELIST, list, UINT(list.size() / 3), kVertexFvf); break;
                case 3: result = device->Clear(1, &middle, D3DCLEAR_TARGET, 0x805020, 1.0f, 0);
                        drawingFailures += FAILED(result) ? 1 : 0;
                        break;
                case 4: result = Draw(device, D3DPT_TRIANGLEFAN, fan, UINT(fan.size() - 2), kScreenFvf); break;
            }
        }
        device->EndScene();
        return device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    // The picture of the steps in `steps`, nothing failing.
    const std::vector<uint32_t>& Reference(unsigned steps) {
        auto found = references.find(steps);
        if (found == references.end()) {
            IDirect3DDevice9* device = MakeDevice();
            HRESULT results[kSteps];
            EXPECT_EQ(D3D_OK, RunFrame(device, steps, results));
            found = references.emplace(steps, hoststub::LastFrame().pixels).first;
            EXPECT_EQ(0u, device->Release());
        }
        return found->second;
    }

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    std::vector<ScreenVertex> strip, fan;
    std::vector<Vertex> list;
    std::map<unsigned, std::vector<uint32_t>> references;
    int drawingFailures = 0;  // of Clear and DrawPrimitive, counted from the start
};

TEST_F(FrameOutOfMemory, EachFailedAllocationFailsItsCallAndTheFrameShowsTheRest) {
    const unsigned all = (1u << kSteps) - 1;
    for (uint32_t threads : {1u, 4u}) {
        hoststub::SetDrawingThreads(threads);
        Reference(all);  // the presented frame's storage, made before anything fails
        int failedCalls = 0, droppedFrames = 0;
        for (uint64_t n = 0;; ++n) {
            IDirect3DDevice9* device = MakeDevice();
            ASSERT_NE(nullptr, device);
            const int reportsBefore = hoststub::OutOfMemoryReports();
            drawingFailures = 0;
            HRESULT results[kSteps];
            HRESULT presented = E_FAIL;
            failing::FailAllocations(n);
            try {
                presented = RunFrame(device, all, results);
            } catch (...) {
                failing::StopFailing();
                FAIL() << "allocation " << n << " threw out of the frame, " << threads << " threads";
            }
            const bool failed = failing::StopFailing();
            const std::vector<uint32_t> shown = hoststub::LastFrame().pixels;
            EXPECT_EQ(0u, device->Release());
            if (!failed) {
                EXPECT_EQ(D3D_OK, presented);
                EXPECT_EQ(Reference(all), shown);
                break;
            }
            unsigned succeeded = 0;
            for (int step = 0; step < kSteps; ++step) {
                if (results[step] == D3D_OK) {
                    succeeded |= 1u << step;
                } else {
                    // Or its vertex buffer could not be made, in video memory.
                    EXPECT_TRUE(results[step] == E_OUTOFMEMORY || results[step] == D3DERR_OUTOFVIDEOMEMORY)
                        << "step " << step << ", allocation " << n << ": " << results[step];
                    ++failedCalls;
                }
            }
            // The host is told of every drawing call that failed, and of a
            // frame that lost a chunk.
            const int dropped = presented == D3DERR_DRIVERINTERNALERROR ? 1 : 0;
            EXPECT_EQ(reportsBefore + drawingFailures + dropped, hoststub::OutOfMemoryReports()) << n;
            if (dropped) {
                ++droppedFrames;  // the frame lacks a chunk: not compared
                continue;
            }
            ASSERT_EQ(D3D_OK, presented) << "allocation " << n;
            EXPECT_EQ(Reference(succeeded), shown) << "allocation " << n << " failing, " << threads
                                                   << " threads, steps done " << succeeded;
        }
        // Some of the calls failed, and on the workers some chunks.
        EXPECT_GT(failedCalls, 3) << threads << " threads";
        if (threads > 1) {
            EXPECT_GT(droppedFrames, 0);
        }
    }
    hoststub::SetDrawingThreads(0);
}

struct Shortfall {
    int calls = 0, started = 0, requested = 0;
};
Shortfall s_shortfall;

TEST(WorkersOutOfMemory, APoolRunsOnTheThreadsItCouldStart) {
    raster::SetThreadShortfallHandler([](int started, int requested) {
        ++s_shortfall.calls;
        s_shortfall.started = started;
        s_shortfall.requested = requested;
    });
    uint64_t n = 0;
    for (;; ++n) {
        raster::Workers pool;
        pool.Resize(4);
        std::array<std::atomic<int>, 64> runs{};
        s_shortfall = {};
        failing::FailAllocations(n, 0);  // every allocation from the n-th on: a thread's state too
        pool.Run(0, int(runs.size()), [](void* data, int band) {
            (*static_cast<std::array<std::atomic<int>, 64>*>(data))[size_t(band)]++;
        }, &runs);
        const bool failed = failing::StopFailing();
        for (size_t band = 0; band < runs.size(); ++band) {
            EXPECT_EQ(runs[band].load(), 1) << "band " << band << ", failing from allocation " << n;
        }
        if (!failed) {
            EXPECT_EQ(pool.Threads(), 4);
            EXPECT_EQ(s_shortfall.calls, 0);
            break;
        }
        EXPECT_EQ(s_shortfall.calls, 1) << n;
        EXPECT_EQ(s_shortfall.requested, 4) << n;
        EXPECT_LT(s_shortfall.started, 4) << n;
        EXPECT_EQ(pool.Threads(), s_shortfall.started) << n;
    }
    EXPECT_GE(n, 3u);  // the queues, and a thread's state at least twice
    raster::SetThreadShortfallHandler(nullptr);
}

}  // namespace
}  // namespace d3d9test
