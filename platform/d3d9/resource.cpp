#include "resource.h"

#include "device.h"

namespace d3d9 {

Resource::Resource(Device* device, bool implicit)
    : device_(device), implicit_(implicit), refs_(implicit ? 0 : 1) {
    if (!implicit_) device_->AddRef();
}

ULONG Resource::AddRefResource() {
    if (refs_ == 0) device_->AddRef();
    return ++refs_;
}

ULONG Resource::ReleaseResource() {
    if (refs_ == 0) return 0;  // over-release: ignored rather than freeing twice
    if (--refs_ > 0) return refs_;
    Device* device = device_;
    if (!implicit_ && binds_ == 0) delete this;
    // May free the device, which then drops its bindings and so this object.
    device->Release();
    return 0;
}

void Resource::Unbind() {
    if (binds_ > 0 && --binds_ == 0 && refs_ == 0 && !implicit_) delete this;
}

}  // namespace d3d9
