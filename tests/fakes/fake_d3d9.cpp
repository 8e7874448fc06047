// The recording Direct3D 9 object, device, vertex buffers and textures.
#include "fake_state.h"

#include <cstring>
#include <stdexcept>

namespace fake {
namespace {

std::string Rect(const RECT* rect) {
    if (!rect) return "null";
    return Format("{%d, %d, %d, %d}", static_cast<int>(rect->left), static_cast<int>(rect->top),
                  static_cast<int>(rect->right), static_cast<int>(rect->bottom));
}

unsigned U(DWORD value) { return static_cast<unsigned>(value); }

// Larger vertex buffers fail as if video memory ran out.
const UINT kLargestBuffer = 64u << 20;

class VertexBuffer final : public IDirect3DVertexBuffer9, public Object {
public:
    explicit VertexBuffer(UINT length)
        : Object("IDirect3DVertexBuffer9", "vb"), data(length) {}
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefObject(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(); }

    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** ppbData, DWORD flags) override {
        Record(Format("IDirect3DVertexBuffer9::Lock(%s, %u, %u, %u)", name().c_str(), offset,
                      size, U(flags)));
        const uint64_t end = uint64_t{offset} + (size ? size : data.size() - offset);
        if (state().script.vertexBufferLockFails || offset > data.size() || end > data.size()) {
            *ppbData = nullptr;
            return D3DERR_INVALIDCALL;
        }
        *ppbData = data.data() + offset;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override {
        Record(Format("IDirect3DVertexBuffer9::Unlock(%s)", name().c_str()));
        return D3D_OK;
    }

    std::vector<uint8_t> data;
};

class Texture final : public IDirect3DTexture9, public Object {
public:
    Texture(UINT w, UINT h, D3DFORMAT f)
        : Object("IDirect3DTexture9", "tex"), width(w), height(h), format(f),
          texels(size_t{w} * h) {}
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefObject(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(); }

    DWORD STDMETHODCALLTYPE GetLevelCount() override {
        Record(Format("IDirect3DTexture9::GetLevelCount(%s)", name().c_str()));
        return 1;
    }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        Record(Format("IDirect3DTexture9::GetLevelDesc(%s, %u)", name().c_str(), level));
        if (level != 0) return D3DERR_INVALIDCALL;
        const HRESULT result = state().script.levelDescResult;
        if (FAILED(result)) return result;
        *desc = D3DSURFACE_DESC();
        desc->Format = format;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = D3DUSAGE_AUTOGENMIPMAP;
        desc->Pool = D3DPOOL_MANAGED;
        desc->Width = width;
        desc->Height = height;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                       DWORD flags) override {
        Record(Format("IDirect3DTexture9::LockRect(%s, %u, %s, 0x%X)", name().c_str(), level,
                      Rect(rect).c_str(), U(flags)));
        const bool inside = !rect || (rect->left >= 0 && rect->top >= 0 &&
                                      rect->left < rect->right && rect->top < rect->bottom &&
                                      UINT(rect->right) <= width && UINT(rect->bottom) <= height);
        if (state().script.textureLockFails || level != 0 || !inside) return D3DERR_INVALIDCALL;
        const size_t first = rect ? size_t(rect->top) * width + size_t(rect->left) : 0;
        locked->pBits = texels.data() + first;
        locked->Pitch = static_cast<INT>(width * 4);
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) override {
        Record(Format("IDirect3DTexture9::UnlockRect(%s, %u)", name().c_str(), level));
        return D3D_OK;
    }

