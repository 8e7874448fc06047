// Block traversal: each 8 x 8 block of the triangle's bounds is rejected,
// taken whole or masked pixel by pixel, from its edge values at one corner.
#include <algorithm>

#include "setup.h"

namespace raster {
namespace {

constexpr int kLast = kBlockSize - 1;
constexpr int kBlocksPerCall = 64;

// Bit (row * 8 + column) set for the pixels of the block on the inside of
// the edge; `value` is the edge at the block's top-left pixel. Only called
// for blocks the edge crosses, where every value fits in 32 bits.
uint64_t EdgeMask(int32_t value, int32_t stepX, int32_t stepY) {
    uint64_t mask = 0;
    for (int j = 0; j < kBlockSize; ++j) {
        int32_t e = value + j * stepY;
        uint32_t row = 0;
        for (int i = 0; i < kBlockSize; ++i) {
            row |= uint32_t(e + i * stepX >= 0) << i;
        }
        mask |= uint64_t(row) << (j * kBlockSize);
    }
    return mask;
}

uint64_t SpanBits(int from, int to) {  // bits [from, to) of one row
    return ((1u << to) - 1u) & ~((1u << from) - 1u);
}

// Narrows [from, to) to the n with value + step * n >= 0.
void KeepNonNegative(int64_t value, int64_t step, int& from, int& to) {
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

}  // namespace

void RasteriseTriangle(const TriangleSetup& tri, const Rect& clip, const ShadeContext& ctx,
                       BlockShader shade) {
    const int left = std::max(tri.bounds.left, clip.left);
    const int top = std::max(tri.bounds.top, clip.top);
    const int right = std::min(tri.bounds.right, clip.right);
    const int bottom = std::min(tri.bounds.bottom, clip.bottom);
    if (left >= right || top >= bottom) {
        return;
    }
    // Corner offsets giving each edge's least and greatest value in a block.
    int64_t lowOffset[3], highOffset[3];
    for (int k = 0; k < 3; ++k) {
        const int64_t sx = tri.edges[k].stepX * int64_t(kLast);
        const int64_t sy = tri.edges[k].stepY * int64_t(kLast);
        lowOffset[k] = std::min<int64_t>(sx, 0) + std::min<int64_t>(sy, 0);
        highOffset[k] = std::max<int64_t>(sx, 0) + std::max<int64_t>(sy, 0);
    }
    const int blockLeft = left & ~kLast;
    for (int by = top & ~kLast; by < bottom; by += kBlockSize) {
        const int rowFrom = std::max(top - by, 0);
        const int rowTo = std::min(bottom - by, kBlockSize);
        uint64_t rows = 0;
        for (int j = rowFrom; j < rowTo; ++j) {
            rows |= uint64_t(0xFF) << (j * kBlockSize);
        }
        int64_t rowEdge[3];
        for (int k = 0; k < 3; ++k) {
            rowEdge[k] = tri.edges[k].atOrigin + int64_t(tri.edges[k].stepY) * (by - tri.originY) +
                         int64_t(tri.edges[k].stepX) * (blockLeft - tri.originX);
        }
        // The blocks no edge rejects, and among them those inside every
        // edge, found from the edges' values at the row's first block: only
        // the blocks between the two ranges are tested edge by edge.
        const int blockCount = (right - blockLeft + kLast) / kBlockSize;
        int first = 0, end = blockCount;
        for (int k = 0; k < 3; ++k) {
            KeepNonNegative(rowEdge[k] + highOffset[k], int64_t(tri.edges[k].stepX) * kBlockSize, first, end);
        }
        int innerFirst = first, innerEnd = end;
        for (int k = 0; k < 3; ++k) {
            KeepNonNegative(rowEdge[k] + lowOffset[k], int64_t(tri.edges[k].stepX) * kBlockSize, innerFirst,
                            innerEnd);
        }
        if (innerFirst >= innerEnd) {
            innerFirst = innerEnd = end;
        }
        // The row's covered blocks go to the shader together, a batch at a time.
        CoveredBlock covered[kBlocksPerCall];
        int count = 0;
        for (int n = first; n < end; ++n) {
            const int bx = blockLeft + n * kBlockSize;
            uint64_t mask = rows;
            if (bx < left || bx + kBlockSize > right) {
                const uint64_t span = SpanBits(std::max(left - bx, 0), std::min(right - bx, kBlockSize));
                mask &= span * 0x0101010101010101ull;
            }
            bool rejected = false;
            if (n < innerFirst || n >= innerEnd) {
                const int64_t column = int64_t(bx - blockLeft);
                for (int k = 0; k < 3 && !rejected; ++k) {
                    const int64_t e = rowEdge[k] + tri.edges[k].stepX * column;
                    if (e + highOffset[k] < 0) {
                        rejected = true;
                    } else if (e + lowOffset[k] < 0) {
                        mask &= EdgeMask(int32_t(e), tri.edges[k].stepX, tri.edges[k].stepY);
                    }
                }
            }
            if (!rejected && mask != 0) {
                covered[count++] = {bx, mask};
                if (count == kBlocksPerCall) {
                    shade(ctx, tri, by, covered, count);
                    count = 0;
                }
            }
        }
        if (count > 0) {
            shade(ctx, tri, by, covered, count);
        }
    }
}

}  // namespace raster
