// Rasterising a triangle: one whose pixels span at most a block each way
// pixel by pixel, any other by the block traversal (coverage_blocks.h) of
// the shaders' instruction set; and the baseline crossed blocks' masks.
#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
#include <emmintrin.h>
#endif

#include "coverage.h"
#include "coverage_blocks.h"
#include "coverage_rows.h"
#include "raster.h"
#include "setup.h"
#include "shade.h"

namespace raster {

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
    outside = NegativeRows<true>(first, second, down, kBlockSize);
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

// The baseline traversal's crossed blocks, one edge's blocks sorted at a time.
struct BaselineMasks {
    static constexpr int kRowLanes = 0;
    struct Steps {};
    static Steps MakeSteps(const int64_t*, const BlockDepthBounds&, int, int) { return {}; }
    static RowBlocks SortRow(const Steps&, const int64_t*, const int64_t*, int) { return {}; }
    static uint32_t FailingBlocks(const Steps&, const BlockDepthBounds&, int, int) { return 0; }
    static uint64_t Crossing(const CrossingEdge* edges, int count) { return CrossingMask(edges, count); }
};

// The covered pixels of a rectangle of at most 8 x 8 pixels from (left,
// top): bit (y - top) * 8 + (x - left) for each pixel no edge's value is
// negative at.
uint64_t SmallCoverage(const RasterTriangle& tri, int left, int top, int width, int height) {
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
        return ~NegativeRows<true>(first, second, down, height) & RowsMask(width, height);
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
void RasteriseSmall(const RasterTriangle& tri, int left, int top, int right, int bottom,
                    const ShadeContext& ctx, BlockShader shade, PixelShader pixels) {
    const int blockLeft = left & ~kLast, blockTop = top & ~kLast;
    // The set-up's pixels when the clip leaves the bounds whole.
    const bool whole = tri.covered != 0 && left == tri.bounds.left && top == tri.bounds.top &&
                       right == tri.bounds.right && bottom == tri.bounds.bottom;
    uint64_t own = whole ? tri.covered : SmallCoverage(tri, left, top, right - left, bottom - top);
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

// A small triangle that the clip leaves whole, whose pixels the set-up
// found, and whose drawing leaves the depth bounds as they are: what
// RasteriseSmall does with it is its pixel shader's work alone.
bool GoesWholeToPixels(const RasterTriangle& tri, const Rect& clip, const ShadeContext& ctx) {
    const Rect& b = tri.bounds;
    return tri.covered != 0 && b.left >= clip.left && b.top >= clip.top && b.right <= clip.right &&
           b.bottom <= clip.bottom && ctx.depthBounds != DepthBounds::Raise &&
           !(ctx.depthBounds == DepthBounds::RejectAndLower && tri.covered == ~uint64_t(0));
}

}  // namespace

void RasteriseTriangle(const RasterTriangle& tri, const Rect& clip, const ShadeContext& ctx,
                       BlockShader shade, PixelShader pixels) {
    const Rect& b = tri.bounds;
    if (pixels != nullptr && GoesWholeToPixels(tri, clip, ctx)) {
        pixels(ctx, tri, b.left, b.top, tri.covered);
        return;
    }
    const int left = std::max(tri.bounds.left, clip.left);
    const int top = std::max(tri.bounds.top, clip.top);
    const int right = std::min(tri.bounds.right, clip.right);
    const int bottom = std::min(tri.bounds.bottom, clip.bottom);
    if (left >= right || top >= bottom) {
        return;
    }
    // Small by its own bounds, not by the clip's: a tile's part of a larger
    // triangle is traversed as the whole is, so that the depth bounds it
    // leaves do not depend on how the target is cut into tiles.
    if (b.right - b.left <= kBlockSize && b.bottom - b.top <= kBlockSize) {
        RasteriseSmall(tri, left, top, right, bottom, ctx, shade, pixels);
        return;
    }
#if RASTER_AVX2_SHADERS
    if (CurrentInstructionSet() == InstructionSet::Avx2) {
        RasteriseBlocksAvx2(tri, left, top, right, bottom, ctx, shade);
        return;
    }
#endif
    RasteriseBlocks<BaselineMasks>(tri, left, top, right, bottom, ctx, shade);
}

namespace {

// Shades `a` and `b` together when RasteriseTriangle would send each whole
// to its pixel shader and together they span at most a block each way,
// with no pixel in both; false, with nothing done, when not.
bool ShadePair(const RasterTriangle& a, const RasterTriangle& b, const Rect& clip, const ShadeContext& ctx,
               PixelPairShader pairs) {
    if (!GoesWholeToPixels(a, clip, ctx) || !GoesWholeToPixels(b, clip, ctx)) {
        return false;
    }
    const Rect& ra = a.bounds;
    const Rect& rb = b.bounds;
    const int left = std::min(ra.left, rb.left), top = std::min(ra.top, rb.top);
    const int right = std::max(ra.right, rb.right), bottom = std::max(ra.bottom, rb.bottom);
    if (right - left > kBlockSize || bottom - top > kBlockSize) {
        return false;
    }
    // Each row's bits stay in their row: every pixel lies less than a block right of `left`.
    const uint64_t maskA = a.covered << ((ra.top - top) * kBlockSize + (ra.left - left));
    const uint64_t maskB = b.covered << ((rb.top - top) * kBlockSize + (rb.left - left));
    return (maskA & maskB) == 0 && pairs(ctx, a, b, left, top, maskA, maskB);
}

}  // namespace

void RasterisePieces(const PieceList& set, const uint32_t* order, size_t count, const Rect& clip) {
    for (size_t i = 0; i < count; ++i) {
        // The pieces were set up on other threads, as a rule: the next one
        // is fetched while this one is drawn.
        if (i + 1 < count) {
            const char* next = reinterpret_cast<const char*>(&set.pieces[order[i + 1]]);
            for (size_t at = 0; at < sizeof(Piece); at += 64) {
                __builtin_prefetch(next + at);
            }
        }
        const Piece& piece = set.pieces[order[i]];
        const ShadeContext& ctx = set.contexts[piece.context];
        if (piece.pairs != nullptr && i + 1 < count) {
            const Piece& next = set.pieces[order[i + 1]];
            if (next.context == piece.context && next.pairs == piece.pairs &&
                ShadePair(piece.tri, next.tri, clip, ctx, piece.pairs)) {
                ++i;
                continue;
            }
        }
        RasteriseTriangle(piece.tri, clip, ctx, piece.shader, piece.pixels);
    }
}

}  // namespace raster
