// The deferred frame: fills and draws recorded in order, then binned in
// chunks and drawn tile by tile on every thread.
//
// Finish takes the recorded chunks a wave at a time. The front end runs
// first and bins each chunk of triangles (on any thread; a chunk's pieces do
// not depend on which): they are clipped, projected and set up, and the
// pieces sorted into bins, one per screen tile of kTileWidth by kTileHeight
// pixels (whole rows by kBandRows for a frame of few triangles).
// Then each tile is drawn by one thread, walking the wave's chunks in their
// order: a fill is clipped to the tile, a chunk of triangles draws the
// pieces of its bin for the tile. Every pixel lies in one tile, so it sees
// every write in the order recorded, whatever the number of threads.
//
// What the recording (frame_record.cpp) and the pipeline that finishes the
// frame (frame_pipeline.cpp) share: the bounds, the recorded chunks and
// draws, the binned chunks and the frame itself.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "draw.h"
#include "raster.h"
#include "workers.h"

namespace raster {


// Triangles a chunk holds at most: enough to make a thread's share of the
// front end worth taking, few enough that a frame of a few thousand
// triangles still spreads over every thread.
constexpr size_t kChunkTriangles = 256;
// Chunks binned before their tiles are drawn. On one thread, a few: their
// pieces (near two hundred bytes each; a clipped triangle may make several)
// are then still in the caches when drawn. On several, enough that the
// consecutive triangles of a mesh, which lie close together, reach enough
// tiles for every thread; the bound keeps what is held at once in check.
constexpr size_t kWaveChunksAlone = 4;
constexpr size_t kWaveChunks = 64;
// A frame finished by every thread at once (the pipeline) is taken in waves
// of kPipelineWaveChunks, kWavesInFlight of them binned at once: while some
// are drawn, the next are binned, and no thread waits for a whole wave to
// be done before it can take the next one's work. The dense mesh on 8
// threads took 4.42 to 4.67 ms so, against 4.57 to 4.78 ms in 2 waves of
// 64 chunks, for the same memory (peak 50.2 MB against 51.3).
constexpr size_t kPipelineWaveChunks = 32;
constexpr size_t kWavesInFlight = 4;
// Looks for work a pipeline thread makes, a few pauses apart, before it
// yields between looks.
constexpr int kIdleSpins = 64;
constexpr size_t kBinnedSlots = std::max(kWaveChunks, kWavesInFlight * kPipelineWaveChunks);
static_assert(kWaveChunks <= 64 && kPipelineWaveChunks <= 32, "a wave's chunks are bits of a word");
// A frame of fewer triangles than this (large ones, as a rule) is drawn in
// bands of whole rows, kBandRows high, rather than in tiles, and its
// recording does not start the pipeline.
constexpr size_t kFewTriangles = 256;
// Tiles are this wide and high; on one thread the frame is one tile. Each
// piece a tile cuts from a triangle is traversed and shaded with its own
// set-up: tiles of 256 x 32 drew the many meshes (quads of 10 to 70 pixels)
// on 8 threads in 1.75 ms against 2.05 ms in tiles of 128 x 16, while 76
// tiles still keep every thread busy.
constexpr int kTileWidth = 256;
constexpr int kTileHeight = 32;
static_assert(kTileWidth % kBlockSize == 0, "no block is shared between two tiles");
static_assert(kTileHeight % kBandRows == 0, "a tile holds whole bands of rows");
// A recorded frame holding this many vertices, draws or fills and chunks is
// finished before it grows: what it holds stays within tens of megabytes.
constexpr size_t kMaxRecordedVertices = size_t(1) << 20;
// On one thread, where finishing early costs next to nothing, a frame is
// finished at fewer: these 7 MB of vertices, with the vertex buffer they
// were made from, are then still in the last-level cache when they are set
// up. Recorded whole, the 3 million vertices of a mesh of a million
// triangles came back from memory.
constexpr size_t kMaxRecordedVerticesAlone = size_t(1) << 18;
constexpr size_t kMaxRecordedDraws = size_t(1) << 14;
constexpr size_t kMaxRecordedChunks = size_t(1) << 16;
// Below this much work, waking the workers costs more than it saves.
// A piece costs about as much as this many pixels of its bounds, whatever
// its size: its blocks are visited and their edges tested.
constexpr size_t kParallelTriangles = 128;
constexpr int64_t kParallelPixels = 16384;
constexpr int64_t kPixelsPerPiece = 64;
static_assert(kBandRows % kBlockSize == 0, "no block is shared between two tiles");

// Nothing: room left in a wave closed early (Frame::StartNow).
enum class ChunkKind : uint8_t { Triangles, FillColour, FillDepth, Nothing };

struct Chunk {
    ChunkKind kind;
    // Triangles: vertices [first, end) of the recorded stream, from draw `draw` on.
    size_t draw;
    size_t first, end;
    // Fills.
    ColourBuffer colour;
    DepthBuffer depth;
    Rect rect;
    uint32_t value;
};

struct RecordedDraw {
    size_t state;       // in Frame::drawStates
    size_t first, end;  // its vertices in the recorded stream
    bool modelSpace;    // positions are taken to clip space by clipFromModel
    float clipFromModel[4][4];
};

// The recorded vertices: grown without being cleared first, since every
// vertex is written by whoever asked for the room.
class VertexStore {
public:
    size_t size() const { return size_; }
    ClipVertex* data() const { return data_.get(); }
    ClipVertex* Grow(size_t count) {
        if (count > capacity_ - size_) {
            Reserve(std::max(size_ + count, 2 * capacity_));
        }
        size_ += count;
        return data_.get() + size_ - count;
    }
    void Reserve(size_t capacity) {
        if (capacity > capacity_) {
            std::unique_ptr<ClipVertex[]> grown(new ClipVertex[capacity]);
            std::copy(data_.get(), data_.get() + size_, grown.get());
            data_ = std::move(grown);
            capacity_ = capacity;
        }
    }
    size_t Capacity() const { return capacity_; }
    void Shrink(size_t count) { size_ -= std::min(count, size_); }
    size_t Room() const { return capacity_ - size_; }
    void Clear() { size_ = 0; }

private:
    std::unique_ptr<ClipVertex[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

// What a draw's state was made from, to make it once for a run of draws
// under the same state (the many draws of one texture and state).
struct DrawStateInputs {
    Target target;
    PipelineState state;
    Texture texture;
    TextureLevel level0;

    explicit DrawStateInputs(const Target& t, const PipelineState& s) : target(t), state(s), texture(), level0() {
        if (s.texture != nullptr) {
            texture = *s.texture;
            if (texture.levels != nullptr && texture.levelCount > 0) level0 = texture.levels[0];
        }
    }
    bool operator==(const DrawStateInputs& o) const {
        // Byte comparisons: equal bytes are equal values (padding may only
        // make equal inputs look different, which costs a draw state). The
        // texture first: it is what differs from draw to draw, as a rule.
        return state.texture == o.state.texture && level0.texels == o.level0.texels &&
               std::memcmp(&target, &o.target, sizeof target) == 0 &&
               std::memcmp(&state, &o.state, sizeof state) == 0 &&
               texture.levels == o.texture.levels && texture.levelCount == o.texture.levelCount &&
               texture.ignoreAlpha == o.texture.ignoreAlpha && texture.opaque == o.texture.opaque &&
               level0.texels == o.level0.texels && level0.width == o.level0.width &&
               level0.height == o.level0.height;
    }
};

// Draw states looked for among the last ones made before another is made:
// a frame's draws take turns with a few textures and states, and each one
// made is written here and read by every thread that sets up its triangles.
constexpr size_t kRecentDrawStates = 32;

// What the front end makes of one chunk: its pieces and their bins.
struct alignas(64) BinnedChunk {  // a cache line of its own: threads fill neighbours at once
    PieceList set;
    // Bin b holds pieces order[binStart[b]] .. order[binStart[b + 1] - 1].
    std::vector<uint32_t> binStart;
    std::vector<uint32_t> order;
    // What drawing bin b costs, as pixels of the pieces' bounds in its tile
    // and kPixelsPerPiece for each piece (frames of several tiles).
    std::vector<uint32_t> binCost;
    // The bin of each piece that lies in one tile, kSeveralBins for the others.
    std::vector<uint32_t> pieceBin;
    int64_t pixels = 0;
    bool dropped = false;  // memory ran out: the chunk draws nothing
};

constexpr uint32_t kSeveralBins = UINT32_MAX;
constexpr uint32_t kNoDrawer = UINT32_MAX;

// x / (1 << shift) where shift is not negative, else x / divisor: the
// quotient rounded toward zero either way.
inline int TileOf(int x, int shift, int divisor) {
    if (shift < 0) {
        return x / divisor;
    }
    return x >= 0 ? x >> shift : -(-x >> shift);
}

// The base 2 logarithm of n when n is a power of two, else -1.
inline int ShiftFor(int n) {
    return n > 0 && (n & (n - 1)) == 0 ? __builtin_ctz(unsigned(n)) : -1;
}


struct Renderer::Frame {
    Workers* workers = &DefaultWorkers();
    VertexStore vertices;
    size_t reserved = 0;  // vertices at the end of `vertices` for the next DrawReserved
    std::vector<RecordedDraw> draws;
    std::vector<DrawState> drawStates;
    std::vector<DrawStateInputs> drawStateInputs;  // drawStates[i] was made from drawStateInputs[i]
    size_t current = 0;                  // in drawStates: that of the last DrawStateFor
    std::vector<Chunk> chunks;
    int columns = 0, rows = 0;  // the right and bottom of everything recorded
    size_t triangles = 0;
    // The vertices recorded before the frame is finished, for the number of
    // threads it is drawn on.
    size_t maxVertices = kMaxRecordedVertices;
    void BoundFor(int threads) {
        maxVertices = threads > 1 ? kMaxRecordedVertices : kMaxRecordedVerticesAlone;
    }

    // What the threads finishing the frame read, on cache lines of its own:
    // while they run, the recording goes on writing the members above. The
    // recorded chunks, draws, draw states and vertices, as when finishing began
    // (they are never moved while the pipeline runs).
    alignas(64) const Chunk* recordedChunks = nullptr;
    const RecordedDraw* recordedDraws = nullptr;
    const DrawState* recordedDrawStates = nullptr;
    const ClipVertex* recordedVertices = nullptr;
    bool binnedOnWorkers = false;  // some wave's front end ran on the workers
    // The tiles: tileWidth x tileHeight pixels, tilesAcross to a row of tiles.
    int tileWidth = kTileWidth, tileHeight = kBandRows;
    int tileShiftX = -1, tileShiftY = -1;  // ShiftFor(tileWidth), ShiftFor(tileHeight)
    int tilesAcross = 0, tiles = 0;
    // A wave's chunks are binned into binned[0 ..] (waves of kWaveChunks, of
    // kWaveChunksAlone on one thread); in the pipeline, chunk c of wave w
    // into binned[w % kWavesInFlight * kPipelineWaveChunks + c % kPipelineWaveChunks].
    BinnedChunk binned[kBinnedSlots];

    // The frame finished by every thread at once (the pipeline): chunks are
    // binned in their order, a wave at most kWavesInFlight ahead of the
    // oldest wave not yet drawn in every tile, and each tile draws the waves
    // in their order, each once all its chunks are binned. With a pool of
    // its own, the renderer starts it while the frame is still recorded
    // (`running`): the workers then take each chunk once it is full, and
    // what they read is never moved or changed (see MakeRoom).
    bool ownPool = false;
    bool running = false;
    size_t published = 0;  // the last `recorded` stored
    size_t waves = 0;  // room for this many waves in the arrays below
    size_t waveCapacity = 0, tileCapacity = 0;
    std::unique_ptr<std::atomic<uint32_t>[]> waveBinned;  // chunks of wave w binned
    // 1 while tileOrder of wave w is written, 2 once it is: the wave may be drawn.
    std::unique_ptr<std::atomic<uint32_t>[]> waveReady;
    std::unique_ptr<std::atomic<uint32_t>[]> waveDrawn;  // tiles that have drawn wave w
    // Tile t's next wave to draw times 2, plus 1 while a thread draws it.
    std::unique_ptr<std::atomic<uint32_t>[]> tileNext;
    // The thread that drew tile t last, kNoDrawer before any has: a thread
    // takes the tiles it drew before others', whose pixels are in other
    // cores' caches. The first wave's tiles are taken the costliest first
    // by any thread.
    std::unique_ptr<std::atomic<uint32_t>[]> tileDrawer;
    // Wave w's tiles, the costliest first: tileOrder[w * tiles ..].
    std::vector<uint32_t> tileOrder;
    // The chunks of wave w tile t has anything to draw of, bit c for chunk
    // c of the wave: tileChunks[w * tiles + t]. Most of a wave's chunks
    // reach a few tiles, and a tile passes over the others without reading
    // their bins, made on other cores.
    std::vector<uint32_t> tileChunks;
    // The tiles' costs while a wave's tiles are ordered: tiles of them for
    // each wave in flight, whose slot it is.
    std::unique_ptr<uint64_t[]> tileCost;
    alignas(64) std::atomic<size_t> nextChunk{0};  // the next chunk to bin
    alignas(64) std::atomic<size_t> recorded{0};   // chunks [0, recorded) are complete
    std::atomic<bool> closed{false};               // every chunk is recorded: `total` of them
    std::atomic<size_t> total{0};
    // The thread that records and finishes the frame; while the others
    // still draw, it clears the recording (ClearRecording) a wave at a time,
    // once the wave is binned.
    std::thread::id finisher;
    // A chunk was dropped (BinnedChunk::dropped) since Renderer::TakeDropped.
    std::atomic<bool> dropped{false};
    bool cleared = false;
    size_t clearedWaves = 0;     // the pipeline's waves whose vertices are cleared
    size_t clearedVertices = 0;  // vertices [0, clearedVertices) are

    // The state of a draw of these inputs: one of the last made, when it
    // was made from the same; null when the draw can write no pixel.
    const DrawState* DrawStateFor(const Target& target, const PipelineState& state);
    // Records a draw of the last DrawStateFor's state, of the `count` vertices
    // at the end of the stream. What it needs is allocated first: when that
    // throws, nothing is recorded.
    void AddTriangles(size_t count, const float (*clipFromModel)[4]);
    // Records a fill of the rectangle, clipped to a width x height buffer;
    // when that throws, nothing is recorded.
    void AddFill(Chunk chunk, Rect rect, int width, int height);
    // After a draw or fill is recorded: publishes what is complete to the
    // running pipeline, or starts it.
    void Recorded() {
        if (running) {
            Publish();
        } else {
            MaybeStart();
        }
    }
    // What it holds has reached a bound.
    bool Full() const;
    // Sets chunk `c` up into `out`; throws nothing (out of memory, the
    // chunk is dropped).
    void Bin(size_t c, BinnedChunk& out);
    void BinOrThrow(size_t c, BinnedChunk& out);
    // Draws the tile's part of chunks [first, end), binned in sets[0 ..]:
    // of those whose bit is set in `here` (bit c for chunk first + c), the
    // others having nothing in the tile.
    void DrawTile(int tile, size_t first, size_t end, const BinnedChunk* sets,
                  uint64_t here = ~uint64_t(0)) const;
    BinnedChunk& SlotOf(size_t c) {
        return binned[c / kPipelineWaveChunks % kWavesInFlight * kPipelineWaveChunks + c % kPipelineWaveChunks];
    }
    // The wave at a time: each wave's front end, then its drawing.
    void InWaves(size_t waveChunks, bool parallel);
    // The layout of tiles for what is recorded so far.
    void LayOut(bool parallel, bool few);
    // Readies the pipeline's state for chunks.capacity() chunks; false, with
    // nothing changed that the frame reads, when memory ran out.
    bool OpenPipeline();
    // Starts the pipeline on the workers once the recorded frame is worth it.
    void MaybeStart();
    void Start();
    // Has the workers draw what is recorded so far, now.
    void StartNow();
    // Tells the running pipeline how many chunks are complete.
    void Publish();
    // Called before recording: while the pipeline runs, finishes the frame
    // recorded so far when `newVertices` more vertices, a draw of
    // `drawnVertices` or the pixels of `reach` would move what the workers
    // read (the room of the vectors is spent) or reach past its tiles.
    void MakeRoom(size_t newVertices, size_t drawnVertices, const Rect* reach);
    // Finish, keeping the `reserved` vertices at the end of the stream;
    // allocates nothing.
    void Settle();
    // Clears what is recorded from clearedVertices on.
    void ClearRecording();
    // Clears the vertices of the next wave if it is binned; false once
    // every wave is, and the rest of the recording with them.
    bool ClearSetUpWave();
    static void RunPipeline(void* data, int);
    bool BinNext();
    // The chunks of wave w, 0 while that is not known yet.
    size_t WaveSize(size_t wave) const;
    void TryReady(size_t wave);
    bool DrawNext(size_t& lowest, uint32_t self);
    // Every wave up to `last` is binned and ready, and every tile either
    // drawn to the end or held by the thread drawing it: a thread that
    // finds nothing to do then leaves the pipeline at once, rather than
    // waiting for the last tiles' threads (while it waits, the system may
    // give its core to another program, and the frame's end would wait for
    // it to be given back).
    bool AllTaken(size_t lowest, size_t last) const;
    void OrderTiles(size_t wave, size_t size);
    void Finish();
};

}  // namespace raster
