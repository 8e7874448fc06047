// The device when memory runs out: every allocation of CreateDevice failed
// in turn gives E_OUTOFMEMORY and no device, never an exception.
#include "device_fixture.h"
#include "failing_allocations.h"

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

}  // namespace
}  // namespace d3d9test
