// Block traversal: each 8 x 8 block of the triangle's bounds is rejected,
// taken whole or masked pixel by pixel, from its edge values at one corner.
#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
#include <emmintrin.h>
#endif

#include "coverage.h"
#include "raster.h"
#include "setup.h"
#include "shade.h"

namespace raster {
namespace {

constexpr int kLast = kBlockSize - 1;
constexpr int kBlocksPerCall = 64;

}  // namespace

uint64_t CrossingMask(const CrossingEdge* edges, int count) {
    uint64_t outside = 0;  // bits of the pixels some edge leaves out
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    // Four pixels a compare: the sign bits of value + i * stepX, all edges at once.
    // (0, 1, 2, 3) steps made from broadcasts and masks, not from four
    // scalars, which the compiler would pass through memory.
    const __m128i odd = _mm_setr_epi32(0, -1, 0, -1), upper = _mm_setr_epi32(0, 0, -1, -1);
    __m128i first[3], second[3], down[3];
    for (int k = 0; k < 3; ++k) {
        // Edges beyond `count` are zero everywhere: inside.
        const CrossingEdge e = k < count ? edges[k] : CrossingEdge{0, 0, 0};
        const __m128i step = _mm_set1_epi32(e.stepX), twice = _mm_add_epi32(step, step);
        const __m128i left = _mm_add_epi32(_mm_and_si128(step, odd), _mm_and_si128(twice, upper));
        first[k] = _mm_add_epi32(_mm_set1_epi32(e.value), left);
        second[k] = _mm_add_epi32(first[k], _mm_add_epi32(twice, twice));
        down[k] = _mm_set1_epi32(e.stepY);
    }
    for (int j = 0; j < kBlockSize; ++j) {
        const __m128i low = _mm_or_si128(_mm_or_si128(first[0], first[1]), first[2]);
        const __m128i high = _mm_or_si128(_mm_or_si128(second[0], second[1]), second[2]);
        const uint32_t bits = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(low))) |
                              uint32_t(_mm_movemask_ps(_mm_castsi128_ps(high))) << 4;
        outside |= uint64_t(bits) << (j * kBlockSize);
        for (int k = 0; k < 3; ++k) {
            first[k] = _mm_add_epi32(first[k], down[k]);
            second[k] = _mm_add_epi32(second[k], down[k]);
        }
    }
#else
    for (int k = 0; k < count; ++k) {
        const CrossingEdge& edge = edges[k];
        for (int j = 0; j < kBlockSize; ++j) {
            const int32_t e = edge.value + j * edge.stepY;
            uint32_t row = 0;
            for (int i = 0; i < kBlockSize; ++i) {
                row |= uint32_t(e + i * edge.stepX < 0) << i;
            }
            outside |= uint64_t(row) << (j * kBlockSize);
        }
    }
#endif
    return ~outside;
}

