// The AVX2 forms of the block traversal, built with -mavx2: a crossed
// block's mask a block row of 8 pixels a register, the edges' values ORed
// and their sign bits taken at once; a block row of up to 16 blocks sorted
// with each edge's values at their corners 4 blocks a register.
#include <immintrin.h>

#include "coverage.h"
#include "coverage_blocks.h"

namespace raster {
namespace {

template <int Count>
RASTER_COVERAGE_INLINE uint64_t CrossingBits(const CrossingEdge* edges) {
    const __m256i column = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i row[Count], down[Count];
    for (int k = 0; k < Count; ++k) {
        // Inside a crossed block 7 * stepX fits in 32 bits, as every value does.
        row[k] = _mm256_add_epi32(_mm256_set1_epi32(edges[k].value),
                                  _mm256_mullo_epi32(_mm256_set1_epi32(edges[k].stepX), column));
        down[k] = _mm256_set1_epi32(edges[k].stepY);
    }
    uint64_t outside = 0;  // bits of the pixels some edge leaves out
    for (int j = 0; j < 8; ++j) {
        __m256i any = row[0];
        for (int k = 1; k < Count; ++k) {
            any = _mm256_or_si256(any, row[k]);
        }
        outside |= uint64_t(uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(any)))) << (j * 8);
        for (int k = 0; k < Count; ++k) {
            row[k] = _mm256_add_epi32(row[k], down[k]);
        }
    }
    return ~outside;
}

RASTER_COVERAGE_INLINE uint64_t CrossingBitsOf(const CrossingEdge* edges, int count) {
    switch (count) {
        case 1:
            return CrossingBits<1>(edges);
        case 2:
            return CrossingBits<2>(edges);
        default:
            return CrossingBits<3>(edges);
    }
}

struct Avx2Masks {
    static constexpr int kRowLanes = 16;

    // Each edge's steps from a row's first block to its blocks 0..3, 4..7,
    // 8..11 and 12..15, and the depth bounds' columns of those blocks.
    struct Steps {
        __m256i to[3][4];
        __m256d column[4];
    };

    static Steps MakeSteps(const int64_t* blockStep, const BlockDepthBounds& bounds, int blockLeft, int count) {
        Steps s;
        for (int k = 0; k < 3; ++k) {
            const int64_t b = blockStep[k];
            for (int q = 0; q < 4; ++q) {
                const int64_t n = 4 * q;
                s.to[k][q] = _mm256_setr_epi64x(n * b, (n + 1) * b, (n + 2) * b, (n + 3) * b);
            }
        }
        alignas(32) double columns[16] = {};
        for (int n = 0; n < count; ++n) {
            columns[n] = bounds.Column(blockLeft + n * kBlockSize);
        }
        for (int q = 0; q < 4; ++q) {
            s.column[q] = _mm256_load_pd(columns + 4 * q);
        }
        return s;
    }

    // Bit n for each of the row's `count` blocks the depth test fails at
    // every pixel of: BlockDepthBounds::Fails, four blocks a register.
    static RASTER_COVERAGE_INLINE uint32_t FailingBlocks(const Steps& s, const BlockDepthBounds& bounds, int blockLeft,
                                                         int count) {
        const uint16_t* row = bounds.RowBounds() + blockLeft / kBlockSize;
        alignas(16) int32_t limits[16] = {};
        for (int n = 0; n < count; ++n) {
            limits[n] = int32_t(row[n]) - bounds.FailOffset();
        }
        const __m256d low = _mm256_set1_pd(bounds.RowLow());
        const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(65535.0), half = _mm256_set1_pd(0.5);
        uint32_t bits = 0;
        for (int q = 0; q < 4; ++q) {
            if (4 * q < count) {
                const __m256d z = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(low, s.column[q]), zero), top);
                const __m128i quantised = _mm256_cvttpd_epi32(_mm256_add_pd(z, half));
                const __m128i limit = _mm_load_si128(reinterpret_cast<const __m128i*>(limits + 4 * q));
                bits |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(quantised, limit)))) << (4 * q);
            }
        }
        return bits & ((1u << count) - 1u);
    }

    // The `count` blocks of a row from the edges' greatest and least values
    // at its first block: the sign bits of those values at each block.
    static RASTER_COVERAGE_INLINE RowBlocks SortRow(const Steps& s, const int64_t* high, const int64_t* low,
                                                    int count) {
        const int quads = (count + 3) / 4;
        auto negative = [&](int64_t value, const __m256i* to) {
            const __m256i v = _mm256_set1_epi64x(value);
            uint32_t bits = 0;
            for (int q = 0; q < 4; ++q) {
                if (q < quads) {
                    bits |= uint32_t(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_add_epi64(v, to[q])))) << (4 * q);
                }
            }
            return bits;
        };
        uint32_t rejected = 0, outside[3];
        for (int k = 0; k < 3; ++k) {
            rejected |= negative(high[k], s.to[k]);
            outside[k] = negative(low[k], s.to[k]);
        }
        RowBlocks blocks;
        blocks.visit = ((1u << count) - 1u) & ~rejected;
        for (int k = 0; k < 3; ++k) {
            blocks.crossed[k] = outside[k] & blocks.visit;
        }
        return blocks;
    }

    static RASTER_COVERAGE_INLINE uint64_t Crossing(const CrossingEdge* edges, int count) {
        return CrossingBitsOf(edges, count);
    }
};

}  // namespace

uint64_t CrossingMaskAvx2(const CrossingEdge* edges, int count) { return CrossingBitsOf(edges, count); }

void RasteriseBlocksAvx2(const RasterTriangle& tri, int left, int top, int right, int bottom, const ShadeContext& ctx,
                         BlockShader shade) {
    RasteriseBlocks<Avx2Masks>(tri, left, top, right, bottom, ctx, shade);
}

}  // namespace raster
