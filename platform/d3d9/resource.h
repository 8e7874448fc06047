// Reference counting shared by the device's resources. A resource holds its
// device while the application holds the resource; a binding on the device
// (stream source, texture stage) keeps the object alive without showing in
// its count, as Direct3D 9 does.
#pragma once

#include <d3d9.h>

#include <type_traits>
#include <typeinfo>

namespace d3d9 {

class Device;

// `object` as the device's class T when that is what it is, else null: for
// a final class, a comparison of the dynamic type, which costs a fraction
// of the general dynamic_cast (a draw of one mesh made two).
template <class T, class Interface>
T* ExactCast(Interface* object) {
    static_assert(std::is_final<T>::value, "only a final class is known by its dynamic type alone");
    return object != nullptr && typeid(*object) == typeid(T) ? static_cast<T*>(object) : nullptr;
}

class Resource {
public:
    virtual ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    Device* device() const { return device_; }
    void Bind() { ++binds_; }
    void Unbind();

protected:
    // An implicit resource (the back buffer) belongs to the device: it holds
    // the device only while the application holds it, and is never freed by
    // its own count.
    Resource(Device* device, bool implicit);
    ULONG AddRefResource();
    ULONG ReleaseResource();

private:
    Device* device_;
    bool implicit_;
    ULONG refs_;
    ULONG binds_ = 0;
    bool holdsDevice_ = false;
};

}  // namespace d3d9
