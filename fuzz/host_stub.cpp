// The host's calls for the device fuzzer: every window has a small client
// area, each presented frame is read through once, so that a wrong size or
// pitch shows up as a bad read, and the drawing threads are the default.
#include "present.h"

#include <cstdint>

namespace host {

bool GetClientSize(HWND window, int* width, int* height) {
    if (!window) return false;
    *width = 32;
    *height = 24;
    return true;
}

bool PresentFrame(HWND window, const uint32_t* pixels, int width, int height, size_t pitch,
                  RowCopy /*copy*/, Pacing /*pacing*/) {
    if (!window || width <= 0 || height <= 0) return false;
    uint32_t sum = 0;
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(pixels) + pitch * size_t(y));
        for (int x = 0; x < width; ++x) sum += row[x];
    }
    __asm__ volatile("" : : "r"(sum));  // the reads must happen
    return true;
}

uint32_t DrawingThreads() { return 0; }

void DrawingThreadsShort(int, int) {}

void DrawingOutOfMemory(const char*) {}

}  // namespace host
