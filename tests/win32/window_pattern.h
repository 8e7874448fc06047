// The picture the window program draws in frame n.
#pragma once

#include <cstdint>

inline uint32_t ProgramPixel(uint32_t frame, int x, int y) {
    return (static_cast<uint32_t>(x + static_cast<int>(frame)) & 0xFF) << 16 |
           (static_cast<uint32_t>(y) & 0xFF) << 8 | ((frame * 16) & 0xFF);
}
