// The block traversal of a triangle larger than a block, shared by the
// baseline build (coverage.cpp) and the AVX2 one (coverage_avx2.cpp). The
// two differ only in how a block row's blocks are sorted (by ranges worked
// out edge by edge, or 8 blocks to a register) and how crossed blocks are
// masked: they visit, mask and shade the same blocks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE4_1__) && !defined(RASTER_PORTABLE)
#include <smmintrin.h>
#elif defined(__SSE2__) && !defined(RASTER_PORTABLE)
#include <emmintrin.h>
#endif

#include "coverage.h"
#include "raster.h"
#include "setup.h"
#include "shade.h"

#if defined(__GNUC__)
#define RASTER_COVERAGE_INLINE inline __attribute__((always_inline))
#else
#define RASTER_COVERAGE_INLINE inline
#endif

namespace raster {
// Compiled into each instruction set's traversal: internal linkage keeps the copies apart.
namespace {

constexpr int kLast = kBlockSize - 1;
constexpr int kBlocksPerCall = 64;

// The same for an edge whose values in the block may not fit 32 bits.
inline uint64_t WideEdgeMask(int64_t value, int64_t stepX, int64_t stepY) {
    uint64_t mask = 0;
    for (int j = 0; j < kBlockSize; ++j) {
        for (int i = 0; i < kBlockSize; ++i) {
            mask |= uint64_t(value + j * stepY + i * stepX >= 0) << (j * kBlockSize + i);
        }
    }
    return mask;
}

inline uint64_t SpanBits(int from, int to) {  // bits [from, to) of one row
    return ((1u << to) - 1u) & ~((1u << from) - 1u);
}

// Narrows [from, to) to the n with value + step * n >= 0.
inline void KeepNonNegative(int64_t value, int64_t step, int& from, int& to) {
    if (step == 0) {
        if (value < 0) {
            to = from;
        }
    } else if (step > 0) {
        if (value < 0) {
            from = int(std::max<int64_t>(from, (-value + step - 1) / step));
        }
    } else {
        to = value < 0 ? from : int(std::min<int64_t>(to, value / -step + 1));
    }
}

// A bound on the D16 values a triangle's pixels in one block take, against
// the buffer's bound for the block. The pixels' values are worked out in
// float (Plane order), clamped, plus 1/2 and truncated; here the plane's
// extremes over the block (at its corners) are taken in double, widened
// by more than float's rounding can move them, and quantised outwards.
// The float sum's three roundings move it by at most 3 * 2^-24 of the sum
// of its terms' magnitudes, and the rounding of the added 1/2 by less than
// 2^-23 of the value: 2^-20 of the magnitudes covers both, so a plane of
// one depth has no margin and a block already at that depth is rejected
// (truncation and clamping keep the order of values).
class BlockDepthBounds {
public:
    void Start(const RasterTriangle& tri, const ShadeContext& ctx) {
        mode_ = ctx.depthBounds;
        // Less fails where low >= bound, the others where low > bound.
        failOffset_ = ctx.depthFunc == Compare::Less ? 1 : 0;
        pitch_ = ctx.depthBlockPitch;
        boundsBase_ = ctx.depthBlockMax;
        originX_ = tri.originX;
        originY_ = tri.originY;
        base_ = tri.depth.base;
        dx_ = tri.depth.dx;
        dy_ = tri.depth.dy;
        const double spanX = std::max(std::abs(tri.bounds.left - tri.originX),
                                      std::abs(tri.bounds.right + kBlockSize - tri.originX));
        const double spanY = std::max(std::abs(tri.bounds.top - tri.originY),
                                      std::abs(tri.bounds.bottom + kBlockSize - tri.originY));
        margin_ = (std::abs(base_) + std::abs(dx_) * spanX + std::abs(dy_) * spanY) * 0x1p-20;
        lowX_ = std::min(0.0, dx_ * kLast) - margin_;
        highX_ = std::max(0.0, dx_ * kLast) + margin_;
    }

    void StartRow(int by) {
        const double fy = double(by - originY_);
        rowLow_ = base_ + std::min(dy_ * fy, dy_ * (fy + kLast)) + lowX_;
        rowHigh_ = base_ + std::max(dy_ * fy, dy_ * (fy + kLast)) + highX_;
        bounds_ = boundsBase_ + ptrdiff_t(by / kBlockSize) * pitch_;
    }

