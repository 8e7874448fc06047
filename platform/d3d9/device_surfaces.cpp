// Readback: the back buffer as a surface, system-memory copies of it.
#include <cstring>
#include <new>

#include "device.h"
#include "surface.h"

namespace d3d9 {

HRESULT STDMETHODCALLTYPE Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer,
                                                D3DBACKBUFFER_TYPE Type,
                                                IDirect3DSurface9** ppBackBuffer) {
    if (!ppBackBuffer) return D3DERR_INVALIDCALL;
    *ppBackBuffer = nullptr;
    if (iSwapChain != 0 || iBackBuffer != 0 || Type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *ppBackBuffer = backBuffer_;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateOffscreenPlainSurface(UINT Width, UINT Height,
                                                              D3DFORMAT Format, D3DPOOL Pool,
                                                              IDirect3DSurface9** ppSurface,
                                                              HANDLE* pSharedHandle) {
    if (!ppSurface) return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    if (pSharedHandle) return D3DERR_INVALIDCALL;
    if (Width == 0 || Height == 0 || Width > kLargestSide || Height > kLargestSide)
        return D3DERR_INVALIDCALL;
    if (Format != D3DFMT_X8R8G8B8 && Format != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
    if (Pool != D3DPOOL_SYSTEMMEM && Pool != D3DPOOL_SCRATCH && Pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    try {
        *ppSurface = new Surface(this, Width, Height, Format, Pool);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                                      IDirect3DSurface9* pDestSurface) {
    if (!pRenderTarget || !pDestSurface || pRenderTarget != backBuffer_)
        return D3DERR_INVALIDCALL;
    auto* dest = dynamic_cast<Surface*>(pDestSurface);
    if (!dest || dest == backBuffer_ || dest->device() != this) return D3DERR_INVALIDCALL;
    if (dest->pool() != D3DPOOL_SYSTEMMEM || dest->locked() || dest->width() != UINT(width_) ||
        dest->height() != UINT(height_) || dest->format() != backBuffer_->format())
        return D3DERR_INVALIDCALL;
    renderer_.Finish();
    std::memcpy(dest->pixels(), colour_.data(), colour_.size() * sizeof(uint32_t));
    return D3D_OK;
}

}  // namespace d3d9
