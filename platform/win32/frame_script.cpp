#include "frame_script.h"

#include "capture.h"
#include "host_log.h"
#include "keyboard.h"
#include "message_queue.h"
#include "run_controls.h"

#include <cstring>
#include <vector>

namespace host {
namespace {

// How much of a capture's path its error line quotes.
constexpr size_t kQuotedPathLimit = 160;

uint32_t s_presented = 0;
bool s_closePosted = false;
uint32_t s_capturesFailed = 0;
uint32_t s_captures = 0;

// The latest frame, kept when only the last one is captured.
std::vector<uint32_t> s_last;
int32_t s_lastWidth = 0;
int32_t s_lastHeight = 0;
uint32_t s_lastNumber = 0;
bool s_haveLast = false;

bool Held(int virtualKey, uint32_t frame) {
    for (const KeyHold& hold : Controls().keys) {
        if (hold.virtualKey == virtualKey && frame >= hold.frames.first && frame <= hold.frames.last) {
            return true;
        }
    }
    return false;
}

// The presses and releases that take the keys from their script state at
// the frame before to the one at this frame: releases first, in script order.
void DeliverKeys(HWND window, uint32_t frame) {
    const std::vector<KeyHold>& keys = Controls().keys;
    if (keys.empty()) return;
    for (int pass = 0; pass < 2; ++pass) {
        const bool presses = pass == 1;
        std::vector<int> done;
        for (const KeyHold& hold : keys) {
            const int key = hold.virtualKey;
            bool seen = false;
            for (int d : done) seen = seen || d == key;
            if (seen) continue;
            done.push_back(key);
            const bool now = Held(key, frame);
            const bool before = frame > 0 && Held(key, frame - 1);
            if (now == before || now != presses) continue;
            const KeyInfo* info = FindKeyByVirtualKey(key);
            InputKey(window, key, info->scanCode, info->extended, now);
        }
    }
}

void Capture(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height,
             size_t pitch) {
    std::string error;
    ++s_captures;
    if (WritePng(path, pixels, width, height, pitch, &error)) return;
    if (s_capturesFailed++ > 0) return;  // said once; the run goes on, and its end counts them
    HostLine("cannot write the capture \"" + OneLine(Shortened(path, kQuotedPathLimit)) +
             "\" (HOST_CAPTURE): " + error);
}

}  // namespace

void FirstWindowReady(HWND window) { DeliverKeys(window, 0); }

void FramePresented(HWND window, const uint32_t* pixels, int32_t width, int32_t height,
                    size_t pitch) {
    const RunControls& controls = Controls();
    const uint32_t frame = s_presented++;

    if (!controls.capturePath.empty()) {
        if (!controls.captured.empty()) {
            if (FrameListHas(controls.captured, frame)) {
                Capture(CapturePath(controls.capturePath, frame), pixels, width, height, pitch);
            }
        } else {
            s_last.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
            for (int32_t y = 0; y < height; ++y) {
                std::memcpy(s_last.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                            reinterpret_cast<const uint8_t*>(pixels) + pitch * static_cast<size_t>(y),
                            static_cast<size_t>(width) * 4);
            }
            s_lastWidth = width;
            s_lastHeight = height;
            s_lastNumber = frame;
            s_haveLast = true;
        }
    }

    if (s_closePosted) return;
    if (controls.frames != 0 && s_presented >= controls.frames) {
        // Closed as a user would close it, so the program ends its own way.
        s_closePosted = PostToQueue(window, WM_CLOSE, 0, 0);  // a full queue: the next frame tries again
        return;
    }
    DeliverKeys(window, s_presented);
}

void FinishCapture() {
    if (s_haveLast) {
        s_haveLast = false;
        Capture(CapturePath(Controls().capturePath, s_lastNumber), s_last.data(), s_lastWidth,
                s_lastHeight, static_cast<size_t>(s_lastWidth) * 4);
    }
    if (s_capturesFailed > 0) {
        HostLine(std::to_string(s_capturesFailed) + " of " + std::to_string(s_captures) +
                 " captures could not be written (HOST_CAPTURE)");
        s_capturesFailed = 0;
    }
}

uint32_t PresentedFrames() { return s_presented; }

void ResetFrames() {
    s_presented = 0;
    s_closePosted = false;
    s_capturesFailed = 0;
    s_captures = 0;
    s_last.clear();
    s_haveLast = false;
}

}  // namespace host