    // The depth test fails at every pixel of the block at bx.
    bool Fails(int bx) const {
        if (mode_ == DepthBounds::Raise) {
            return false;
        }
        const double column = dx_ * double(bx - originX_);
        return Quantise(rowLow_ + column) + failOffset_ > int(bounds_[bx / kBlockSize]);
    }

    // The block at bx, which the test does not fail everywhere, has its
    // bound brought up to date for what is drawn there.
    void Update(int bx, uint64_t mask) {
        if (mode_ == DepthBounds::Reject || (mode_ == DepthBounds::RejectAndLower && mask != ~0ull)) {
            return;
        }
        const double column = dx_ * double(bx - originX_);
        uint16_t& bound = bounds_[bx / kBlockSize];
        const int high = std::min(Quantise(rowHigh_ + column) + 1, 0xFFFF);
        bound = uint16_t(mode_ == DepthBounds::Raise ? std::max<int>(bound, high) : std::min<int>(bound, high));
    }

    // What Fails works out, for a traversal that tests a row's blocks at
    // once: rowLow + Column(bx) is quantised, failOffset added, and the sum
    // compared with RowBounds()[bx / 8].
    double RowLow() const { return rowLow_; }
    double Column(int bx) const { return dx_ * double(bx - originX_); }
    int FailOffset() const { return failOffset_; }
    const uint16_t* RowBounds() const { return bounds_; }

    // False when the depth test fails at every pixel of the block at bx;
    // else the block's bound is brought up to date for what is drawn there.
    bool Admit(int bx, uint64_t mask) {
        if (Fails(bx)) {
            return false;
        }
        Update(bx, mask);
        return true;
    }

private:
    static int Quantise(double z) { return int(std::min(std::max(z, 0.0), 65535.0) + 0.5); }

    DepthBounds mode_ = DepthBounds::Off;
    int failOffset_ = 0;
    ptrdiff_t pitch_ = 0;
    uint16_t* boundsBase_ = nullptr;
    uint16_t* bounds_ = nullptr;
    int originX_ = 0, originY_ = 0;
    double base_ = 0, dx_ = 0, dy_ = 0, margin_ = 0;
    double lowX_ = 0, highX_ = 0;  // a block's least and greatest dx * x, widened by margin_
    double rowLow_ = 0, rowHigh_ = 0;
};

// The greatest of the 8 x 8 depths from `depth`, rows `pitch` apart.
inline uint16_t BlockMaxDepth(const uint16_t* depth, ptrdiff_t pitch) {
#if defined(__SSE4_1__) && !defined(RASTER_PORTABLE)
    __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth));
    for (int j = 1; j < kBlockSize; ++j) {
        m = _mm_max_epu16(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + j * pitch)));
    }
    // The greatest of the eight is the complement of the least complement.
    const __m128i least = _mm_minpos_epu16(_mm_xor_si128(m, _mm_set1_epi32(-1)));
    return uint16_t(~_mm_cvtsi128_si32(least));
#elif defined(__SSE2__) && !defined(RASTER_PORTABLE)
    // Unsigned max as b + (a - b, saturated): SSE2 has no unsigned 16-bit max.
    auto max = [](__m128i a, __m128i b) { return _mm_adds_epu16(_mm_subs_epu16(a, b), b); };
    __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth));
    for (int j = 1; j < kBlockSize; ++j) {
        m = max(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + j * pitch)));
    }
    m = max(m, _mm_srli_si128(m, 8));
    m = max(m, _mm_srli_si128(m, 4));
    m = max(m, _mm_srli_si128(m, 2));
    return uint16_t(_mm_cvtsi128_si32(m));
#else
    uint16_t m = 0;
    for (int j = 0; j < kBlockSize; ++j) {
        for (int i = 0; i < kBlockSize; ++i) {
            m = std::max(m, depth[j * pitch + i]);
        }
    }
    return m;
#endif
}

