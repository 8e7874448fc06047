// Shared state of the fake platform, for its own files only.
#pragma once

#include "fake_platform.h"

#include <memory>

namespace fake {

class Object;

struct State {
    Script script;
    std::vector<std::string> calls;
    std::vector<std::string> debugOutput;

    WNDCLASSA lastClass = {};
    std::string lastClassName;
    std::map<std::string, WNDPROC> classes;
    std::map<HWND, Window> windows;
    HWND lastWindow = nullptr;
    int windowCount = 0;
    std::deque<MSG> messages;
    bool quitPosted = false;
    int quitCode = 0;
    DWORD lastClock = 0;
    int clockReads = 0;
    int timerPeriods = 0;

    std::vector<D3DPRESENT_PARAMETERS> presentParams;
    std::map<D3DTRANSFORMSTATETYPE, D3DMATRIX> transforms;
    std::vector<Draw> draws;
    int presents = 0;
    int vertexBuffersRequested = 0;
    std::vector<std::unique_ptr<Object>> objects;
    std::map<std::string, int> objectsOfKind;
};

State& state();

// Base of every fake Direct3D object: a name and a reference count. The
// fake keeps objects until Reset so that tests can inspect released ones.
class Object {
public:
    Object(const char* interfaceName, const char* kind);
    virtual ~Object() = default;
    ULONG AddRefObject();
    ULONG ReleaseObject();
    const std::string& name() const { return name_; }
    ULONG refCount() const { return refCount_; }

private:
    std::string interface_;
    std::string name_;
    ULONG refCount_ = 1;
};

template <typename T, typename... Args>
T* Make(Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = object.get();
    state().objects.push_back(std::move(object));
    return raw;
}

}  // namespace fake
