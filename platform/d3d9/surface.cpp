#include "surface.h"

#include "device.h"

namespace d3d9 {

Surface::Surface(Device* device, uint32_t* pixels, UINT width, UINT height, bool lockable)
    : Resource(device, true), pixels_(pixels), width_(width), height_(height),
      format_(D3DFMT_X8R8G8B8), pool_(D3DPOOL_DEFAULT), usage_(D3DUSAGE_RENDERTARGET),
      lockable_(lockable) {}

Surface::Surface(Device* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool)
    : Resource(device, false), own_(size_t{width} * height, 0), pixels_(own_.data()),
      width_(width), height_(height), format_(format), pool_(pool), usage_(0), lockable_(true) {}

HRESULT STDMETHODCALLTYPE Surface::GetDesc(D3DSURFACE_DESC* pDesc) {
    if (!pDesc) return D3DERR_INVALIDCALL;
    *pDesc = D3DSURFACE_DESC();
    pDesc->Format = format_;
    pDesc->Type = D3DRTYPE_SURFACE;
    pDesc->Usage = usage_;
    pDesc->Pool = pool_;
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->Width = width_;
    pDesc->Height = height_;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Surface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                                            DWORD Flags) {
    (void)Flags;
    if (!pLockedRect || !lockable_ || locked_) return D3DERR_INVALIDCALL;
    LONG left = 0, top = 0;
    if (pRect) {
        if (pRect->left < 0 || pRect->top < 0 || pRect->left >= pRect->right ||
            pRect->top >= pRect->bottom || pRect->right > LONG(width_) ||
            pRect->bottom > LONG(height_))
            return D3DERR_INVALIDCALL;
        left = pRect->left;
        top = pRect->top;
    }
    device()->FinishDrawing();  // the back buffer holds every draw before it
    locked_ = true;
    pLockedRect->Pitch = INT(width_ * 4);
    pLockedRect->pBits = pixels_ + size_t(top) * width_ + size_t(left);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Surface::UnlockRect() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

}  // namespace d3d9
