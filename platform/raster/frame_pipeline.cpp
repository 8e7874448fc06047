// The frame finished: the binned chunks drawn tile by tile, a wave at a
// time on one thread, or by the pipeline every thread runs at once (its
// waves, the tiles' order and the workers' loop), and the recording cleared.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "draw.h"
#include "fill.h"
#include "frame.h"
#include "raster.h"
#include "workers.h"

namespace raster {

void Renderer::Frame::DrawTile(int tile, size_t first, size_t end, const BinnedChunk* sets,
                               uint64_t here) const {
    const int left = tile % tilesAcross * tileWidth, top = tile / tilesAcross * tileHeight;
    const Rect area{left, top, left + tileWidth, top + tileHeight};
    if (end - first < 64) {
        here &= (uint64_t(1) << (end - first)) - 1;
    }
    for (; here != 0; here &= here - 1) {
        const size_t slot = size_t(__builtin_ctzll(here));
        const Chunk& chunk = recordedChunks[first + slot];
        const Rect rect{std::max(chunk.rect.left, area.left), std::max(chunk.rect.top, area.top),
                        std::min(chunk.rect.right, area.right),
                        std::min(chunk.rect.bottom, area.bottom)};
        switch (chunk.kind) {
            case ChunkKind::FillColour:
                FillColourHere(chunk.colour, rect, chunk.value);
                break;
            case ChunkKind::FillDepth:
                FillDepthHere(chunk.depth, rect, uint16_t(chunk.value));
                break;
            case ChunkKind::Nothing:
                break;
            case ChunkKind::Triangles: {
                const BinnedChunk& chunkSet = sets[slot];
                if (chunkSet.dropped) {
                    break;
                }
                const PieceList& set = chunkSet.set;
                const uint32_t begin = chunkSet.binStart[size_t(tile)];
                RasterisePieces(set, chunkSet.order.data() + begin, chunkSet.binStart[size_t(tile) + 1] - begin,
                                area);
                break;
            }
        }
    }
}

void Renderer::Frame::InWaves(size_t waveChunks, bool parallel) {
    struct Wave {
        Frame* frame;
        size_t first, end;
    };
    for (size_t waveFirst = 0, waveEnd; waveFirst < chunks.size(); waveFirst = waveEnd) {
        waveEnd = std::min(chunks.size(), waveFirst + waveChunks);
        Wave wave{this, waveFirst, waveEnd};
        size_t waveTriangles = 0;
        int64_t pixels = 0;
        for (size_t c = waveFirst; c < waveEnd; ++c) {
            const Chunk& chunk = chunks[c];
            if (chunk.kind == ChunkKind::Triangles) {
                waveTriangles += (chunk.end - chunk.first) / 3;
            } else {
                pixels += int64_t(chunk.rect.right - chunk.rect.left) *
                          (chunk.rect.bottom - chunk.rect.top);
            }
        }
        const int slots = int(waveEnd - waveFirst);
        if (parallel && waveTriangles >= kParallelTriangles) {
            binnedOnWorkers = true;
            workers->Run(0, slots, [](void* data, int slot) {
                const Wave& w = *static_cast<const Wave*>(data);
                w.frame->Bin(w.first + size_t(slot), w.frame->binned[slot]);
            }, &wave);
        } else {
            for (int slot = 0; slot < slots; ++slot) {
                Bin(waveFirst + size_t(slot), binned[slot]);
            }
        }
        for (int slot = 0; slot < slots; ++slot) {
            pixels += binned[slot].pixels + kPixelsPerPiece * int64_t(binned[slot].set.pieces.size());
        }
        if (parallel && pixels >= kParallelPixels) {
            workers->Run(0, tiles, [](void* data, int tile) {
                const Wave& w = *static_cast<const Wave*>(data);
                w.frame->DrawTile(tile, w.first, w.end, w.frame->binned);
            }, &wave);
        } else {
            for (int tile = 0; tile < tiles; ++tile) {
                DrawTile(tile, waveFirst, waveEnd, binned);
            }
        }
    }
}

bool Renderer::Frame::OpenPipeline() {
    // Everything allocated before anything is kept: without the memory, the
    // frame is drawn a wave at a time, as it was laid out.
    const size_t needed = (chunks.capacity() + kPipelineWaveChunks - 1) / kPipelineWaveChunks;
    try {
        if (needed > waveCapacity) {
            const size_t capacity = std::max(needed, 2 * waveCapacity);
            std::unique_ptr<std::atomic<uint32_t>[]> binnedOf(new std::atomic<uint32_t>[capacity]);
            std::unique_ptr<std::atomic<uint32_t>[]> ready(new std::atomic<uint32_t>[capacity]);
            std::unique_ptr<std::atomic<uint32_t>[]> drawn(new std::atomic<uint32_t>[capacity]);
            waveBinned = std::move(binnedOf);
            waveReady = std::move(ready);
            waveDrawn = std::move(drawn);
            waveCapacity = capacity;
        }
        if (size_t(tiles) > tileCapacity) {
            const size_t capacity = std::max(size_t(tiles), 2 * tileCapacity);
            std::unique_ptr<std::atomic<uint32_t>[]> next(new std::atomic<uint32_t>[capacity]);
            std::unique_ptr<std::atomic<uint32_t>[]> drawer(new std::atomic<uint32_t>[capacity]);
            std::unique_ptr<uint64_t[]> cost(new uint64_t[kWavesInFlight * capacity]);
            tileNext = std::move(next);
            tileDrawer = std::move(drawer);
            tileCost = std::move(cost);
            tileCapacity = capacity;
        }
        tileOrder.resize(needed * size_t(tiles));
        tileChunks.resize(needed * size_t(tiles));
    } catch (const std::bad_alloc&) {
        return false;
    }
    waves = needed;
    // Written before the job is published, read by its threads after.
    for (size_t w = 0; w < waves; ++w) {
        waveBinned[w].store(0, std::memory_order_relaxed);
        waveReady[w].store(0, std::memory_order_relaxed);
        waveDrawn[w].store(0, std::memory_order_relaxed);
    }
    for (int t = 0; t < tiles; ++t) {
        tileNext[t].store(0, std::memory_order_relaxed);
        tileDrawer[t].store(kNoDrawer, std::memory_order_relaxed);
    }
    nextChunk.store(0, std::memory_order_relaxed);
    recorded.store(0, std::memory_order_relaxed);
    published = 0;
    closed.store(false, std::memory_order_relaxed);
    total.store(0, std::memory_order_relaxed);
    finisher = std::this_thread::get_id();
    binnedOnWorkers = true;
    return true;
}

void Renderer::Frame::LayOut(bool parallel, bool few) {
    recordedChunks = chunks.data();
    recordedDraws = draws.data();
    recordedDrawStates = drawStates.data();
    recordedVertices = vertices.data();
    tileWidth = parallel && !few ? kTileWidth : std::max(columns, 1);
    tileHeight = parallel ? (few ? kBandRows : kTileHeight) : std::max(rows, 1);
    tileShiftX = ShiftFor(tileWidth);
    tileShiftY = ShiftFor(tileHeight);
    tilesAcross = (columns + tileWidth - 1) / tileWidth;
    tiles = tilesAcross * ((rows + tileHeight - 1) / tileHeight);
}

void Renderer::Frame::ClearRecording() {
    cleared = true;
    if (binnedOnWorkers && vertices.size() > 0 && !draws.empty()) {
        // The workers' caches hold the vertices and draws they read. Written
        // over here in one sweep, their lines come back to this thread's
        // cache at the pace of a fill; written draw by draw as the next
        // frame is recorded, each store would wait its turn for its line.
        // The many meshes' 3,000 draws were recorded on 8 threads in about
        // 600 us that way, in 230 us (as on one thread) this way, for no
        // measurable time here.
        const size_t from = std::min(clearedVertices, vertices.size());
        std::memset(static_cast<void*>(vertices.data() + from), 0, (vertices.size() - from) * sizeof(ClipVertex));
        std::memset(static_cast<void*>(draws.data()), 0, draws.size() * sizeof(RecordedDraw));
    }
}

bool Renderer::Frame::ClearSetUpWave() {
    // The pipeline's front end reads a chunk's vertices to set it up and
    // never again: a wave's are cleared once the wave is binned, a little
    // at a time between tiles rather than all at the end, where the
    // finisher's share of the last tiles would wait for it.
    const size_t count = total.load(std::memory_order_relaxed);
    const size_t last = (count - 1) / kPipelineWaveChunks;
    if (clearedWaves <= last) {
        const size_t size = WaveSize(clearedWaves);
        if (waveBinned[clearedWaves].load(std::memory_order_acquire) != size) {
            return true;
        }
        const size_t first = clearedWaves * kPipelineWaveChunks;
        for (size_t c = first + size; c > first; --c) {
            const Chunk& chunk = recordedChunks[c - 1];
            if (chunk.kind == ChunkKind::Triangles) {
                if (chunk.end > clearedVertices && binnedOnWorkers) {
                    std::memset(static_cast<void*>(vertices.data() + clearedVertices), 0,
                                (chunk.end - clearedVertices) * sizeof(ClipVertex));
                }
                clearedVertices = std::max(clearedVertices, chunk.end);
                break;
            }
        }
        if (++clearedWaves <= last) {
            return true;
        }
    }
    // Nothing reads the recorded vertices and draws any more.
    ClearRecording();
    return false;
}

void Renderer::Frame::RunPipeline(void* data, int thread) {
    Frame& frame = *static_cast<Frame*>(data);
    const uint32_t self = uint32_t(thread);  // one part a thread
    // The front end first: what it sets up is what every tile waits for,
    // and it may run only so far ahead of the drawing.
    size_t lowest = 0;  // every wave before it is drawn in every tile
    auto idleSince = std::chrono::steady_clock::time_point::min();
    int idle = 0;  // looks in a row that found nothing to do
    bool clear = std::this_thread::get_id() == frame.finisher;
    for (;;) {
        if (clear && frame.closed.load(std::memory_order_acquire)) {
            clear = frame.ClearSetUpWave();
        }
        if (frame.BinNext() || frame.DrawNext(lowest, self)) {
            idleSince = std::chrono::steady_clock::time_point::min();
            idle = 0;
            continue;
        }
        if (frame.closed.load(std::memory_order_seq_cst)) {
            const size_t last = (frame.total.load(std::memory_order_relaxed) - 1) / kPipelineWaveChunks;
            if (frame.waveDrawn[last].load(std::memory_order_acquire) == uint32_t(frame.tiles) ||
                (!clear && frame.AllTaken(lowest, last))) {
                return;
            }
        } else {
            // The frame is still recorded, perhaps slowly: past a while
            // without work, the thread looks again less often.
            const auto now = std::chrono::steady_clock::now();
            if (idleSince == std::chrono::steady_clock::time_point::min()) {
                idleSince = now;
            } else if (now - idleSince > std::chrono::microseconds(1000)) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                continue;
            }
        }
        if (++idle > kIdleSpins) {
            // What this thread waits for may be held by a thread the system
            // has put aside (more threads than cores): that one runs first.
            std::this_thread::yield();
            continue;
        }
        for (int i = 0; i < 16; ++i) {
            SpinPause();
        }
    }
}