// After a batch of one block row's blocks is shaded with depth writes that
// only ever lower a depth: each block lying whole inside the buffers takes
// the greatest depth it now holds as its bound, which is never looser than
// what Admit left there and is as tight as a bound can be.
inline void TightenBounds(const ShadeContext& ctx, int by, const CoveredBlock* blocks, int count) {
    if (by >= ctx.wholeColumnsAbove) {
        return;
    }
    uint16_t* bounds = ctx.depthBlockMax + ptrdiff_t(by / kBlockSize) * ctx.depthBlockPitch;
    const uint16_t* depthRow = ctx.depth + by * ctx.depthPitch;
    for (int b = 0; b < count; ++b) {
        const int bx = blocks[b].x;
        if (bx < ctx.wholeRowsBefore) {
            bounds[bx / kBlockSize] = BlockMaxDepth(depthRow + bx, ctx.depthPitch);
        }
    }
}

// Bits [from, to) of 64, the range clamped to them.
inline uint64_t RangeBits(int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, 64);
    if (from >= to) {
        return 0;
    }
    const uint64_t below = to == 64 ? ~0ull : (uint64_t(1) << to) - 1;
    return below & ~((uint64_t(1) << from) - 1);
}

// Up to 64 blocks of a block row, bit n for block base + n: those no edge
// rejects, and among them those each edge crosses.
struct RowBlocks {
    uint64_t visit;
    uint64_t crossed[3];
};

