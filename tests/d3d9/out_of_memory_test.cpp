// The device and the renderer's threads when memory runs out: every
// allocation of CreateDevice failed in turn gives E_OUTOFMEMORY and no
// device, never an exception; a pool that cannot start all its threads runs
// on those it got.
#include <array>
#include <atomic>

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
