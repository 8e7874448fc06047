// A chunk binned: its triangles clipped, projected and set up into pieces
// (MakePieces), and the pieces sorted into the bins of the tiles their
// bounds reach, with what drawing each bin costs. Run by any thread, for
// chunks the recording has completed.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "draw.h"
#include "frame.h"

namespace raster {

void Renderer::Frame::Bin(size_t c, BinnedChunk& out) {
    try {
        BinOrThrow(c, out);
    } catch (const std::bad_alloc&) {
        out.set.Clear();
        out.pixels = 0;
        out.dropped = true;
        dropped.store(true, std::memory_order_relaxed);
    }
}

void Renderer::Frame::BinOrThrow(size_t c, BinnedChunk& out) {
    const Chunk& chunk = recordedChunks[c];
    out.set.Clear();
    out.pixels = 0;
    out.dropped = false;
    if (chunk.kind != ChunkKind::Triangles) {
        return;
    }
    for (size_t d = chunk.draw, at = chunk.first; at < chunk.end; ++d) {
        const RecordedDraw& draw = recordedDraws[d];
        const size_t end = std::min(draw.end, chunk.end);
        if (end > at) {
            MakePieces(recordedDrawStates[draw.state], recordedVertices + at, end - at,
                           draw.modelSpace ? draw.clipFromModel : nullptr, out.set);
            at = end;
        }
    }
    if (tiles == 1) {
        // One bin (the frame on one thread): every piece in its order.
        const uint32_t count = uint32_t(out.set.pieces.size());
        out.binStart.assign({0, count});
        out.binCost.clear();
        out.order.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const Rect& b = out.set.pieces[i].tri.bounds;
            out.pixels += int64_t(b.right - b.left) * (b.bottom - b.top);
            out.order[i] = i;
        }
        return;
    }
    // A counting sort of the pieces into the tiles their bounds span. Most
    // pieces lie in one tile: its bin is found once, for the count and the
    // sort. Consecutive pieces lie in the same tile as a rule: a run of them
    // is counted, and placed, in registers, rather than each piece's count
    // waiting for the last one's store.
    const int shiftX = tileShiftX, shiftY = tileShiftY;
    const uint32_t count = uint32_t(out.set.pieces.size());
    out.binStart.assign(size_t(tiles) + 1, 0);
    out.binCost.assign(size_t(tiles), 0);
    out.pieceBin.resize(count);
    const Piece* pieces = out.set.pieces.data();
    uint32_t* pieceBin = out.pieceBin.data();
    uint32_t* counts = out.binStart.data() + 1;
    uint32_t* costs = out.binCost.data();
    uint32_t runBin = kSeveralBins, runCount = 0, runCost = 0;
    int64_t pixels = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Rect& b = pieces[i].tri.bounds;
        const int64_t area = int64_t(b.right - b.left) * (b.bottom - b.top);
        pixels += area;
        const int top = TileOf(b.top, shiftY, tileHeight), bottom = TileOf(b.bottom - 1, shiftY, tileHeight);
        const int left = TileOf(b.left, shiftX, tileWidth), right = TileOf(b.right - 1, shiftX, tileWidth);
        if (top == bottom && left == right) {
            const uint32_t bin = uint32_t(top * tilesAcross + left);
            pieceBin[i] = bin;
            if (bin != runBin) {
                if (runBin != kSeveralBins) {
                    counts[runBin] += runCount;
                    costs[runBin] += runCost;
                }
                runBin = bin;
                runCount = 0;
                runCost = 0;
            }
            ++runCount;
            runCost += uint32_t(area + kPixelsPerPiece);
            continue;
        }
        pieceBin[i] = kSeveralBins;
        for (int row = top; row <= bottom; ++row) {
            const int high = std::min(b.bottom, (row + 1) * tileHeight) - std::max(b.top, row * tileHeight);
            for (int column = left; column <= right; ++column) {
                const int wide = std::min(b.right, (column + 1) * tileWidth) - std::max(b.left, column * tileWidth);
                const size_t bin = size_t(row * tilesAcross + column);
                ++counts[bin];
                costs[bin] += uint32_t(wide * high + kPixelsPerPiece);
            }
        }
    }
    if (runBin != kSeveralBins) {
        counts[runBin] += runCount;
        costs[runBin] += runCost;
    }
    out.pixels += pixels;
    for (size_t b = 1; b < out.binStart.size(); ++b) {
        out.binStart[b] += out.binStart[b - 1];
    }
    out.order.resize(out.binStart.back());
    std::vector<uint32_t>& next = out.binStart;  // each bin's next free place, for now
    uint32_t* order = out.order.data();
    uint32_t* nextOf = next.data();
    runBin = kSeveralBins;
    uint32_t at = 0;  // runBin's next free place
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t bin = pieceBin[i];
        if (bin == kSeveralBins) {
            if (runBin != kSeveralBins) {
                nextOf[runBin] = at;
                runBin = kSeveralBins;
            }
            const Rect& b = pieces[i].tri.bounds;
            const int bottom = TileOf(b.bottom - 1, shiftY, tileHeight);
            const int right = TileOf(b.right - 1, shiftX, tileWidth);
            for (int row = TileOf(b.top, shiftY, tileHeight); row <= bottom; ++row) {
                for (int column = TileOf(b.left, shiftX, tileWidth); column <= right; ++column) {
                    order[nextOf[size_t(row * tilesAcross + column)]++] = i;
                }
            }
            continue;
        }
        if (bin != runBin) {
            if (runBin != kSeveralBins) {
                nextOf[runBin] = at;
            }
            runBin = bin;
            at = nextOf[bin];
        }
        order[at++] = i;
    }
    if (runBin != kSeveralBins) {
        nextOf[runBin] = at;
    }
    // The places moved up by one bin: bin b now starts where b - 1 ended.
    for (size_t b = next.size() - 1; b > 0; --b) {
        next[b] = next[b - 1];
    }
    next[0] = 0;
}

}  // namespace raster
