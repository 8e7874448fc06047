// Clear and the viewport it is clipped to.
#include <algorithm>

#include "device.h"

namespace d3d9 {

raster::Target Device::MakeTarget() const {
    raster::Target target;
    target.colour = raster::ColourBuffer{const_cast<uint32_t*>(colour_.data()), width_, height_,
                                         width_};
    target.depth = raster::DepthBuffer{
        depth_.empty() ? nullptr : const_cast<uint16_t*>(depth_.data()), width_, height_, width_,
        depthBounds_.empty() ? nullptr : const_cast<uint16_t*>(depthBounds_.data())};
    target.viewport = raster::Viewport{int(viewport_.X), int(viewport_.Y), int(viewport_.Width),
                                       int(viewport_.Height), viewport_.MinZ, viewport_.MaxZ};
    return target;
}

HRESULT STDMETHODCALLTYPE Device::SetViewport(const D3DVIEWPORT9* pViewport) {
    if (!pViewport) return D3DERR_INVALIDCALL;
    const D3DVIEWPORT9& v = *pViewport;
    if (v.Width == 0 || v.Height == 0 || v.X >= DWORD(width_) || v.Y >= DWORD(height_) ||
        v.Width > DWORD(width_) - v.X || v.Height > DWORD(height_) - v.Y)
        return D3DERR_INVALIDCALL;
    if (!(v.MinZ >= 0.0f && v.MinZ <= 1.0f && v.MaxZ >= 0.0f && v.MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    viewport_ = v;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetViewport(D3DVIEWPORT9* pViewport) {
    if (!pViewport) return D3DERR_INVALIDCALL;
    *pViewport = viewport_;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags,
                                        D3DCOLOR Color, float Z, DWORD Stencil) {
    (void)Stencil;  // no depth format here carries stencil bits
    const DWORD known = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    if (Flags == 0 || (Flags & ~known)) return D3DERR_INVALIDCALL;
    if ((Flags & D3DCLEAR_ZBUFFER) && depthFormat_ == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
    // Neither no depth buffer nor D16 has stencil bits.
    if (Flags & D3DCLEAR_STENCIL) return D3DERR_INVALIDCALL;
    // Direct3D 9 accepts a count without rectangles and clears nothing.
    if (Count != 0 && !pRects) return D3D_OK;

    const float z = Z > 0.0f ? std::min(Z, 1.0f) : 0.0f;  // NaN counts as 0
    const uint16_t depth = static_cast<uint16_t>(z * 65535.0f + 0.5f);
    const raster::Target target = MakeTarget();
    const raster::Rect view{int(viewport_.X), int(viewport_.Y), int(viewport_.X + viewport_.Width),
                            int(viewport_.Y + viewport_.Height)};
    const DWORD count = pRects ? Count : 1;
    // Room for every rectangle first: out of memory, nothing is cleared.
    const size_t fills = ((Flags & D3DCLEAR_TARGET) ? 1 : 0) + ((Flags & D3DCLEAR_ZBUFFER) ? 1 : 0);
    if (!renderer_.RoomForFills(size_t(count) * fills)) return OutOfMemory("Clear");
    for (DWORD i = 0; i < count; ++i) {
        raster::Rect rect = view;
        if (pRects) {
            rect.left = std::max<LONG>(pRects[i].x1, view.left);
            rect.top = std::max<LONG>(pRects[i].y1, view.top);
            rect.right = std::min<LONG>(pRects[i].x2, view.right);
            rect.bottom = std::min<LONG>(pRects[i].y2, view.bottom);
            if (rect.left >= rect.right || rect.top >= rect.bottom) continue;
        }
        if ((Flags & D3DCLEAR_TARGET) && !renderer_.FillColour(target.colour, rect, Color))
            return OutOfMemory("Clear");
        if ((Flags & D3DCLEAR_ZBUFFER) && !renderer_.FillDepth(target.depth, rect, depth))
            return OutOfMemory("Clear");
    }
    return D3D_OK;
}

}  // namespace d3d9
