#include "texture.h"

#include <algorithm>

#include "device.h"

namespace d3d9 {
namespace {

UINT FullChain(UINT width, UINT height) {
    UINT levels = 1;
    for (UINT side = std::max(width, height); side > 1; side /= 2) ++levels;
    return levels;
}

UINT LevelSide(UINT side, UINT level) { return std::max(1u, side >> level); }

}  // namespace

HRESULT Texture::Validate(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool) {
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide)
        return D3DERR_INVALIDCALL;
    if (levels > FullChain(width, height)) return D3DERR_INVALIDCALL;
    if (usage & ~DWORD{D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_DYNAMIC}) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && levels > 1) return D3DERR_INVALIDCALL;
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool)
    : Resource(device, false), width_(width), height_(height), usage_(usage), format_(format),
      pool_(pool) {
    const bool autogen = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    visibleLevels_ = autogen ? 1 : levels == 0 ? FullChain(width, height) : levels;
    texels_.resize(visibleLevels_);
    levels_.resize(visibleLevels_);
    for (UINT level = 0; level < visibleLevels_; ++level) {
        const UINT w = LevelSide(width, level), h = LevelSide(height, level);
        texels_[level].assign(size_t{w} * h, 0);
        levels_[level] = raster::TextureLevel{texels_[level].data(), int(w), int(h)};
    }
    raster_ = raster::Texture{levels_.data(), int(visibleLevels_), format == D3DFMT_X8R8G8B8};
    locked_.assign(visibleLevels_, 0);
    writable_.assign(visibleLevels_, 0);
}

HRESULT STDMETHODCALLTYPE Texture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    if (!pDesc || Level >= visibleLevels_) return D3DERR_INVALIDCALL;
    *pDesc = D3DSURFACE_DESC();
    pDesc->Format = format_;
    pDesc->Type = D3DRTYPE_SURFACE;
    pDesc->Usage = usage_;
    pDesc->Pool = pool_;
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->Width = LevelSide(width_, Level);
    pDesc->Height = LevelSide(height_, Level);
    return D3D_OK;
}

Texture::~Texture() { device()->FinishDrawing(); }

HRESULT STDMETHODCALLTYPE Texture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect,
                                            const RECT* pRect, DWORD Flags) {
    if (!pLockedRect || Level >= visibleLevels_ || locked_[Level]) return D3DERR_INVALIDCALL;
    const LONG w = LONG(LevelSide(width_, Level)), h = LONG(LevelSide(height_, Level));
    LONG left = 0, top = 0;
    if (pRect) {
        if (pRect->left < 0 || pRect->top < 0 || pRect->left >= pRect->right ||
            pRect->top >= pRect->bottom || pRect->right > w || pRect->bottom > h)
            return D3DERR_INVALIDCALL;
        left = pRect->left;
        top = pRect->top;
    }
    // Draws recorded before the lock see the texels as they were.
    device()->FinishDrawing();
    locked_[Level] = 1;
    writable_[Level] = (Flags & D3DLOCK_READONLY) ? 0 : 1;
    pLockedRect->Pitch = INT(w * 4);
    pLockedRect->pBits = texels_[Level].data() + size_t(top) * size_t(w) + size_t(left);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Texture::UnlockRect(UINT Level) {
    if (Level >= visibleLevels_ || !locked_[Level]) return D3DERR_INVALIDCALL;
    locked_[Level] = 0;
    if (writable_[Level] && Level == 0) opacityStale_ = !raster_.ignoreAlpha;
    return D3D_OK;
}

const raster::Texture& Texture::PrepareForSampling() {
    if (opacityStale_) {
        const std::vector<uint32_t>& level0 = texels_[0];
        raster_.opaque = std::all_of(level0.begin(), level0.end(),
                                     [](uint32_t texel) { return texel >= 0xFF000000u; });
        opacityStale_ = false;
    }
    return raster_;
}

}  // namespace d3d9
