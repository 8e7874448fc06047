// IDirect3DSurface9: the device's back buffer (implicit, lockable only when
// asked for at creation) or an offscreen plain surface for readback.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

#include "resource.h"

namespace d3d9 {

class Surface final : public IDirect3DSurface9, public Resource {
public:
    // The back buffer: pixels owned by the device.
    Surface(Device* device, uint32_t* pixels, UINT width, UINT height, bool lockable);
    // An offscreen plain surface with pixels of its own.
    Surface(Device* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool);

    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefResource(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseResource(); }
    HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                                       DWORD Flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect() override;

    uint32_t* pixels() const { return pixels_; }
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    D3DPOOL pool() const { return pool_; }
    bool locked() const { return locked_; }

private:
    std::vector<uint32_t> own_;
    uint32_t* pixels_;
    UINT width_;
    UINT height_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    DWORD usage_;
    bool lockable_;
    bool locked_ = false;
};

}  // namespace d3d9
