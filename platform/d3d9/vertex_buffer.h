// IDirect3DVertexBuffer9: bytes in memory recycled through the device, since
// the engine makes and drops one buffer per mesh every frame.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <cstdint>

#include "resource.h"

namespace d3d9 {

class VertexBuffer final : public IDirect3DVertexBuffer9, public Resource {
public:
    // vertexSize: the bytes of a vertex of the format it was made for, 0
    // if none.
    VertexBuffer(Device* device, uint8_t* storage, size_t capacity, UINT length, UINT vertexSize);
    ~VertexBuffer() override;

    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefResource(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseResource(); }
    HRESULT STDMETHODCALLTYPE Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData,
                                   DWORD Flags) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;

    const uint8_t* data() const { return storage_; }
    UINT length() const { return length_; }

private:
    uint8_t* storage_;
    size_t capacity_;
    UINT length_;
    UINT vertexSize_;
    int locks_ = 0;
};

}  // namespace d3d9