namespace {

// The same for an edge whose values in the block may not fit 32 bits.
uint64_t WideEdgeMask(int64_t value, int64_t stepX, int64_t stepY) {
    uint64_t mask = 0;
    for (int j = 0; j < kBlockSize; ++j) {
        for (int i = 0; i < kBlockSize; ++i) {
            mask |= uint64_t(value + j * stepY + i * stepX >= 0) << (j * kBlockSize + i);
        }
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

// A bound on the D16 values a triangle's pixels in one block take, against
// the buffer's bound for the block. The pixels' values are worked out in
// float (Plane order), clamped, plus 1/2 and truncated; here the plane's
// extremes over the block (at its corners) are taken in double, widened
// by more than float's rounding can move them, and quantised outwards.
class BlockDepthBounds {
public:
    void Start(const TriangleSetup& tri, const ShadeContext& ctx) {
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
        margin_ = (std::abs(base_) + std::abs(dx_) * spanX + std::abs(dy_) * spanY) * 0x1p-20 + 1.0;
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
uint16_t BlockMaxDepth(const uint16_t* depth, ptrdiff_t pitch) {
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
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
void TightenBounds(const ShadeContext& ctx, int by, const CoveredBlock* blocks, int count) {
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

// The covered pixels of a rectangle of at most 8 x 8 pixels from (left,
// top): bit (y - top) * 8 + (x - left) for each pixel no edge's value is
// negative at.
uint64_t SmallCoverage(const TriangleSetup& tri, int left, int top, int width, int height) {
    int64_t e[3];  // at (left, top)
    for (int k = 0; k < 3; ++k) {
        e[k] = tri.edges[k].atOrigin + int64_t(tri.edges[k].stepY) * (top - tri.originY) +
               int64_t(tri.edges[k].stepX) * (left - tri.originX);
    }
    uint64_t own = 0;
#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
    // Every value in the rectangle lies between those at its corners: when
    // they fit in 32 bits, so do the sums that step from one to the next.
    bool narrow = true;
    for (int k = 0; k < 3; ++k) {
        const int64_t sx = int64_t(tri.edges[k].stepX) * (width - 1);
        const int64_t sy = int64_t(tri.edges[k].stepY) * (height - 1);
        const int64_t low = e[k] + std::min<int64_t>(sx, 0) + std::min<int64_t>(sy, 0);
        const int64_t high = e[k] + std::max<int64_t>(sx, 0) + std::max<int64_t>(sy, 0);
        narrow = narrow && low >= INT32_MIN && high <= INT32_MAX;
    }
    if (narrow) {
        __m128i first[3], second[3], down[3];
        for (int k = 0; k < 3; ++k) {
            // Columns past the rectangle are masked off below: their sums may wrap, harmlessly.
            const uint32_t stepX = uint32_t(tri.edges[k].stepX);
            first[k] = _mm_add_epi32(_mm_set1_epi32(int32_t(e[k])),
                                     _mm_setr_epi32(0, int32_t(stepX), int32_t(stepX * 2u), int32_t(stepX * 3u)));
            second[k] = _mm_add_epi32(first[k], _mm_set1_epi32(int32_t(stepX * 4u)));
            down[k] = _mm_set1_epi32(tri.edges[k].stepY);
        }
        const uint32_t columns = (1u << width) - 1u;
        for (int j = 0; j < height; ++j) {
            // The sign bits of the three values or'd: clear where none is negative.
            const __m128i a = _mm_or_si128(_mm_or_si128(first[0], first[1]), first[2]);
            const __m128i b = _mm_or_si128(_mm_or_si128(second[0], second[1]), second[2]);
            const uint32_t negative = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(a))) |
                                      uint32_t(_mm_movemask_ps(_mm_castsi128_ps(b))) << 4;
            own |= uint64_t(~negative & columns) << (j * kBlockSize);
            for (int k = 0; k < 3; ++k) {
                first[k] = _mm_add_epi32(first[k], down[k]);
                second[k] = _mm_add_epi32(second[k], down[k]);
            }
        }
        return own;
    }
#endif
    for (int j = 0; j < height; ++j) {
        int64_t f[3] = {e[0], e[1], e[2]};
        for (int i = 0; i < width; ++i) {
            if ((f[0] | f[1] | f[2]) >= 0) {  // no edge's value is negative
                own |= uint64_t(1) << (j * kBlockSize + i);
            }
            for (int k = 0; k < 3; ++k) {
                f[k] += tri.edges[k].stepX;
            }
        }
        for (int k = 0; k < 3; ++k) {
            e[k] += tri.edges[k].stepY;
        }
    }
    return own;
}

// A triangle whose pixels inside the clip span at most a block each way
// (the small triangles of dense meshes): its pixels' edge values are
// evaluated with none of the block traversal's set-up. Each of the at most
// four blocks it touches is then shaded with its mask, as the traversal
// would shade it, or with `pixels` all its pixels at once but those of
// blocks the depth bounds turn away.
void RasteriseSmall(const TriangleSetup& tri, int left, int top, int right, int bottom,
                    const ShadeContext& ctx, BlockShader shade, PixelShader pixels) {
    const int blockLeft = left & ~kLast, blockTop = top & ~kLast;
    uint64_t own = SmallCoverage(tri, left, top, right - left, bottom - top);
    const bool useBounds = ctx.depthBounds != DepthBounds::Off;
    // The bounds only change where a block is raised, or lowered when it is
    // covered whole (which needs all 64 pixels here); otherwise they would
    // only pass over blocks whose every pixel fails the depth test anyway.
    const bool boundsChange = ctx.depthBounds == DepthBounds::Raise ||
                              (ctx.depthBounds == DepthBounds::RejectAndLower && own == ~uint64_t(0));
    if (pixels != nullptr && !boundsChange) {
        if (own != 0) {
            pixels(ctx, tri, left, top, own);
        }
        return;
    }
    uint64_t masks[2][2] = {};  // [block row][block column] from (blockLeft, blockTop)
    for (int j = 0; j < bottom - top; ++j) {
        const int row = top + j - blockTop;
        const uint32_t bits = uint32_t((own >> (j * kBlockSize)) & 0xFFu) << (left - blockLeft);
        masks[row >> 3][0] |= uint64_t(bits & 0xFFu) << ((row & kLast) * kBlockSize);
        masks[row >> 3][1] |= uint64_t(bits >> kBlockSize) << ((row & kLast) * kBlockSize);
    }
    BlockDepthBounds depthBounds;
    if (useBounds) {
        depthBounds.Start(tri, ctx);
    }
    for (int r = 0; r < 2; ++r) {
        const int by = blockTop + r * kBlockSize;
        if ((masks[r][0] | masks[r][1]) == 0) {
            continue;
        }
        if (useBounds) {
            depthBounds.StartRow(by);
        }
        CoveredBlock covered[2];
        int count = 0;
        for (int c = 0; c < 2; ++c) {
            const int bx = blockLeft + c * kBlockSize;
            if (masks[r][c] == 0) {
                continue;
            }
            if (!useBounds || depthBounds.Admit(bx, masks[r][c])) {
                covered[count++] = {bx, masks[r][c]};
            } else if (pixels != nullptr) {
                // Not one of the block's pixels passes the depth test.
                const int rowFrom = std::max(by, top) - top, rowTo = std::min(by + kBlockSize, bottom) - top;
                const uint64_t columns = SpanBits(std::max(bx, left) - left, std::min(bx + kBlockSize, right) - left);
                for (int j = rowFrom; j < rowTo; ++j) {
                    own &= ~(columns << (j * kBlockSize));
                }
            }
        }
        if (count > 0 && pixels == nullptr) {
            shade(ctx, tri, by, covered, count);
        }
    }
    if (pixels != nullptr && own != 0) {
        pixels(ctx, tri, left, top, own);
    }
}

}  // namespace

void RasteriseTriangle(const TriangleSetup& tri, const Rect& clip, const ShadeContext& ctx,
                       BlockShader shade, PixelShader pixels) {
    const int left = std::max(tri.bounds.left, clip.left);
    const int top = std::max(tri.bounds.top, clip.top);
    const int right = std::min(tri.bounds.right, clip.right);
    const int bottom = std::min(tri.bounds.bottom, clip.bottom);
    if (left >= right || top >= bottom) {
        return;
    }
    if (right - left <= kBlockSize && bottom - top <= kBlockSize) {
        RasteriseSmall(tri, left, top, right, bottom, ctx, shade, pixels);
        return;
    }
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
#if RASTER_X86_SHADERS
    // Crossed blocks' masks in the instruction set of the shaders.
    const bool avx2 = CurrentInstructionSet() == InstructionSet::Avx2;
#endif
    const bool useBounds = ctx.depthBounds != DepthBounds::Off;
    const bool reject = useBounds && ctx.depthBounds != DepthBounds::Raise;
    const bool tighten = ctx.depthBounds == DepthBounds::RejectAndLower;
    BlockDepthBounds depthBounds;
    if (useBounds) {
        depthBounds.Start(tri, ctx);
    }
    for (int by = top & ~kLast; by < bottom; by += kBlockSize) {
        if (useBounds) {
            depthBounds.StartRow(by);
        }
        const int rowFrom = std::max(top - by, 0);
        const int rowTo = std::min(bottom - by, kBlockSize);
        const int rowBits = (rowTo - rowFrom) * kBlockSize;
        const uint64_t rows = (rowBits == 64 ? ~0ull : (uint64_t(1) << rowBits) - 1) << (rowFrom * kBlockSize);
        int64_t rowEdge[3];
        for (int k = 0; k < 3; ++k) {
            rowEdge[k] = tri.edges[k].atOrigin + int64_t(tri.edges[k].stepY) * (by - tri.originY) +
                         int64_t(tri.edges[k].stepX) * (blockLeft - tri.originX);
        }
        // The blocks no edge rejects, and among them those inside each
        // edge, found from the edges' values at the row's first block: an
        // edge crosses the blocks outside its own range, and only the
        // blocks outside all three ranges' common part are tested.
        int first = 0, end = blockCount;
        for (int k = 0; k < 3; ++k) {
            KeepNonNegative(rowEdge[k] + highOffset[k], blockStep[k], first, end);
        }
        int insideFirst[3], insideEnd[3];
        int innerFirst = first, innerEnd = end;
        for (int k = 0; k < 3; ++k) {
            insideFirst[k] = first;
            insideEnd[k] = end;
            KeepNonNegative(rowEdge[k] + lowOffset[k], blockStep[k], insideFirst[k], insideEnd[k]);
            innerFirst = std::max(innerFirst, insideFirst[k]);
            innerEnd = std::min(innerEnd, insideEnd[k]);
        }
        // The row's covered blocks go to the shader together, a batch at a time.
        CoveredBlock covered[kBlocksPerCall];
        int count = 0;
        for (int n = first; n < end; ++n) {
            const int bx = blockLeft + n * kBlockSize;
            // A block the depth test fails everywhere needs nothing more.
            if (reject && depthBounds.Fails(bx)) {
                continue;
            }
            uint64_t mask = rows;
            if (n == 0) {
                mask &= firstColumns;
            }
            if (n == blockCount - 1) {
                mask &= lastColumns;
            }
            if (n < innerFirst || n >= innerEnd) {
                CrossingEdge crossing[3];
                int crossings = 0;
                for (int k = 0; k < 3; ++k) {
                    if (n < insideFirst[k] || n >= insideEnd[k]) {
                        const int64_t e = rowEdge[k] + blockStep[k] * n;
                        if (wide[k]) {
                            mask &= WideEdgeMask(e, tri.edges[k].stepX, tri.edges[k].stepY);
                        } else {
                            crossing[crossings++] = {int32_t(e), tri.edges[k].stepX, tri.edges[k].stepY};
                        }
                    }
                }
                if (crossings > 0) {
#if RASTER_X86_SHADERS
                    mask &= avx2 ? CrossingMaskAvx2(crossing, crossings) : CrossingMask(crossing, crossings);
#else
                    mask &= CrossingMask(crossing, crossings);
#endif
                }
                if (mask == 0) {
                    continue;
                }
            }
            if (useBounds) {
                depthBounds.Update(bx, mask);
            }
            covered[count++] = {bx, mask};
            if (count == kBlocksPerCall) {
                shade(ctx, tri, by, covered, count);
                if (tighten) {
                    TightenBounds(ctx, by, covered, count);
                }
                count = 0;
            }
        }
        if (count > 0) {
            shade(ctx, tri, by, covered, count);
            if (tighten) {
                TightenBounds(ctx, by, covered, count);
            }
        }
    }
}

}  // namespace raster
