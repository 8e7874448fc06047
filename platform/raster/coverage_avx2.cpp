// CrossingMask in AVX2, built with -mavx2: a block row of 8 pixels a
// register, the edges' values ORed and their sign bits taken at once.
#include <immintrin.h>

#include "coverage.h"

namespace raster {

uint64_t CrossingMaskAvx2(const CrossingEdge* edges, int count) {
    const __m256i column = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i row[3], down[3];
    for (int k = 0; k < 3; ++k) {
        // Edges beyond `count` are zero everywhere: inside.
        const CrossingEdge e = k < count ? edges[k] : CrossingEdge{0, 0, 0};
        // Inside a crossed block 7 * stepX fits in 32 bits, as every value does.
        row[k] = _mm256_add_epi32(_mm256_set1_epi32(e.value),
                                  _mm256_mullo_epi32(_mm256_set1_epi32(e.stepX), column));
        down[k] = _mm256_set1_epi32(e.stepY);
    }
    uint64_t outside = 0;  // bits of the pixels some edge leaves out
    for (int j = 0; j < 8; ++j) {
        const __m256i any = _mm256_or_si256(_mm256_or_si256(row[0], row[1]), row[2]);
        outside |= uint64_t(uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(any)))) << (j * 8);
        for (int k = 0; k < 3; ++k) {
            row[k] = _mm256_add_epi32(row[k], down[k]);
        }
    }
    return ~outside;
}

}  // namespace raster
