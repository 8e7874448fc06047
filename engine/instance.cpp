// The shared instance, its reference count, and the small operations.
#include "oxu_impl.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

OXU_Impl* s_instance = nullptr;
int32_t s_refCount = 0;

OXU* GetEngine() {
    if (!s_instance) s_instance = new OXU_Impl();
    ++s_refCount;
    return s_instance;
}

OXU_Impl::OXU_Impl()
    : width(800),
      height(600),
      title("No title"),
      instance(GetModuleHandleA(nullptr)),
      window(nullptr),
      lastFrameTime(0),
      frameTime(0.0f),
      updateCallback(nullptr),
      renderCallback(nullptr),
      direct3D(nullptr),
      device(nullptr),
      presentParams(),
      view(),
      projection() {}

// The device goes before the object it was created from.
OXU_Impl::~OXU_Impl() {
    if (device) device->Release();
    if (direct3D) direct3D->Release();
}

void OXU_Impl::Release() {
    if (s_refCount <= 0) return;
    if (--s_refCount == 0) {
        delete s_instance;
        s_instance = nullptr;
    }
}

void OXU_Impl::Log(const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(again);
        OutputDebugStringA(small);
        return;
    }
    std::vector<char> large;
    try {
        large.resize(static_cast<size_t>(length) + 1);
    } catch (const std::bad_alloc&) {
        // No memory for the whole line: as much of it as the fixed buffer holds.
        va_end(again);
        OutputDebugStringA(small);
        return;
    }
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    OutputDebugStringA(large.data());
}

void OXU_Impl::SetUpdateCallback(UpdateCallback callback) { updateCallback = callback; }

void OXU_Impl::SetRenderCallback(RenderCallback callback) { renderCallback = callback; }

float OXU_Impl::GetFrameTime() { return frameTime; }

bool OXU_Impl::IsKeyDown(int32_t key) {
    return (static_cast<uint16_t>(GetKeyState(key)) & 0x8000u) != 0;
}
