#include "geometry.h"

#include <windows.h>

#include <algorithm>

namespace host {

ClientRect ClientFromOuter(uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height) {
    ClientRect client = {x, y, std::max(width, 0), std::max(height, 0), false};
    if ((style & WS_CAPTION) == WS_CAPTION) {
        client.decorated = true;
        client.x = x + kDialogFrameWidth;
        client.y = y + kDialogFrameHeight + kCaptionHeight;
        client.width = std::max(width - 2 * kDialogFrameWidth, 0);
        client.height = std::max(height - 2 * kDialogFrameHeight - kCaptionHeight, 0);
    }
    return client;
}

}  // namespace host
