// IDirect3DDevice9: the software device. A windowed swap chain of one
// X8R8G8B8 back buffer, an optional D16 depth buffer, the fixed-function
// states, and drawing through the renderer core.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

#include "buffer_pool.h"
#include "present.h"
#include "raster.h"
#include "states.h"
#include "vertex_format.h"

namespace d3d9 {

// The largest width or height of any surface the device makes: the back
// buffer, offscreen surfaces and textures. Larger ones are refused before
// anything is allocated.
const UINT kLargestSide = 4096;

class Surface;
class Texture;
class VertexBuffer;

class Device final : public IDirect3DDevice9 {
public:
    // Checks the creation arguments, fills in what the application left to
    // the device (size, format, count) and makes the device.
    static HRESULT Create(IDirect3D9* parent, HWND focusWindow, DWORD behaviorFlags,
                          D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** out);

    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                                   DWORD Value) override;
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type,
                                              DWORD Value) override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags,
                                    D3DCOLOR Color, float Z, DWORD Stencil) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE Present(const RECT* pSourceRect, const RECT* pDestRect,
                                      HWND hDestWindowOverride,
                                      const RGNDATA* pDirtyRegion) override;
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE State,
                                           const D3DMATRIX* pMatrix) override;
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD FVF) override;
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF,
                                                 D3DPOOL Pool,
                                                 IDirect3DVertexBuffer9** ppVertexBuffer,
                                                 HANDLE* pSharedHandle) override;
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT StreamNumber,
                                              IDirect3DVertexBuffer9* pStreamData,
                                              UINT OffsetInBytes, UINT Stride) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                            UINT PrimitiveCount) override;
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool,
                                            IDirect3DTexture9** ppTexture,
                                            HANDLE* pSharedHandle) override;
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* pViewport) override;
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT iSwapChain, UINT iBackBuffer,
                                            D3DBACKBUFFER_TYPE Type,
                                            IDirect3DSurface9** ppBackBuffer) override;
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT Width, UINT Height,
                                                          D3DFORMAT Format, D3DPOOL Pool,
                                                          IDirect3DSurface9** ppSurface,
                                                          HANDLE* pSharedHandle) override;
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                                  IDirect3DSurface9* pDestSurface) override;

    BufferPool& buffers() { return buffers_; }
    // Draws what the renderer holds: before anything reads the back buffer
    // or changes or frees what a recorded draw reads.
    void FinishDrawing() { renderer_.Finish(); }
    // A vertex buffer is locked to write `count` vertices, to be drawn next
    // as a rule: the renderer may draw what it holds meanwhile.
    void VerticesComing(size_t count) { renderer_.Upcoming(count); }

private:
    void UseRequestedThreads();
    Device(IDirect3D9* parent, HWND window, const D3DPRESENT_PARAMETERS& params);
    ~Device();

    raster::Target MakeTarget() const;
    // The result of a call that ran out of memory, the host told of it.
    static HRESULT OutOfMemory(const char* call) {
        host::DrawingOutOfMemory(call);
        return E_OUTOFMEMORY;
    }
    void UpdateTransform();
    // Makes `count` vertices of the stream, from `first` on: model positions,
    // or clip positions for screen-space vertices.
    void MakeVertices(const uint8_t* first, size_t count, raster::ClipVertex* made) const;
    // Writes triangles from .. from + count - 1 of the primitives whose first
    // vertex is at `first` to `list` (count * 3 vertices); strips and fans
    // through scratch_, of count + 2 vertices.
    void AssembleTriangles(D3DPRIMITIVETYPE type, const uint8_t* first, UINT from, UINT count,
                           raster::ClipVertex* list);

    ULONG refs_ = 1;
    IDirect3D9* parent_;
    HWND window_;
    // INTERVAL_ONE and DEFAULT wait for the display's refresh; IMMEDIATE does not.
    host::Pacing pacing_;
    int width_;
    int height_;
    bool lockableBackBuffer_;
    D3DFORMAT depthFormat_;  // D3DFMT_UNKNOWN: no depth buffer
    std::vector<uint32_t> colour_;
    std::vector<uint16_t> depth_;
    std::vector<uint16_t> depthBounds_;  // per 8 x 8 block: no depth there is greater
    Surface* backBuffer_ = nullptr;

    States states_;
    D3DMATRIX world_;
    D3DMATRIX view_;
    D3DMATRIX projection_;
    float clipFromModel_[4][4];
    bool transformDirty_ = true;
    D3DVIEWPORT9 viewport_;
    bool inScene_ = false;

    DWORD fvf_ = 0;
    VertexLayout layout_{};  // fvf_'s
    VertexBuffer* stream_ = nullptr;
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    Texture* textures_[kSamplerCount] = {};

    bool pipelineDirty_ = true;
    HRESULT pipelineResult_ = D3D_OK;
    raster::PipelineState pipeline_;

    std::vector<raster::ClipVertex> scratch_;  // a strip's or fan's vertices
    BufferPool buffers_;
    // Clears and draws wait here for Present or a read of what they wrote.
    raster::Renderer renderer_;
};

}  // namespace d3d9