// The blocks of the triangle's bounds inside `left`..`bottom`, block row by
// block row: each rejected, taken whole or masked pixel by pixel, from its
// edge values at its corners, and passed over where the depth bounds show
// the test fails at every pixel. Masks gives the crossed blocks' masks and,
// where kRowLanes, sorts a row of at most kRowLanes blocks at once.
template <class Masks>
void RasteriseBlocks(const RasterTriangle& tri, int left, int top, int right, int bottom, const ShadeContext& ctx,
                     BlockShader shade) {
    // Corner offsets giving each edge's least and greatest value in a block.
    int64_t lowOffset[3], highOffset[3], blockStep[3];
    bool wide[3];
    for (int k = 0; k < 3; ++k) {
        const int64_t sx = tri.edges[k].stepX * int64_t(kLast);
        const int64_t sy = tri.edges[k].stepY * int64_t(kLast);
        lowOffset[k] = std::min<int64_t>(sx, 0) + std::min<int64_t>(sy, 0);
        highOffset[k] = std::max<int64_t>(sx, 0) + std::max<int64_t>(sy, 0);
        blockStep[k] = int64_t(tri.edges[k].stepX) * kBlockSize;
        // A crossing block's values lie within its span of the edge's sign.
        wide[k] = highOffset[k] - lowOffset[k] > INT32_MAX;
    }
    const int blockLeft = left & ~kLast;
    const int blockCount = (right - blockLeft + kLast) / kBlockSize;
    // The columns of the first and last blocks inside the clip.
    const uint64_t firstColumns =
        SpanBits(left - blockLeft, std::min(right - blockLeft, kBlockSize)) * 0x0101010101010101ull;
    const int lastX = blockLeft + (blockCount - 1) * kBlockSize;
    const uint64_t lastColumns = SpanBits(std::max(left - lastX, 0), right - lastX) * 0x0101010101010101ull;
    const bool useBounds = ctx.depthBounds != DepthBounds::Off;
    const bool reject = useBounds && ctx.depthBounds != DepthBounds::Raise;
    const bool tighten = ctx.depthBounds == DepthBounds::RejectAndLower;
    BlockDepthBounds depthBounds;
    if (useBounds) {
        depthBounds.Start(tri, ctx);
    }
    const bool lanes = Masks::kRowLanes >= blockCount;
    // A sorted row's blocks are tested against their bounds there too.
    const bool rowFails = lanes && reject;
    typename Masks::Steps steps{};
    if (lanes) {
        steps = Masks::MakeSteps(blockStep, depthBounds, blockLeft, blockCount);
    }
    // Each edge's values at the first block of the first row, and a row on.
    const int firstRow = top & ~kLast;
    int64_t rowEdge[3], rowStep[3];
    for (int k = 0; k < 3; ++k) {
        rowEdge[k] = tri.edges[k].atOrigin + int64_t(tri.edges[k].stepY) * (firstRow - tri.originY) +
                     int64_t(tri.edges[k].stepX) * (blockLeft - tri.originX);
        rowStep[k] = int64_t(tri.edges[k].stepY) * kBlockSize;
    }
    for (int by = firstRow; by < bottom; by += kBlockSize) {
        if (by != firstRow) {
            for (int k = 0; k < 3; ++k) {
                rowEdge[k] += rowStep[k];
            }
        }
        if (useBounds) {
            depthBounds.StartRow(by);
        }
        const int rowFrom = std::max(top - by, 0);
        const int rowTo = std::min(bottom - by, kBlockSize);
        const int rowBits = (rowTo - rowFrom) * kBlockSize;
        const uint64_t rows = (rowBits == 64 ? ~0ull : (uint64_t(1) << rowBits) - 1) << (rowFrom * kBlockSize);
        // Each edge's least and greatest values at the row's first block.
        int64_t high[3], low[3];
        for (int k = 0; k < 3; ++k) {
            high[k] = rowEdge[k] + highOffset[k];
            low[k] = rowEdge[k] + lowOffset[k];
        }
        // Rows of at most kRowLanes blocks are sorted at once; others by
        // the blocks no edge rejects, and among them those inside each
        // edge, found from the edges' values at the row's first block: an
        // edge crosses the blocks outside its own range. Those go 64 at a
        // time from `first`; a sorted row is one pass from 0.
        int first = 0, end = 1;
        int insideFirst[3], insideEnd[3];
        if (!lanes) {
            end = blockCount;
            for (int k = 0; k < 3; ++k) {
                KeepNonNegative(high[k], blockStep[k], first, end);
            }
            for (int k = 0; k < 3; ++k) {
                insideFirst[k] = first;
                insideEnd[k] = end;
                KeepNonNegative(low[k], blockStep[k], insideFirst[k], insideEnd[k]);
            }
        }
        for (int base = first; base < end; base += kBlocksPerCall) {
            RowBlocks blocks;
            if (lanes) {
                blocks = Masks::SortRow(steps, high, low, blockCount);
                if (rowFails) {
                    blocks.visit &= ~Masks::FailingBlocks(steps, depthBounds, blockLeft, blockCount);
                }
            } else {
                blocks.visit = RangeBits(first - base, end - base);
                for (int k = 0; k < 3; ++k) {
                    blocks.crossed[k] = blocks.visit & ~RangeBits(insideFirst[k] - base, insideEnd[k] - base);
                }
            }
            // The covered blocks go to the shader together.
            CoveredBlock covered[kBlocksPerCall];
            int count = 0;
            const uint64_t crossedAny = blocks.crossed[0] | blocks.crossed[1] | blocks.crossed[2];
            for (uint64_t pending = blocks.visit; pending != 0; pending &= pending - 1) {
                const int n = base + __builtin_ctzll(pending);
                const uint64_t bit = pending & (0 - pending);
                const int bx = blockLeft + n * kBlockSize;
                // A block the depth test fails everywhere needs nothing more.
                if (reject && !rowFails && depthBounds.Fails(bx)) {
                    continue;
                }
                uint64_t mask = rows;
                if (n == 0) {
                    mask &= firstColumns;
                }
                if (n == blockCount - 1) {
                    mask &= lastColumns;
                }
                if ((crossedAny & bit) != 0) {
                    CrossingEdge crossing[3];
                    int crossings = 0;
                    for (int k = 0; k < 3; ++k) {
                        if ((blocks.crossed[k] & bit) != 0) {
                            const int64_t e = rowEdge[k] + blockStep[k] * n;
                            if (wide[k]) {
                                mask &= WideEdgeMask(e, tri.edges[k].stepX, tri.edges[k].stepY);
                            } else {
                                crossing[crossings++] = {int32_t(e), tri.edges[k].stepX, tri.edges[k].stepY};
                            }
                        }
                    }
                    if (crossings > 0) {
                        mask &= Masks::Crossing(crossing, crossings);
                    }
                    if (mask == 0) {
                        continue;
                    }
                }
                if (useBounds) {
                    depthBounds.Update(bx, mask);
                }
                covered[count++] = {bx, mask};
            }
            if (count > 0) {
                shade(ctx, tri, by, covered, count);
                if (tighten) {
                    TightenBounds(ctx, by, covered, count);
                }
            }
        }
    }
}

}  // namespace
}  // namespace raster