bool Renderer::Frame::AllTaken(size_t lowest, size_t last) const {
    for (size_t wave = lowest; wave <= last; ++wave) {
        if (waveReady[wave].load(std::memory_order_acquire) != 2) {
            return false;
        }
    }
    // A tile held is drawn by its holder to the last wave, every wave being
    // ready; one left free with waves to draw keeps every thread here.
    const uint32_t done = uint32_t(2 * (last + 1));
    for (int t = 0; t < tiles; ++t) {
        const uint32_t state = tileNext[t].load(std::memory_order_relaxed);
        if ((state & 1) == 0 && state != done) {
            return false;
        }
    }
    return true;
}

bool Renderer::Frame::BinNext() {
    size_t c = nextChunk.load(std::memory_order_relaxed);
    size_t wave;
    do {
        if (c >= recorded.load(std::memory_order_acquire)) {
            return false;
        }
        wave = c / kPipelineWaveChunks;
        // Its slot is free once the wave that held it is drawn everywhere.
        if (wave >= kWavesInFlight &&
            waveDrawn[wave - kWavesInFlight].load(std::memory_order_acquire) != uint32_t(tiles)) {
            return false;
        }
    } while (!nextChunk.compare_exchange_weak(c, c + 1, std::memory_order_relaxed));
    Bin(c, SlotOf(c));
    waveBinned[wave].fetch_add(1, std::memory_order_seq_cst);
    TryReady(wave);
    return true;
}