    UINT width, height;
    D3DFORMAT format;
    std::vector<uint32_t> texels;
};

class Device final : public IDirect3DDevice9, public Object {
public:
    Device() : Object("IDirect3DDevice9", "device") {}
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefObject(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(); }

    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        Record(Format("SetRenderState(%d, %u)", static_cast<int>(s), U(v)));
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t,
                                                   DWORD v) override {
        Record(Format("SetTextureStageState(%u, %d, %u)", U(stage), static_cast<int>(t), U(v)));
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE t,
                                              DWORD v) override {
        Record(Format("SetSamplerState(%u, %d, %u)", U(sampler), static_cast<int>(t), U(v)));
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags,
                                    D3DCOLOR color, float z, DWORD stencil) override {
        Record(Format("Clear(%u, %s, %u, 0x%08X, %.9g, %u)", U(count), rects ? "rects" : "null",
                      U(flags), U(color), static_cast<double>(z), U(stencil)));
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override {
        Record("BeginScene()");
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE EndScene() override {
        Record("EndScene()");
        return state().script.endSceneResult;
    }
    HRESULT STDMETHODCALLTYPE Present(const RECT* source, const RECT* dest, HWND override_,
                                      const RGNDATA* dirty) override {
        Record(Format("Present(%s, %s, %s, %s)", Rect(source).c_str(), Rect(dest).c_str(),
                      override_ ? "window" : "null", dirty ? "region" : "null"));
        const int presents = ++state().presents;
        if (state().script.onPresent) state().script.onPresent(presents);
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) override {
        Record(Format("SetTransform(%d)", static_cast<int>(s)));
        state().transforms[s] = *m;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override {
        Record(Format("SetFVF(0x%X)", U(fvf)));
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture9* t) override {
        Record(Format("SetTexture(%u, %s)", U(stage), Name(t).c_str()));
        if (stage == 0) texture = Name(t);
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** out,
                                                 HANDLE* shared) override {
        Record(Format("CreateVertexBuffer(%u, %u, 0x%X, %d%s)", length, U(usage), U(fvf),
                      static_cast<int>(pool), shared ? ", shared" : ""));
        const int n = ++state().vertexBuffersRequested;
        *out = nullptr;
        if (n == state().script.vertexBufferFailsAt) return D3DERR_OUTOFVIDEOMEMORY;
        if (length == 0) return D3DERR_INVALIDCALL;
        if (length > kLargestBuffer) return D3DERR_OUTOFVIDEOMEMORY;
        *out = Make<VertexBuffer>(length);
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT n, IDirect3DVertexBuffer9* vb, UINT offset,
                                              UINT stride) override {
        Record(Format("SetStreamSource(%u, %s, %u, %u)", n, Name(vb).c_str(), offset, stride));
        if (n == 0) stream = static_cast<VertexBuffer*>(vb);
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT start,
                                            UINT count) override {
        Record(Format("DrawPrimitive(%d, %u, %u)", static_cast<int>(type), start, count));
        state().draws.push_back(
            Draw{stream ? stream->data : std::vector<uint8_t>(), texture, count});
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT w, UINT h, UINT levels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DTexture9** out, HANDLE* shared) override {
        Record(Format("CreateTexture(%u, %u, %u, 0x%X, %d, %d%s)", w, h, levels, U(usage),
                      static_cast<int>(format), static_cast<int>(pool), shared ? ", shared" : ""));
        *out = nullptr;
        if (state().script.textureCreateFails || w == 0 || h == 0) return D3DERR_INVALIDCALL;
        *out = Make<Texture>(w, h, state().script.textureFormat);
        return D3D_OK;
    }

    // Readback and viewports are not used by the engine: recorded and refused.
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9*) override {
        Record("SetViewport()");
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9*) override {
        Record("GetViewport()");
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type,
                                            IDirect3DSurface9** out) override {
        Record(Format("GetBackBuffer(%u, %u, %d)", chain, index, static_cast<int>(type)));
        if (out) *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT format,
                                                          D3DPOOL pool, IDirect3DSurface9** out,
                                                          HANDLE*) override {
        Record(Format("CreateOffscreenPlainSurface(%u, %u, %d, %d)", w, h,
                      static_cast<int>(format), static_cast<int>(pool)));
        if (out) *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9*,
                                                  IDirect3DSurface9*) override {
        Record("GetRenderTargetData()");
        return D3DERR_INVALIDCALL;
    }

private:
    VertexBuffer* stream = nullptr;
    std::string texture = "null";
};

class Direct3D final : public IDirect3D9, public Object {
public:
    Direct3D() : Object("IDirect3D9", "d3d") {}
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefObject(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(); }

    HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus,
                                           DWORD flags, D3DPRESENT_PARAMETERS* params,
                                           IDirect3DDevice9** out) override {
        Record(Format("IDirect3D9::CreateDevice(%u, %d, %s, 0x%X)", adapter,
                      static_cast<int>(type), focus ? "window" : "null", U(flags)));
        state().presentParams.push_back(*params);
        HRESULT result = D3D_OK;
        if (!state().script.createDeviceResults.empty()) {
            result = state().script.createDeviceResults.front();
            state().script.createDeviceResults.pop_front();
        }
        *out = SUCCEEDED(result) ? Make<Device>() : nullptr;
        return result;
    }
};

}  // namespace

const std::vector<uint32_t>& TexelsOf(IDirect3DTexture9* texture) {
    auto* fakeTexture = dynamic_cast<Texture*>(texture);
    if (!fakeTexture) throw std::invalid_argument("not a texture of the fake device");
    return fakeTexture->texels;
}

}  // namespace fake

extern "C" IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion) {
    fake::Record(fake::Format("Direct3DCreate9(%u)", SDKVersion));
    if (fake::script().direct3DCreateFails || SDKVersion != D3D_SDK_VERSION) return nullptr;
    return fake::Make<fake::Direct3D>();
}
