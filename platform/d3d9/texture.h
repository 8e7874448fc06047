// IDirect3DTexture9 in 32-bit formats. With D3DUSAGE_AUTOGENMIPMAP the
// application sees level 0 only, as in Direct3D 9; no lower level is kept,
// since draws sample level 0 alone (a mip filter is refused).
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

#include "raster.h"
#include "resource.h"

namespace d3d9 {

class Texture final : public IDirect3DTexture9, public Resource {
public:
    // Checks the arguments of IDirect3DDevice9::CreateTexture; D3D_OK or the error.
    static HRESULT Validate(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                            D3DPOOL pool);
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool);

    // Recorded draws that sample it are drawn first.
    ~Texture() override;

    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefResource(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseResource(); }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return visibleLevels_; }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT STDMETHODCALLTYPE LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                                       DWORD Flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT Level) override;

    // The texture as the renderer samples it.
    const raster::Texture& PrepareForSampling();

private:
    UINT width_;
    UINT height_;
    UINT visibleLevels_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    std::vector<std::vector<uint32_t>> texels_;
    std::vector<raster::TextureLevel> levels_;
    raster::Texture raster_;
    std::vector<uint8_t> locked_;    // per visible level
    std::vector<uint8_t> writable_;  // the lock may change texels
    bool opacityStale_ = false;      // level 0 was written since its alphas were read
};

}  // namespace d3d9
