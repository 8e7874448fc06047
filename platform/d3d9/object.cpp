// IDirect3D9 and Direct3DCreate9: one adapter, the software device behind
// both the HAL and the reference device types.
#include <d3d9.h>

#include <new>

#include "device.h"

namespace d3d9 {
namespace {

class Direct3D final : public IDirect3D9 {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        if (refs_ == 0) return 0;
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType,
                                           HWND hFocusWindow, DWORD BehaviorFlags,
                                           D3DPRESENT_PARAMETERS* pPresentationParameters,
                                           IDirect3DDevice9** ppReturnedDeviceInterface) override {
        if (!ppReturnedDeviceInterface) return D3DERR_INVALIDCALL;
        *ppReturnedDeviceInterface = nullptr;
        if (Adapter != D3DADAPTER_DEFAULT || !pPresentationParameters) return D3DERR_INVALIDCALL;
        if (DeviceType != D3DDEVTYPE_HAL && DeviceType != D3DDEVTYPE_REF)
            return D3DERR_INVALIDCALL;
        return Device::Create(this, hFocusWindow, BehaviorFlags, pPresentationParameters,
                              ppReturnedDeviceInterface);
    }

private:
    ~Direct3D() = default;
    ULONG refs_ = 1;
};

}  // namespace
}  // namespace d3d9

extern "C" IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion) {
    if (SDKVersion != D3D_SDK_VERSION) return nullptr;
    return new (std::nothrow) d3d9::Direct3D();
}
