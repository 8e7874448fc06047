// Rectangle fills of colour and depth buffers, and copies of whole rows.
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <cwchar>

#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
#include <emmintrin.h>
#endif

#include "fill.h"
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

// Copies of at least this many bytes are split into bands on the workers:
// showing a full-screen frame is a large share of a frame.
constexpr size_t kParallelCopyBytes = size_t(1) << 18;

// Fills the rows of `rect` (inside the buffer) on this thread.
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

void SetDepthBounds(const DepthBuffer& buffer, Rect rect, uint16_t value) {
    if (buffer.values == nullptr || buffer.blockMax == nullptr || rect.right <= rect.left ||
        rect.bottom <= rect.top) {
        return;
    }
    // A block the fill covers holds `value` alone; one it overlaps, that among others.
    const int columns = DepthBlockColumns(buffer.width);
    for (int by = rect.top / 8; by <= (rect.bottom - 1) / 8; ++by) {
        const bool rowsInside = rect.top <= by * 8 && rect.bottom >= std::min(by * 8 + 8, buffer.height);
        uint16_t* bound = buffer.blockMax + ptrdiff_t(by) * columns;
        for (int bx = rect.left / 8; bx <= (rect.right - 1) / 8; ++bx) {
            const bool inside =
                rowsInside && rect.left <= bx * 8 && rect.right >= std::min(bx * 8 + 8, buffer.width);
            bound[bx] = inside ? value : std::max(bound[bx], value);
        }
    }
}

struct CopyJob {
    uint8_t* target;
    size_t targetPitch;
    const uint8_t* source;
    size_t sourcePitch;
    size_t rowBytes;
    int rows;
};

// A band's copy by vector loads and stores: for blocks of tens of kilobytes
// the C library uses the string-move instruction, which on some CPUs runs
// several times slower than this, depending on how the two buffers lie in
// memory. A whole frame copied at once goes to memcpy, which has its own
// path for large blocks.
void CopyBandBytes(uint8_t* to, const uint8_t* from, size_t bytes) {
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 48), d);
    }
    std::memcpy(to + i, from + i, bytes - i);
#else
    std::memcpy(to, from, bytes);
#endif
}

void CopyWhole(uint8_t* to, const uint8_t* from, size_t bytes) { std::memcpy(to, from, bytes); }

template <void (*Copy)(uint8_t*, const uint8_t*, size_t)>
void CopyBand(const CopyJob& job, int top, int bottom) {
    if (job.targetPitch == job.rowBytes && job.sourcePitch == job.rowBytes) {
        Copy(job.target + size_t(top) * job.rowBytes, job.source + size_t(top) * job.rowBytes,
             job.rowBytes * size_t(bottom - top));
        return;
    }
    for (int y = top; y < bottom; ++y) {
        Copy(job.target + size_t(y) * job.targetPitch, job.source + size_t(y) * job.sourcePitch,
             job.rowBytes);
    }
}

void RunCopyBand(void* data, int band) {
    const CopyJob& job = *static_cast<const CopyJob*>(data);
    CopyBand<CopyBandBytes>(job, band * kBandRows, std::min(job.rows, (band + 1) * kBandRows));
}

}  // namespace

void CopyRows(void* target, size_t targetPitch, const void* source, size_t sourcePitch,
              size_t rowBytes, int rows) {
    CopyRowsOn(DefaultWorkers(), target, targetPitch, source, sourcePitch, rowBytes, rows);
}

void CopyRowsOn(Workers& workers, void* target, size_t targetPitch, const void* source,
                size_t sourcePitch, size_t rowBytes, int rows) {
    if (target == nullptr || source == nullptr || rows <= 0 || rowBytes == 0) {
        return;
    }
    const CopyJob job{static_cast<uint8_t*>(target), targetPitch, static_cast<const uint8_t*>(source),
                      sourcePitch, rowBytes, rows};
    if (rowBytes * size_t(rows) >= kParallelCopyBytes && workers.Threads() > 1) {
        workers.Run(0, (rows + kBandRows - 1) / kBandRows, RunCopyBand, const_cast<CopyJob*>(&job));
        return;
    }
    CopyBand<CopyWhole>(job, 0, rows);
}

void FillColourHere(const ColourBuffer& buffer, Rect rect, uint32_t colour) {
    rect = ClipToBuffer(rect, buffer.width, buffer.height);
    if (buffer.pixels != nullptr && rect.right > rect.left && rect.bottom > rect.top) {
        FillBand(buffer.pixels, buffer.pitch, rect, colour);
    }
}

void FillDepthHere(const DepthBuffer& buffer, Rect rect, uint16_t value) {
    rect = ClipToBuffer(rect, buffer.width, buffer.height);
    if (buffer.values != nullptr && rect.right > rect.left && rect.bottom > rect.top) {
        FillBand(buffer.values, buffer.pitch, rect, value);
    }
    SetDepthBounds(buffer, rect, value);
}

}  // namespace raster
