// The one loop that finds which pixels of up to 8 x 8 lie inside three
// edges, four columns a register (SSE2): the small triangle's pixels at
// set-up, a small piece's pixels in a tile, and a crossed block's mask all
// come from it. Internal linkage: each instruction set's unit keeps its copy.
#pragma once

#if defined(__SSE2__) && !defined(RASTER_PORTABLE)

#include <emmintrin.h>

#include <cstdint>

#include "setup.h"

namespace raster {
namespace {

// Bit row * 8 + column set where some edge's value is negative, for `rows`
// rows: each edge's values at columns 0 to 3 of the first row in `first`,
// at 4 to 7 in `second` (not read unless Wide: four columns only), a row
// down by `down`. A pixel is inside when the OR of its three values has its
// sign bit clear.
template <bool Wide>
inline __attribute__((always_inline)) uint64_t NegativeRows(__m128i (&first)[3], __m128i (&second)[3],
                                                             const __m128i (&down)[3], int rows) {
    uint64_t negative = 0;
    for (int j = 0; j < rows; ++j) {
        const __m128i low = _mm_or_si128(_mm_or_si128(first[0], first[1]), first[2]);
        uint32_t bits = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(low)));
        if (Wide) {
            const __m128i high = _mm_or_si128(_mm_or_si128(second[0], second[1]), second[2]);
            bits |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(high))) << 4;
        }
        negative |= uint64_t(bits) << (j * kBlockSize);
        for (int k = 0; k < 3; ++k) {
            first[k] = _mm_add_epi32(first[k], down[k]);
            if (Wide) second[k] = _mm_add_epi32(second[k], down[k]);
        }
    }
    return negative;
}

// The first `width` columns of the first `rows` rows (each 1 to 8).
inline uint64_t RowsMask(int width, int rows) {
    const uint64_t columns = ((uint64_t(1) << width) - 1u) * 0x0101010101010101u;
    return rows == kBlockSize ? columns : columns & ((uint64_t(1) << (rows * kBlockSize)) - 1u);
}

}  // namespace
}  // namespace raster

#endif
