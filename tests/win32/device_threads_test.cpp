// HOST_THREADS reaches the software device through the host's run controls:
// a device made after the controls change draws with their thread count, on
// threads of its own that go with it.
#include "host_fixture.h"

#include <d3d9.h>
#include <dirent.h>

#include <chrono>
#include <thread>

#include "raster.h"

namespace {

// The threads of this process, as the kernel lists them.
int ProcessThreads() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// The process's threads once they number `expected`, or after two seconds
// whatever they number: a thread that was joined may still be listed for a
// moment as it exits, and one that was started a moment before it runs.
int ThreadsOnceThereAre(int expected) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int count = ProcessThreads();
    while (count != expected && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = ProcessThreads();
    }
    return count;
}

class DeviceThreadsTest : public HostTest {
protected:
    void TearDown() override {
        raster::SetThreadCount(0);
        HostTest::TearDown();
    }

    // Makes a device on a new window with these controls in force, clears and
    // presents with it, and gives the number of threads it added meanwhile,
    // plus the calling one (waiting a moment for `expected`). Its threads must
    // be gone once it is released.
    int ThreadsOfADeviceWith(uint32_t threads, int expected) {
        host::RunControls controls;
        controls.threads = threads;
        Reset(controls);
        RegisterClasses();
        const HWND window = Create("First");
        EXPECT_NE(window, nullptr);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        EXPECT_NE(d3d, nullptr);
        if (!window || !d3d) return -1;
        D3DPRESENT_PARAMETERS params = {};
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        IDirect3DDevice9* device = nullptr;
        const int before = ProcessThreads();
        EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
        int count = -1;
        if (device) {
            EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
            EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            count = ThreadsOnceThereAre(before + expected - 1) - before + 1;
            EXPECT_EQ(device->Release(), 0u);
            EXPECT_EQ(ThreadsOnceThereAre(before), before);
        }
        EXPECT_EQ(d3d->Release(), 0u);
        return count;
    }
};

TEST_F(DeviceThreadsTest, TheRunControlsSetTheDevicesThreadCount) {
    raster::SetThreadCount(0);
    const int byDefault = raster::ThreadCount();
    ASSERT_GT(ProcessThreads(), 0);
    struct Case {
        uint32_t threads;  // as HOST_THREADS gives it; 0 when unset
        int expected;
    };
    const Case cases[] = {{3, 3}, {1, 1}, {64, 64}, {0, byDefault}, {2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        // Whatever the renderer's shared threads are, the controls decide.
        raster::SetThreadCount(c.expected == 1 ? 2 : 1);
        EXPECT_EQ(ThreadsOfADeviceWith(c.threads, c.expected), c.expected);
    }
}

}  // namespace
