// Rectangle fills of colour and depth buffers.
#include <algorithm>

#include "raster.h"

namespace raster {
namespace {

// The part of `rect` inside a width x height buffer; empty when right <= left.
Rect ClipToBuffer(Rect rect, int width, int height) {
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, width);
    rect.bottom = std::min(rect.bottom, height);
    return rect;
}

template <typename T>
void FillRows(T* base, ptrdiff_t pitch, Rect rect, T value) {
    if (base == nullptr || rect.right <= rect.left || rect.bottom <= rect.top) {
        return;
    }
    for (int y = rect.top; y < rect.bottom; ++y) {
        T* row = base + y * pitch;
        std::fill(row + rect.left, row + rect.right, value);
    }
}

}  // namespace

void FillColour(const ColourBuffer& buffer, Rect rect, uint32_t colour) {
    FillRows(buffer.pixels, buffer.pitch, ClipToBuffer(rect, buffer.width, buffer.height), colour);
}

void FillDepth(const DepthBuffer& buffer, Rect rect, uint16_t value) {
    FillRows(buffer.values, buffer.pitch, ClipToBuffer(rect, buffer.width, buffer.height), value);
}

}  // namespace raster
