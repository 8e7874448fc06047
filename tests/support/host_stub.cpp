#include "host_stub.h"

#include <cstring>
#include <map>

#include "present.h"

namespace hoststub {
namespace {

struct Size {
    int width, height;
};

std::map<HWND, Size> s_windows;
uintptr_t s_nextWindow = 0x1000;
int s_presents = 0;
Frame s_last;
uint32_t s_threads = 0;
int s_outOfMemory = 0;

}  // namespace

HWND MakeWindow(int width, int height) {
    HWND window = reinterpret_cast<HWND>(s_nextWindow);
    s_nextWindow += 0x10;
    s_windows[window] = Size{width, height};
    return window;
}

void DestroyWindow(HWND window) { s_windows.erase(window); }

int PresentCount() { return s_presents; }
const Frame& LastFrame() { return s_last; }

int OutOfMemoryReports() { return s_outOfMemory; }

void Reset() {
    s_presents = 0;
    s_outOfMemory = 0;
    s_last = Frame();
}

void SetDrawingThreads(uint32_t threads) { s_threads = threads; }

}  // namespace hoststub

namespace host {

bool GetClientSize(HWND window, int* width, int* height) {
    const auto found = hoststub::s_windows.find(window);
    if (found == hoststub::s_windows.end()) return false;
    *width = found->second.width;
    *height = found->second.height;
    return true;
}

bool PresentFrame(HWND window, const uint32_t* pixels, int width, int height, size_t pitch,
                  RowCopy copy, Pacing pacing) {
    if (hoststub::s_windows.find(window) == hoststub::s_windows.end()) return false;
    hoststub::Frame& frame = hoststub::s_last;
    frame.window = window;
    frame.paced = pacing == Pacing::Refresh;
    frame.width = width;
    frame.height = height;
    frame.pitch = pitch;
    frame.pixels.resize(size_t(width) * size_t(height));
    if (copy) {
        copy(frame.pixels.data(), size_t(width) * 4, pixels, pitch, size_t(width) * 4, height);
    } else {
        for (int row = 0; row < height; ++row)
            std::memcpy(frame.pixels.data() + size_t(row) * size_t(width),
                        reinterpret_cast<const uint8_t*>(pixels) + size_t(row) * pitch,
                        size_t(width) * 4);
    }
    ++hoststub::s_presents;
    return true;
}

// No run controls here: the renderer's default.
uint32_t DrawingThreads() { return hoststub::s_threads; }

// Nothing to say here: the pool's own tests see the shortfall.
void DrawingThreadsShort(int, int) {}

void DrawingOutOfMemory(const char*) { ++hoststub::s_outOfMemory; }

}  // namespace host
