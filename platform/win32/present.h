// What the software Direct3D device asks of the host: the size of a window
// made by CreateWindowExA, the showing of a finished frame in it, and the
// number of drawing threads the run controls ask for.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace host {

// The size of the window's client area in pixels; false for an unknown or
// destroyed window.
bool GetClientSize(HWND window, int* width, int* height);

// Copies `rows` rows of rowBytes bytes between buffers whose rows are the
// given pitches apart, as memcpy row by row does: `copy` called with
// `context` first. Empty when `copy` is null.
struct RowCopy {
    void (*copy)(void* context, void* target, size_t targetPitch, const void* source,
                 size_t sourcePitch, size_t rowBytes, int rows) = nullptr;
    void* context = nullptr;

    explicit operator bool() const { return copy != nullptr; }
    void operator()(void* target, size_t targetPitch, const void* source, size_t sourcePitch,
                    size_t rowBytes, int rows) const {
        copy(context, target, targetPitch, source, sourcePitch, rowBytes, rows);
    }
};

// How a frame waits to be shown: at once, or paced to the display (as
// D3DPRESENT_INTERVAL_ONE and DEFAULT are): shown at most once per refresh
// period, the caller sleeping until then. The period is HOST_REFRESH's, or
// in a window the display's (60 Hz where it reports none); headless frames
// are paced only under HOST_REFRESH, and HOST_REFRESH=0 paces none.
enum class Pacing { Immediate, Refresh };

// Shows a frame of 32-bit 0x00RRGGBB pixels (the top byte is ignored) in the
// window's client area; pitch is the distance between rows in bytes. A frame
// of the window's size and layout is copied with `copy` when one is given.
// Frame counting, capture and scripted keys all hang off this call. False
// for an unknown or destroyed window; the frame is then dropped.
bool PresentFrame(HWND window, const uint32_t* pixels, int width, int height, size_t pitch,
                  RowCopy copy = {}, Pacing pacing = Pacing::Immediate);

// HOST_THREADS as the host read it at start-up: the number of drawing
// threads, the caller's among them, already checked against the host's
// limit; 0 leaves the count to the renderer.
uint32_t DrawingThreads();

// Says once, for the whole run, that only `started` of the `requested`
// drawing threads could be started.
void DrawingThreadsShort(int started, int requested);

// Says once, for the whole run, that a drawing call (`call`, such as
// "Clear") failed for want of memory: what it would have drawn is left out.
void DrawingOutOfMemory(const char* call);

}  // namespace host
