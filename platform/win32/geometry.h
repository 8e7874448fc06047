// Window rectangles: the client area that a style leaves inside the outer
// rectangle, with the frame and caption sizes that GetSystemMetrics reports.
#pragma once

#include <cstdint>

namespace host {

const int32_t kDialogFrameWidth = 3;    // SM_CXDLGFRAME
const int32_t kDialogFrameHeight = 3;   // SM_CYDLGFRAME
const int32_t kCaptionHeight = 19;      // SM_CYCAPTION

struct ClientRect {
    int32_t x, y;           // screen position of the client area's top left
    int32_t width, height;  // never negative
    bool decorated;         // has a frame and caption
};

ClientRect ClientFromOuter(uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace host
