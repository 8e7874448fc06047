#include "device.h"

#include <new>

#include "present.h"
#include "surface.h"
#include "texture.h"
#include "vertex_buffer.h"
#include "vertex_format.h"

namespace d3d9 {
namespace {

// Larger vertex buffers are refused before allocating.
const UINT kLargestVertexBuffer = 256u << 20;

D3DMATRIX Identity() {
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

}  // namespace

HRESULT Device::Create(IDirect3D9* parent, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** out) {
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                              D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS p = *params;
    // Only a windowed swap chain: a full-screen mode is not available here.
    if (!p.Windowed || p.FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
    if (p.BackBufferFormat != D3DFMT_X8R8G8B8 && p.BackBufferFormat != D3DFMT_UNKNOWN)
        return D3DERR_INVALIDCALL;
    if (p.BackBufferCount > 1 || p.MultiSampleType != D3DMULTISAMPLE_NONE ||
        p.MultiSampleQuality != 0 || p.SwapEffect != D3DSWAPEFFECT_DISCARD)
        return D3DERR_INVALIDCALL;
    if (p.Flags & ~DWORD{D3DPRESENTFLAG_LOCKABLE_BACKBUFFER}) return D3DERR_INVALIDCALL;
    if (p.PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT &&
        p.PresentationInterval != D3DPRESENT_INTERVAL_ONE &&
        p.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE)
        return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil && p.AutoDepthStencilFormat != D3DFMT_D16)
        return D3DERR_INVALIDCALL;
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focusWindow;
    int clientWidth = 0, clientHeight = 0;
    if (!window || !host::GetClientSize(window, &clientWidth, &clientHeight))
        return D3DERR_INVALIDCALL;
    // A minimised window has no client area; its back buffer is one pixel.
    if (p.BackBufferWidth == 0) p.BackBufferWidth = clientWidth > 0 ? UINT(clientWidth) : 1;
    if (p.BackBufferHeight == 0) p.BackBufferHeight = clientHeight > 0 ? UINT(clientHeight) : 1;
    if (p.BackBufferWidth > kLargestSide || p.BackBufferHeight > kLargestSide)
        return D3DERR_INVALIDCALL;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;

    Device* device = nullptr;
    try {
        device = new Device(parent, window, p);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;  // the buffers or the renderer's first allocations
    }
    *params = p;
    *out = device;
    return D3D_OK;
}

Device::Device(IDirect3D9* parent, HWND window, const D3DPRESENT_PARAMETERS& params)
    : parent_(parent), window_(window),
      pacing_(params.PresentationInterval == DWORD(D3DPRESENT_INTERVAL_IMMEDIATE)
                  ? host::Pacing::Immediate
                  : host::Pacing::Refresh),
      width_(int(params.BackBufferWidth)),
      height_(int(params.BackBufferHeight)),
      lockableBackBuffer_((params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0),
      depthFormat_(params.EnableAutoDepthStencil ? params.AutoDepthStencilFormat
                                                 : D3DFMT_UNKNOWN),
      colour_(size_t(width_) * size_t(height_), 0),
      world_(Identity()), view_(Identity()), projection_(Identity()) {
    if (depthFormat_ != D3DFMT_UNKNOWN) {
        depth_.assign(colour_.size(), 0xFFFF);
        depthBounds_.assign(size_t(raster::DepthBlockColumns(width_)) * raster::DepthBlockRows(height_),
                            0xFFFF);
    }
    ResetStates(&states_, params.EnableAutoDepthStencil != FALSE);
    viewport_ = D3DVIEWPORT9{0, 0, DWORD(width_), DWORD(height_), 0.0f, 1.0f};
    UseRequestedThreads();
    // Last of what may throw (CreateDevice takes std::bad_alloc as
    // E_OUTOFMEMORY): nothing made before it outlives a throw.
    backBuffer_ = new Surface(this, colour_.data(), UINT(width_), UINT(height_),
                              lockableBackBuffer_);
    parent_->AddRef();
}

// The host's run controls pick the renderer's thread count; with none
// asked for, the renderer's default.
void Device::UseRequestedThreads() {
    raster::SetThreadShortfallHandler(&host::DrawingThreadsShort);
    renderer_.SetThreadCount(int(host::DrawingThreads()));
}

Device::~Device() {
    renderer_.Finish();  // while what it reads is alive
    // Bindings last past the application's references; drop them first.
    if (stream_) stream_->Unbind();
    for (Texture*& texture : textures_)
        if (texture) texture->Unbind();
    delete backBuffer_;
    parent_->Release();
}

ULONG STDMETHODCALLTYPE Device::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE Device::Release() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    if (DWORD(State) >= kRenderStateCount) return D3DERR_INVALIDCALL;
    if (states_.render[State] != Value) {
        states_.render[State] = Value;
        pipelineDirty_ = true;
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                                       DWORD Value) {
    if (Stage >= kStageCount || DWORD(Type) >= kStageStateCount) return D3DERR_INVALIDCALL;
    if (states_.stage[Stage][Type] != Value) {
        states_.stage[Stage][Type] = Value;
        pipelineDirty_ = true;
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type,
                                                  DWORD Value) {
    if (Sampler >= kSamplerCount || DWORD(Type) >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    if (states_.sampler[Sampler][Type] != Value) {
        states_.sampler[Sampler][Type] = Value;
        pipelineDirty_ = true;
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::Present(const RECT* pSourceRect, const RECT* pDestRect,
                                          HWND hDestWindowOverride, const RGNDATA* pDirtyRegion) {
    (void)pDirtyRegion;  // a hint only
    // A discarding swap chain presents whole frames only.
    if (pSourceRect || pDestRect) return D3DERR_INVALIDCALL;
    HWND window = hDestWindowOverride ? hDestWindowOverride : window_;
    renderer_.Finish();
    // Triangles left out of the frame for want of memory when it was drawn:
    // the frame is still shown, and Present says so, as Direct3D 9 does
    // for an error in commands it had batched.
    const bool dropped = renderer_.TakeDropped();
    if (dropped) host::DrawingOutOfMemory("Present");
    const host::RowCopy copy{[](void* renderer, void* target, size_t targetPitch,
                                const void* source, size_t sourcePitch, size_t rowBytes,
                                int rows) {
                                 static_cast<raster::Renderer*>(renderer)->CopyRows(
                                     target, targetPitch, source, sourcePitch, rowBytes, rows);
                             },
                             &renderer_};
    if (!host::PresentFrame(window, colour_.data(), width_, height_, size_t(width_) * 4, copy,
                            pacing_))
        return D3DERR_INVALIDCALL;
    return dropped ? D3DERR_DRIVERINTERNALERROR : D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetTransform(D3DTRANSFORMSTATETYPE State,
                                               const D3DMATRIX* pMatrix) {
    if (!pMatrix) return D3DERR_INVALIDCALL;
    const DWORD state = DWORD(State);
    if (state == D3DTS_WORLD) {
        world_ = *pMatrix;
    } else if (state == D3DTS_VIEW) {
        view_ = *pMatrix;
    } else if (state == D3DTS_PROJECTION) {
        projection_ = *pMatrix;
    } else if ((state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
               (state > DWORD(D3DTS_WORLD) && state < DWORD(D3DTS_WORLDMATRIX(256)))) {
        return D3D_OK;  // texture transforms and vertex blending are off in this pipeline
    } else {
        return D3DERR_INVALIDCALL;
    }
    transformDirty_ = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetFVF(DWORD FVF) {
    if (FVF == fvf_) return D3D_OK;
    VertexLayout layout{};
    if (FVF != 0 && !DescribeFvf(FVF, &layout)) return D3DERR_INVALIDCALL;
    fvf_ = FVF;
    layout_ = layout;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) {
    if (Stage >= kSamplerCount) return D3DERR_INVALIDCALL;
    Texture* texture = nullptr;
    if (pTexture) {
        texture = ExactCast<Texture>(pTexture);
        if (!texture || texture->device() != this) return D3DERR_INVALIDCALL;
    }
    if (texture == textures_[Stage]) return D3D_OK;
    if (texture) texture->Bind();
    if (textures_[Stage]) textures_[Stage]->Unbind();
    textures_[Stage] = texture;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF,
                                                     D3DPOOL Pool,
                                                     IDirect3DVertexBuffer9** ppVertexBuffer,
                                                     HANDLE* pSharedHandle) {
    if (!ppVertexBuffer) return D3DERR_INVALIDCALL;
    *ppVertexBuffer = nullptr;
    if (pSharedHandle) return D3DERR_INVALIDCALL;  // sharing is a Windows Vista feature
    if (Length == 0 || (Usage & ~DWORD{D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC}))
        return D3DERR_INVALIDCALL;
    if (Pool != D3DPOOL_DEFAULT && Pool != D3DPOOL_MANAGED && Pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    VertexLayout layout = layout_;  // the usual case: the FVF in use
    if (FVF != 0) {
        if (FVF != fvf_ && !DescribeFvf(FVF, &layout)) return D3DERR_INVALIDCALL;
        if (Length < UINT(layout.size)) return D3DERR_INVALIDCALL;
    }
    if (Length > kLargestVertexBuffer) return D3DERR_OUTOFVIDEOMEMORY;
    size_t capacity = 0;
    uint8_t* storage = buffers_.Take(Length, &capacity);
    if (!storage) return D3DERR_OUTOFVIDEOMEMORY;
    auto* buffer = new (std::nothrow) VertexBuffer(this, storage, capacity, Length, UINT(layout.size));
    if (!buffer) {
        buffers_.Give(storage, capacity);
        return E_OUTOFMEMORY;
    }
    *ppVertexBuffer = buffer;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetStreamSource(UINT StreamNumber,
                                                  IDirect3DVertexBuffer9* pStreamData,
                                                  UINT OffsetInBytes, UINT Stride) {
    // One stream: the fixed-function pipeline reads an FVF from stream 0.
    if (StreamNumber != 0) return D3DERR_INVALIDCALL;
    VertexBuffer* buffer = nullptr;
    if (pStreamData) {
        buffer = ExactCast<VertexBuffer>(pStreamData);
        if (!buffer || buffer->device() != this) return D3DERR_INVALIDCALL;
    }
    if (buffer != stream_) {
        if (buffer) buffer->Bind();
        if (stream_) stream_->Unbind();
        stream_ = buffer;
    }
    streamOffset_ = OffsetInBytes;
    streamStride_ = Stride;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                                D3DFORMAT Format, D3DPOOL Pool,
                                                IDirect3DTexture9** ppTexture,
                                                HANDLE* pSharedHandle) {
    if (!ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    if (pSharedHandle) return D3DERR_INVALIDCALL;
    const HRESULT valid = Texture::Validate(Width, Height, Levels, Usage, Format, Pool);
    if (FAILED(valid)) return valid;
    try {
        *ppTexture = new Texture(this, Width, Height, Levels, Usage, Format, Pool);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

}  // namespace d3d9
