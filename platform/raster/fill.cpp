// Rectangle fills of colour and depth buffers.
#include <algorithm>
#include <cstring>
#include <cwchar>

#include "raster.h"
#include "workers.h"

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

// One row: by memset when every byte of the value is the same (the usual
// clears), else value by value.
template <typename T>
void FillRow(T* first, size_t count, T value) {
    const auto byte = static_cast<unsigned char>(value);
    bool sameBytes = true;
    for (size_t i = 1; i < sizeof(T); ++i) {
        sameBytes = sameBytes && static_cast<unsigned char>(value >> (8 * i)) == byte;
    }
    if (sameBytes) {
        std::memset(first, byte, count * sizeof(T));
    } else if constexpr (sizeof(T) == sizeof(wchar_t)) {
        // The C library's wide fill streams large rows like memset, where a
        // plain loop reads every line before writing it.
        std::wmemset(reinterpret_cast<wchar_t*>(first), static_cast<wchar_t>(value), count);
    } else {
        std::fill(first, first + count, value);
    }
}

// Fills of at least this many values are split into bands on the workers:
// a full-screen clear is a large share of a frame.
constexpr size_t kParallelFill = 1 << 16;
constexpr int kFillBandRows = 32;

template <typename T>
struct FillJob {
    T* base;
    ptrdiff_t pitch;
    Rect rect;
    T value;
};

template <typename T>
void FillBand(T* base, ptrdiff_t pitch, Rect rect, T value) {
    const size_t count = size_t(rect.right - rect.left);
    if (pitch == rect.right - rect.left && rect.left == 0) {
        FillRow(base + rect.top * pitch, count * size_t(rect.bottom - rect.top), value);
        return;
    }
    for (int y = rect.top; y < rect.bottom; ++y) {
        FillRow(base + y * pitch + rect.left, count, value);
    }
}

template <typename T>
void RunFillBand(void* data, int band) {
    const FillJob<T>& job = *static_cast<const FillJob<T>*>(data);
    Rect rect = job.rect;
    rect.top += band * kFillBandRows;
    rect.bottom = std::min(rect.bottom, rect.top + kFillBandRows);
    FillBand(job.base, job.pitch, rect, job.value);
}

template <typename T>
void FillRows(T* base, ptrdiff_t pitch, Rect rect, T value) {
    if (base == nullptr || rect.right <= rect.left || rect.bottom <= rect.top) {
        return;
    }
    const int rows = rect.bottom - rect.top;
    if (size_t(rect.right - rect.left) * size_t(rows) >= kParallelFill && ThreadCount() > 1) {
        FillJob<T> job{base, pitch, rect, value};
        RunBands((rows + kFillBandRows - 1) / kFillBandRows, RunFillBand<T>, &job);
        return;
    }
    FillBand(base, pitch, rect, value);
}

}  // namespace

void FillColour(const ColourBuffer& buffer, Rect rect, uint32_t colour) {
    FillRows(buffer.pixels, buffer.pitch, ClipToBuffer(rect, buffer.width, buffer.height), colour);
}

void FillDepth(const DepthBuffer& buffer, Rect rect, uint16_t value) {
    FillRows(buffer.values, buffer.pitch, ClipToBuffer(rect, buffer.width, buffer.height), value);
}

}  // namespace raster
