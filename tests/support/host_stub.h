// Test windows for the device: any size, and the frames presented to them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hoststub {

HWND MakeWindow(int width, int height);
void DestroyWindow(HWND window);

struct Frame {
    HWND window = nullptr;
    int width = 0;
    int height = 0;
    size_t pitch = 0;
    std::vector<uint32_t> pixels;  // width pixels a row, rows back to back
    bool paced = false;            // to wait for the display's refresh
};

// The number of frames presented since the last reset, and the latest one.
int PresentCount();
const Frame& LastFrame();
void Reset();

// What host::DrawingThreads reports to devices made from now on (0: the
// renderer's default, as when HOST_THREADS is unset).
void SetDrawingThreads(uint32_t threads);

// The calls host::DrawingOutOfMemory has had since the last reset.
int OutOfMemoryReports();

}  // namespace hoststub
