// What hangs off presented frames: the frame count, the key script, the
// frame budget, capture and statistics.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace host {

// The first window is ready: the key script's presses for frame 0 go to it.
void FirstWindowReady(HWND window);

// A frame was shown in the window; called once per presented frame.
void FramePresented(HWND window, const uint32_t* pixels, int32_t width, int32_t height,
                    size_t pitch);

// Writes the last frame's capture when the run asked for the last frame, and
// says how many captures could not be written, if any.
void FinishCapture();

// Frames presented so far.
uint32_t PresentedFrames();

void ResetFrames();

}  // namespace host