size_t Renderer::Frame::WaveSize(size_t wave) const {
    const size_t first = wave * kPipelineWaveChunks;
    if (closed.load(std::memory_order_seq_cst)) {
        return std::min(total.load(std::memory_order_relaxed) - first, kPipelineWaveChunks);
    }
    return recorded.load(std::memory_order_acquire) >= first + kPipelineWaveChunks ? kPipelineWaveChunks : 0;
}

void Renderer::Frame::TryReady(size_t wave) {
    // Called by whoever sets up one of its chunks, and by Finish for the
    // last wave once its size is known: one of them sees both the size and
    // every chunk binned, and the first such readies it.
    const size_t size = WaveSize(wave);
    if (size == 0 || waveBinned[wave].load(std::memory_order_seq_cst) != size) {
        return;
    }
    uint32_t expected = 0;
    if (waveReady[wave].compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        OrderTiles(wave, size);
        waveReady[wave].store(2, std::memory_order_release);
    }
}

void Renderer::Frame::OrderTiles(size_t wave, size_t size) {
    // The costliest tiles are taken first, so that the last tiles drawn are
    // cheap ones and the threads run out of work together.
    uint64_t* cost = tileCost.get() + wave % kWavesInFlight * size_t(tiles);
    std::fill(cost, cost + tiles, 0);
    uint32_t* here = tileChunks.data() + wave * size_t(tiles);
    std::fill(here, here + tiles, 0u);
    const size_t first = wave * kPipelineWaveChunks;
    for (size_t c = first; c < first + size; ++c) {
        const uint32_t bit = uint32_t(1) << (c - first);
        const BinnedChunk& set = SlotOf(c);
        if (recordedChunks[c].kind == ChunkKind::Nothing || set.dropped) {
            continue;
        }
        if (recordedChunks[c].kind != ChunkKind::Triangles || set.binCost.size() != size_t(tiles)) {
            // Fills, the same in every tile as a rule, are left out of the
            // costs; a fill, or one bin for every tile, is drawn in each.
            for (int t = 0; t < tiles; ++t) {
                here[t] |= bit;
            }
            continue;
        }
        for (size_t t = 0; t < size_t(tiles); ++t) {
            cost[t] += set.binCost[t];
            here[t] |= set.binStart[t + 1] > set.binStart[t] ? bit : 0u;
        }
    }
    uint32_t* order = tileOrder.data() + wave * size_t(tiles);
    for (int t = 0; t < tiles; ++t) {
        order[t] = uint32_t(t);
    }
    std::stable_sort(order, order + tiles, [&](uint32_t a, uint32_t b) { return cost[a] > cost[b]; });
}

