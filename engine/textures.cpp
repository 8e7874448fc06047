// Textures: 32-bit ARGB, made, locked, unlocked and given back by the caller.
#include "oxu_impl.h"

TextureHandle OXU_Impl::CreateTexture(uint32_t width, uint32_t height) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(width, height, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED, &texture, nullptr))) {
        Log("Can't create texture!");
        return nullptr;
    }
    return texture;
}

// Level 0 is taken to be rows of 4 * width bytes; the pitch is not handed out.
void* OXU_Impl::LockTexture(TextureHandle texture, bool readOnly, int32_t x, int32_t y,
                            int32_t width, int32_t height) {
    if (!texture) return nullptr;

    D3DSURFACE_DESC desc = {};
    if (FAILED(texture->GetLevelDesc(0, &desc))) return nullptr;
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return nullptr;

    RECT region = {};
    const RECT* rect = nullptr;
    if (width != 0 && height != 0) {
        // Only a region within level 0 is asked for: a Direct3D 9 device
        // need not check it, and what it granted outside would be written
        // past the texture. The edges are computed wide, so none wraps.
        const int64_t right = static_cast<int64_t>(x) + width;
        const int64_t bottom = static_cast<int64_t>(y) + height;
        if (x < 0 || y < 0 || width < 0 || height < 0 || right > static_cast<int64_t>(desc.Width) ||
            bottom > static_cast<int64_t>(desc.Height)) {
            Log("Can't lock texture");
            return nullptr;
        }
        region.left = x;
        region.top = y;
        region.right = static_cast<LONG>(right);
        region.bottom = static_cast<LONG>(bottom);
        rect = &region;
    }

    D3DLOCKED_RECT locked = {};
    if (FAILED(texture->LockRect(0, &locked, rect, readOnly ? D3DLOCK_READONLY : 0))) {
        Log("Can't lock texture");
        return nullptr;
    }
    return locked.pBits;
}

void OXU_Impl::UnlockTexture(TextureHandle texture) {
    if (texture) texture->UnlockRect(0);
}

void OXU_Impl::ReleaseTexture(TextureHandle texture) {
    if (texture) texture->Release();
}
