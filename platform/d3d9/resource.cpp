#include "resource.h"

#include "device.h"

namespace d3d9 {

Resource::Resource(Device* device, bool implicit)
    : device_(device), implicit_(implicit), refs_(implicit ? 0 : 1) {
    if (!implicit_) {
        device_->AddRef();
        holdsDevice_ = true;
    }
}

// Also runs when a derived constructor throws, so the device is not held forever.
Resource::~Resource() {
    if (holdsDevice_) device_->Release();
}

ULONG Resource::AddRefResource() {
    if (refs_ == 0 && !holdsDevice_) {
        device_->AddRef();
        holdsDevice_ = true;
    }
    return ++refs_;
}

ULONG Resource::ReleaseResource() {
    if (refs_ == 0) return 0;  // over-release: ignored rather than freeing twice
    if (--refs_ > 0) return refs_;
    if (!implicit_ && binds_ == 0) {
        delete this;  // gives back the device
        return 0;
    }
    // Implicit, or kept by a binding: the device is no longer held. This may
    // free the device, which then drops its bindings and so this object.
    holdsDevice_ = false;
    device_->Release();
    return 0;
}

void Resource::Unbind() {
    if (binds_ > 0 && --binds_ == 0 && refs_ == 0 && !implicit_) delete this;
}

}  // namespace d3d9