bool Renderer::Frame::DrawNext(size_t& lowest, uint32_t self) {
    while (lowest < waves && waveDrawn[lowest].load(std::memory_order_acquire) == uint32_t(tiles)) {
        ++lowest;
    }
    // This thread's own tiles first, then any.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t wave = lowest; wave < waves && waveReady[wave].load(std::memory_order_acquire) == 2;
             ++wave) {
            const uint32_t* order = tileOrder.data() + wave * size_t(tiles);
            for (int i = 0; i < tiles; ++i) {
                const uint32_t t = order[i];
                uint32_t state = tileNext[t].load(std::memory_order_relaxed);
                if (state != 2 * wave || (pass == 0 && tileDrawer[t].load(std::memory_order_relaxed) != self) ||
                    !tileNext[t].compare_exchange_strong(state, state + 1, std::memory_order_acquire)) {
                    continue;
                }
                tileDrawer[t].store(self, std::memory_order_relaxed);
                // This thread holds the tile: it draws every wave ready for it,
                // its pixels still in this core's caches.
                size_t next = wave;
                do {
                    const size_t first = next * kPipelineWaveChunks;
                    DrawTile(int(t), first, first + WaveSize(next), &binned[next % kWavesInFlight * kPipelineWaveChunks],
                             tileChunks[next * size_t(tiles) + t]);
                    waveDrawn[next].fetch_add(1, std::memory_order_acq_rel);
                    ++next;
                } while (next < waves && waveReady[next].load(std::memory_order_acquire) == 2);
                tileNext[t].store(uint32_t(2 * next), std::memory_order_release);
                return true;
            }
        }
    }
    return false;
}

void Renderer::Frame::Finish() {
    const int threads = workers->Threads();
    const bool parallel = threads > 1;
    // A frame of few triangles (large ones, as a rule) is drawn in bands of
    // whole rows: narrower tiles would only cut its triangles more often,
    // and lower ones spread its few pixels over more threads.
    const bool few = triangles < kFewTriangles;
    if (!running) {
        LayOut(parallel, few);
    }
    if (running || (parallel && !few && tiles > 0 && OpenPipeline())) {
        // Every chunk is complete: the last wave's size is known, and the
        // last chunk binned may have been binned before it was.
        const size_t count = chunks.size();
        total.store(count, std::memory_order_relaxed);
        recorded.store(count, std::memory_order_release);
        closed.store(true, std::memory_order_seq_cst);
        if (running) {
            TryReady((count - 1) / kPipelineWaveChunks);
            workers->Join();
        } else {
            workers->Run(0, threads, &Frame::RunPipeline, this);
        }
        running = false;
    } else {
        InWaves(parallel ? kWaveChunks : kWaveChunksAlone, parallel);
    }
    if (!cleared) {
        ClearRecording();
    }
    cleared = false;
    binnedOnWorkers = false;
    vertices.Clear();
    clearedVertices = 0;
    clearedWaves = 0;
    reserved = 0;
    draws.clear();
    drawStates.clear();
    drawStateInputs.clear();
    current = 0;
    chunks.clear();
    columns = rows = 0;
    triangles = 0;
}

}  // namespace raster
