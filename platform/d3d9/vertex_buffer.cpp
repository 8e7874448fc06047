#include "vertex_buffer.h"

#include "device.h"

namespace d3d9 {

VertexBuffer::VertexBuffer(Device* device, uint8_t* storage, size_t capacity, UINT length,
                           UINT vertexSize)
    : Resource(device, false), storage_(storage), capacity_(capacity), length_(length),
      vertexSize_(vertexSize) {}

VertexBuffer::~VertexBuffer() { device()->buffers().Give(storage_, capacity_); }

HRESULT STDMETHODCALLTYPE VertexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData,
                                             DWORD Flags) {
    (void)Flags;  // DISCARD and NOOVERWRITE change nothing: there is no GPU to wait for
    if (!ppbData || OffsetToLock > length_) return D3DERR_INVALIDCALL;
    // A size of 0 locks from the offset to the end.
    const uint64_t size = SizeToLock ? SizeToLock : uint64_t{length_} - OffsetToLock;
    if (uint64_t{OffsetToLock} + size > length_) return D3DERR_INVALIDCALL;
    ++locks_;
    *ppbData = storage_ + OffsetToLock;
    if (vertexSize_ > 0) device()->VerticesComing(size_t(size / vertexSize_));
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE VertexBuffer::Unlock() {
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    --locks_;
    return D3D_OK;
}

}  // namespace d3d9
