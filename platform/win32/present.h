// The host's presentation entry point: how the software Direct3D device
// shows a finished frame in a window made by CreateWindowExA.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace host {

// The size of the window's client area in pixels; false for an unknown or
// destroyed window.
bool GetClientSize(HWND window, int* width, int* height);

// Shows a frame of 32-bit 0x00RRGGBB pixels (the top byte is ignored) in the
// window's client area; pitch is the distance between rows in bytes. Frame
// counting, capture and scripted keys all hang off this call. False for an
// unknown or destroyed window; the frame is then dropped.
bool PresentFrame(HWND window, const uint32_t* pixels, int width, int height, size_t pitch);

}  // namespace host
