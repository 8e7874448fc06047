// The deferred frame: fills and draws recorded in order, then set up in
// chunks and drawn tile by tile on every thread.
//
// Finish takes the recorded chunks a wave at a time. The front end runs
// first: each chunk of triangles is clipped, projected and set up (on any
// thread; a chunk's pieces do not depend on which), and its pieces are
// sorted into bins, one per screen tile of kTileWidth by kTileHeight pixels
// (whole rows by kBandRows for a frame of few triangles).
// Then each tile is drawn by one thread, walking the wave's chunks in their
// order: a fill is clipped to the tile, a chunk of triangles draws the
// pieces of its bin for the tile. Every pixel lies in one tile, so it sees
// every write in the order recorded, whatever the number of threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <cstdint>
#include <thread>
#include <vector>

#include "draw.h"
#include "fill.h"
#include "raster.h"
#include "workers.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RASTER_PAUSE() _mm_pause()
#else
#define RASTER_PAUSE() std::this_thread::yield()
#endif

namespace raster {
namespace {

// Triangles a chunk holds at most: enough to make a thread's share of the
// front end worth taking, few enough that a frame of a few thousand
// triangles still spreads over every thread.
constexpr size_t kChunkTriangles = 256;
// Chunks set up before their tiles are drawn. On one thread, a few: their
// pieces (near two hundred bytes each; a clipped triangle may make several)
// are then still in the caches when drawn. On several, enough that the
// consecutive triangles of a mesh, which lie close together, reach enough
// tiles for every thread; the bound keeps what is held at once in check.
constexpr size_t kWaveChunksAlone = 4;
constexpr size_t kWaveChunks = 64;
// A frame finished by every thread at once (the pipeline) is taken in waves
// of kPipelineWaveChunks, kWavesInFlight of them set up at once: while some
// are drawn, the next are set up, and no thread waits for a whole wave to
// be done before it can take the next one's work. The dense mesh on 8
// threads took 4.42 to 4.67 ms so, against 4.57 to 4.78 ms in 2 waves of
// 64 chunks, for the same memory (peak 50.2 MB against 51.3).
constexpr size_t kPipelineWaveChunks = 32;
constexpr size_t kWavesInFlight = 4;
// Looks for work a pipeline thread makes, a few pauses apart, before it
// yields between looks.
constexpr int kIdleSpins = 64;
constexpr size_t kSetUpSlots = std::max(kWaveChunks, kWavesInFlight * kPipelineWaveChunks);
static_assert(kWaveChunks <= 64 && kPipelineWaveChunks <= 32, "a wave's chunks are bits of a word");
// Tiles are this wide and high; on one thread the frame is one tile. Each
// piece a tile cuts from a triangle is traversed and shaded with its own
// set-up: tiles of 256 x 32 drew the many meshes (quads of 10 to 70 pixels)
// on 8 threads in 1.75 ms against 2.05 ms in tiles of 128 x 16, while 76
// tiles still keep every thread busy.
constexpr size_t kFewTriangles = 256;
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
    size_t setup;       // in Frame::setups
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

// What a draw's set-up was made from, to make it once for a run of draws
// under the same state (the many draws of one texture and state).
struct SetUpInputs {
    Target target;
    PipelineState state;
    Texture texture;
    TextureLevel level0;

    explicit SetUpInputs(const Target& t, const PipelineState& s) : target(t), state(s), texture(), level0() {
        if (s.texture != nullptr) {
            texture = *s.texture;
            if (texture.levels != nullptr && texture.levelCount > 0) level0 = texture.levels[0];
        }
    }
    bool operator==(const SetUpInputs& o) const {
        // Byte comparisons: equal bytes are equal values (padding may only
        // make equal inputs look different, which costs a set-up). The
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

// Set-ups looked for among the last ones made before another is made: a
// frame's draws take turns with a few textures and states, and each set-up
// made is written here and read by every thread that sets up its triangles.
constexpr size_t kRecentSetUps = 32;

// What the front end makes of one chunk: its pieces and their bins.
struct alignas(64) SetUpChunk {  // a cache line of its own: threads fill neighbours at once
    SetUpPieces set;
    // Bin b holds pieces order[binStart[b]] .. order[binStart[b + 1] - 1].
    std::vector<uint32_t> binStart;
    std::vector<uint32_t> order;
    // What drawing bin b costs, as pixels of the pieces' bounds in its tile
    // and kPixelsPerPiece for each piece (frames of several tiles).
    std::vector<uint32_t> binCost;
    // The bin of each piece that lies in one tile, kSeveralBins for the others.
    std::vector<uint32_t> pieceBin;
    int64_t pixels = 0;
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

}  // namespace

struct Renderer::Frame {
    Workers* workers = &DefaultWorkers();
    VertexStore vertices;
    size_t reserved = 0;  // vertices at the end of `vertices` for the next DrawReserved
    std::vector<RecordedDraw> draws;
    std::vector<DrawSetup> setups;
    std::vector<SetUpInputs> setUpFrom;  // setups[i] was made from setUpFrom[i]
    size_t current = 0;                  // in setups: that of the last SetUpFor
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
    // recorded chunks, draws, set-ups and vertices, as when finishing began
    // (they are never moved while the pipeline runs).
    alignas(64) const Chunk* recordedChunks = nullptr;
    const RecordedDraw* recordedDraws = nullptr;
    const DrawSetup* recordedSetUps = nullptr;
    const ClipVertex* recordedVertices = nullptr;
    // The tiles: tileWidth x tileHeight pixels, tilesAcross to a row of tiles.
    bool setUpOnWorkers = false;  // some wave's front end ran on the workers
    int tileWidth = kTileWidth, tileHeight = kBandRows;
    int tileShiftX = -1, tileShiftY = -1;  // ShiftFor(tileWidth), ShiftFor(tileHeight)
    int tilesAcross = 0, tiles = 0;
    // A wave's chunks are set up into setUp[0 ..] (waves of kWaveChunks, of
    // kWaveChunksAlone on one thread); in the pipeline, chunk c of wave w
    // into setUp[w % kWavesInFlight * kPipelineWaveChunks + c % kPipelineWaveChunks].
    SetUpChunk setUp[kSetUpSlots];

    // The frame finished by every thread at once (the pipeline): chunks are
    // set up in their order, a wave at most kWavesInFlight ahead of the
    // oldest wave not yet drawn in every tile, and each tile draws the waves
    // in their order, each once all its chunks are set up. With a pool of
    // its own, the renderer starts it while the frame is still recorded
    // (`running`): the workers then take each chunk once it is full, and
    // what they read is never moved or changed (see MakeRoom).
    bool ownPool = false;
    bool running = false;
    size_t published = 0;  // the last `recorded` stored
    size_t waves = 0;  // room for this many waves in the arrays below
    size_t waveCapacity = 0, tileCapacity = 0;
    std::unique_ptr<std::atomic<uint32_t>[]> waveSetUp;  // chunks of wave w set up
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
    // their bins, set up on other cores.
    std::vector<uint32_t> tileChunks;
    alignas(64) std::atomic<size_t> nextChunk{0};  // the next chunk to set up
    alignas(64) std::atomic<size_t> recorded{0};   // chunks [0, recorded) are complete
    std::atomic<bool> closed{false};               // every chunk is recorded: `total` of them
    std::atomic<size_t> total{0};
    // The thread that records and finishes the frame; while the others
    // still draw, it clears the recording (ClearRecording) a wave at a time,
    // once the wave is set up.
    std::thread::id finisher;
    bool cleared = false;
    size_t clearedWaves = 0;     // the pipeline's waves whose vertices are cleared
    size_t clearedVertices = 0;  // vertices [0, clearedVertices) are

    // The set-up of a draw of these inputs: one of the last made, when it
    // was made from the same; null when the draw can write no pixel.
    const DrawSetup* SetUpFor(const Target& target, const PipelineState& state);
    // Records a draw of the last SetUpFor's set-up, of the `count` vertices
    // at the end of the stream.
    void AddTriangles(size_t count, const float (*clipFromModel)[4]);
    // Records a fill of the rectangle, clipped to a width x height buffer.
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
    // Sets chunk `c` up into `out`.
    void SetUp(size_t c, SetUpChunk& out);
    // Draws the tile's part of chunks [first, end), set up in sets[0 ..]:
    // of those whose bit is set in `here` (bit c for chunk first + c), the
    // others having nothing in the tile.
    void DrawTile(int tile, size_t first, size_t end, const SetUpChunk* sets,
                  uint64_t here = ~uint64_t(0)) const;
    SetUpChunk& SlotOf(size_t c) {
        return setUp[c / kPipelineWaveChunks % kWavesInFlight * kPipelineWaveChunks + c % kPipelineWaveChunks];
    }
    // The wave at a time: each wave's front end, then its drawing.
    void InWaves(size_t waveChunks, bool parallel);
    // The layout of tiles for what is recorded so far.
    void LayOut(bool parallel, bool few);
    // Readies the pipeline's state for chunks.capacity() chunks.
    void OpenPipeline();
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
    // Finish, keeping the `reserved` vertices at the end of the stream.
    void Settle();
    // Clears what is recorded from clearedVertices on.
    void ClearRecording();
    // Clears the vertices of the next wave if it is set up; false once
    // every wave is, and the rest of the recording with them.
    bool ClearSetUpWave();
    static void RunPipeline(void* data, int);
    bool SetUpNext();
    // The chunks of wave w, 0 while that is not known yet.
    size_t WaveSize(size_t wave) const;
    void TryReady(size_t wave);
    bool DrawNext(size_t& lowest, uint32_t self);
    void OrderTiles(size_t wave, size_t size);
    void Finish();
};

const DrawSetup* Renderer::Frame::SetUpFor(const Target& target, const PipelineState& state) {
    SetUpInputs inputs(target, state);
    if (setups.empty() || !(setUpFrom[current] == inputs)) {
        // Equal inputs make equal set-ups: an earlier one serves.
        const size_t from = setups.size() - std::min(setups.size(), kRecentSetUps);
        size_t found = setups.size();
        for (size_t i = setups.size(); i > from; --i) {
            if (setUpFrom[i - 1] == inputs) {
                found = i - 1;
                break;
            }
        }
        if (found == setups.size()) {
            setups.push_back(PrepareDraw(target, state));
            setUpFrom.push_back(inputs);
        }
        current = found;
    }
    return setups[current].drawable ? &setups[current] : nullptr;
}

void Renderer::Frame::AddTriangles(size_t count, const float (*clipFromModel)[4]) {
    const size_t first = vertices.size() - count;
    RecordedDraw& draw = draws.emplace_back();
    draw.setup = current;
    draw.first = first;
    draw.end = first + count;
    draw.modelSpace = clipFromModel != nullptr;
    if (draw.modelSpace) {
        std::copy(&clipFromModel[0][0], &clipFromModel[0][0] + 16, &draw.clipFromModel[0][0]);
    }
    columns = std::max(columns, setups[current].scissor.right);
    rows = std::max(rows, setups[current].scissor.bottom);
    triangles += count / 3;
    // The draw's triangles go on filling the last chunk, then new ones.
    size_t at = first;
    if (!chunks.empty() && chunks.back().kind == ChunkKind::Triangles) {
        Chunk& last = chunks.back();
        const size_t room = kChunkTriangles * 3 - (last.end - last.first);
        const size_t taken = std::min(room, count);
        if (taken > 0) {  // a full chunk may be being set up already
            last.end += taken;
            at += taken;
        }
    }
    while (at < first + count) {
        const size_t taken = std::min(kChunkTriangles * 3, first + count - at);
        Chunk chunk{};
        chunk.kind = ChunkKind::Triangles;
        chunk.draw = draws.size() - 1;
        chunk.first = at;
        chunk.end = at + taken;
        chunks.push_back(chunk);
        at += taken;
    }
}

void Renderer::Frame::AddFill(Chunk chunk, Rect rect, int width, int height) {
    rect = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
            std::min(rect.bottom, height)};
    if (rect.left >= rect.right || rect.top >= rect.bottom) {
        return;
    }
    MakeRoom(0, 0, &rect);
    chunk.rect = rect;
    chunks.push_back(chunk);
    columns = std::max(columns, rect.right);
    rows = std::max(rows, rect.bottom);
    Recorded();
}

void Renderer::Frame::SetUp(size_t c, SetUpChunk& out) {
    const Chunk& chunk = recordedChunks[c];
    out.set.Clear();
    out.pixels = 0;
    if (chunk.kind != ChunkKind::Triangles) {
        return;
    }
    for (size_t d = chunk.draw, at = chunk.first; at < chunk.end; ++d) {
        const RecordedDraw& draw = recordedDraws[d];
        const size_t end = std::min(draw.end, chunk.end);
        if (end > at) {
            SetUpTriangles(recordedSetUps[draw.setup], recordedVertices + at, end - at,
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

void Renderer::Frame::DrawTile(int tile, size_t first, size_t end, const SetUpChunk* sets,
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
                const SetUpChunk& chunkSet = sets[slot];
                const SetUpPieces& set = chunkSet.set;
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
            setUpOnWorkers = true;
            workers->Run(0, slots, [](void* data, int slot) {
                const Wave& w = *static_cast<const Wave*>(data);
                w.frame->SetUp(w.first + size_t(slot), w.frame->setUp[slot]);
            }, &wave);
        } else {
            for (int slot = 0; slot < slots; ++slot) {
                SetUp(waveFirst + size_t(slot), setUp[slot]);
            }
        }
        for (int slot = 0; slot < slots; ++slot) {
            pixels += setUp[slot].pixels + kPixelsPerPiece * int64_t(setUp[slot].set.pieces.size());
        }
        if (parallel && pixels >= kParallelPixels) {
            workers->Run(0, tiles, [](void* data, int tile) {
                const Wave& w = *static_cast<const Wave*>(data);
                w.frame->DrawTile(tile, w.first, w.end, w.frame->setUp);
            }, &wave);
        } else {
            for (int tile = 0; tile < tiles; ++tile) {
                DrawTile(tile, waveFirst, waveEnd, setUp);
            }
        }
    }
}

void Renderer::Frame::OpenPipeline() {
    waves = (chunks.capacity() + kPipelineWaveChunks - 1) / kPipelineWaveChunks;
    if (waves > waveCapacity) {
        waveCapacity = std::max(waves, 2 * waveCapacity);
        waveSetUp.reset(new std::atomic<uint32_t>[waveCapacity]);
        waveReady.reset(new std::atomic<uint32_t>[waveCapacity]);
        waveDrawn.reset(new std::atomic<uint32_t>[waveCapacity]);
    }
    if (size_t(tiles) > tileCapacity) {
        tileCapacity = std::max(size_t(tiles), 2 * tileCapacity);
        tileNext.reset(new std::atomic<uint32_t>[tileCapacity]);
        tileDrawer.reset(new std::atomic<uint32_t>[tileCapacity]);
    }
    // Written before the job is published, read by its threads after.
    for (size_t w = 0; w < waves; ++w) {
        waveSetUp[w].store(0, std::memory_order_relaxed);
        waveReady[w].store(0, std::memory_order_relaxed);
        waveDrawn[w].store(0, std::memory_order_relaxed);
    }
    for (int t = 0; t < tiles; ++t) {
        tileNext[t].store(0, std::memory_order_relaxed);
        tileDrawer[t].store(kNoDrawer, std::memory_order_relaxed);
    }
    tileOrder.resize(waves * size_t(tiles));
    tileChunks.resize(waves * size_t(tiles));
    nextChunk.store(0, std::memory_order_relaxed);
    recorded.store(0, std::memory_order_relaxed);
    published = 0;
    closed.store(false, std::memory_order_relaxed);
    total.store(0, std::memory_order_relaxed);
    finisher = std::this_thread::get_id();
    setUpOnWorkers = true;
}

void Renderer::Frame::LayOut(bool parallel, bool few) {
    recordedChunks = chunks.data();
    recordedDraws = draws.data();
    recordedSetUps = setups.data();
    recordedVertices = vertices.data();
    tileWidth = parallel && !few ? kTileWidth : std::max(columns, 1);
    tileHeight = parallel ? (few ? kBandRows : kTileHeight) : std::max(rows, 1);
    tileShiftX = ShiftFor(tileWidth);
    tileShiftY = ShiftFor(tileHeight);
    tilesAcross = (columns + tileWidth - 1) / tileWidth;
    tiles = tilesAcross * ((rows + tileHeight - 1) / tileHeight);
}

void Renderer::Frame::MaybeStart() {
    // Once a chunk is full and the frame will be drawn in tiles.
    if (!ownPool || triangles < kFewTriangles || chunks.size() < 2) {
        return;
    }
    Start();
}

void Renderer::Frame::Start() {
    const int threads = workers->Threads();
    if (threads < 2) {
        return;
    }
    // Room enough that the rest of a frame like this one moves nothing.
    chunks.reserve(std::max<size_t>(2 * chunks.size(), 1024));
    draws.reserve(std::max<size_t>(2 * draws.size(), 1024));
    setups.reserve(std::max<size_t>(2 * setups.size(), 2 * kRecentSetUps));
    LayOut(true, false);
    if (tiles == 0) {
        return;
    }
    OpenPipeline();
    running = true;
    Publish();
    workers->Begin(0, threads, &Frame::RunPipeline, this);
}

void Renderer::Frame::StartNow() {
    if (!running) {
        if (!ownPool || chunks.empty()) {
            return;
        }
        Start();
        if (!running) {
            return;
        }
    }
    // The last wave is closed with chunks of nothing, so that it is drawn
    // without waiting for more: chunks, read by the workers, never move.
    const size_t rest = chunks.size() % kPipelineWaveChunks;
    if (rest == 0 || kPipelineWaveChunks - rest > chunks.capacity() - chunks.size()) {
        return;
    }
    Chunk nothing{};
    nothing.kind = ChunkKind::Nothing;
    chunks.insert(chunks.end(), kPipelineWaveChunks - rest, nothing);
    Publish();
}

void Renderer::Frame::Publish() {
    // The last chunk of triangles may still grow, unless it is full.
    size_t complete = chunks.size();
    if (complete > 0 && chunks.back().kind == ChunkKind::Triangles &&
        chunks.back().end - chunks.back().first < kChunkTriangles * 3) {
        --complete;
    }
    // Stored only when it changes: the workers waiting for it read its line.
    if (complete != published) {
        published = complete;
        recorded.store(complete, std::memory_order_release);
    }
}

void Renderer::Frame::MakeRoom(size_t newVertices, size_t drawnVertices, const Rect* reach) {
    if (!running) {
        return;
    }
    const size_t newChunks = drawnVertices / (kChunkTriangles * 3) + 2;
    const bool drawsFull = draws.size() == draws.capacity();
    const bool setUpsFull = setups.size() == setups.capacity();
    const bool chunksFull = chunks.capacity() - chunks.size() < newChunks;
    const bool verticesFull = vertices.Room() < newVertices;
    if (drawsFull || setUpsFull || chunksFull || verticesFull ||
        (reach != nullptr && (reach->right > columns || reach->bottom > rows))) {
        Settle();
        // The next frame like this one then fits.
        if (verticesFull) vertices.Reserve(2 * vertices.Capacity() + newVertices);
        if (drawsFull) draws.reserve(2 * draws.capacity());
        if (setUpsFull) setups.reserve(2 * setups.capacity());
        if (chunksFull) chunks.reserve(2 * chunks.capacity() + newChunks);
    }
}

void Renderer::Frame::Settle() {
    const size_t keep = reserved;
    std::vector<ClipVertex> kept(vertices.data() + vertices.size() - keep, vertices.data() + vertices.size());
    vertices.Shrink(keep);
    Finish();
    std::copy(kept.begin(), kept.end(), vertices.Grow(keep));
    reserved = keep;
}

void Renderer::Frame::ClearRecording() {
    cleared = true;
    if (setUpOnWorkers && vertices.size() > 0 && !draws.empty()) {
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
    // never again: a wave's are cleared once the wave is set up, a little
    // at a time between tiles rather than all at the end, where the
    // finisher's share of the last tiles would wait for it.
    const size_t count = total.load(std::memory_order_relaxed);
    const size_t last = (count - 1) / kPipelineWaveChunks;
    if (clearedWaves <= last) {
        const size_t size = WaveSize(clearedWaves);
        if (waveSetUp[clearedWaves].load(std::memory_order_acquire) != size) {
            return true;
        }
        const size_t first = clearedWaves * kPipelineWaveChunks;
        for (size_t c = first + size; c > first; --c) {
            const Chunk& chunk = recordedChunks[c - 1];
            if (chunk.kind == ChunkKind::Triangles) {
                if (chunk.end > clearedVertices && setUpOnWorkers) {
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

void Renderer::Frame::RunPipeline(void* data, int band) {
    Frame& frame = *static_cast<Frame*>(data);
    const uint32_t self = uint32_t(band);  // one band a thread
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
        if (frame.SetUpNext() || frame.DrawNext(lowest, self)) {
            idleSince = std::chrono::steady_clock::time_point::min();
            idle = 0;
            continue;
        }
        if (frame.closed.load(std::memory_order_seq_cst)) {
            const size_t last = (frame.total.load(std::memory_order_relaxed) - 1) / kPipelineWaveChunks;
            if (frame.waveDrawn[last].load(std::memory_order_acquire) == uint32_t(frame.tiles)) {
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
            RASTER_PAUSE();
        }
    }
}

bool Renderer::Frame::SetUpNext() {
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
    SetUp(c, SlotOf(c));
    waveSetUp[wave].fetch_add(1, std::memory_order_seq_cst);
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
    // every chunk set up, and the first such readies it.
    const size_t size = WaveSize(wave);
    if (size == 0 || waveSetUp[wave].load(std::memory_order_seq_cst) != size) {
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
    thread_local std::vector<uint64_t> cost;
    cost.assign(size_t(tiles), 0);
    uint32_t* here = tileChunks.data() + wave * size_t(tiles);
    std::fill(here, here + tiles, 0u);
    const size_t first = wave * kPipelineWaveChunks;
    for (size_t c = first; c < first + size; ++c) {
        const uint32_t bit = uint32_t(1) << (c - first);
        const SetUpChunk& set = SlotOf(c);
        if (recordedChunks[c].kind == ChunkKind::Nothing) {
            continue;
        }
        if (recordedChunks[c].kind != ChunkKind::Triangles || set.binCost.size() != cost.size()) {
            // Fills, the same in every tile as a rule, are left out of the
            // costs; a fill, or one bin for every tile, is drawn in each.
            for (int t = 0; t < tiles; ++t) {
                here[t] |= bit;
            }
            continue;
        }
        for (size_t t = 0; t < cost.size(); ++t) {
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
                    DrawTile(int(t), first, first + WaveSize(next), &setUp[next % kWavesInFlight * kPipelineWaveChunks],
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
    if (running || (parallel && !few && tiles > 0)) {
        if (!running) {
            OpenPipeline();
        }
        // Every chunk is complete: the last wave's size is known, and the
        // last chunk set up may have been set up before it was.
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
    setUpOnWorkers = false;
    vertices.Clear();
    clearedVertices = 0;
    clearedWaves = 0;
    reserved = 0;
    draws.clear();
    setups.clear();
    setUpFrom.clear();
    current = 0;
    chunks.clear();
    columns = rows = 0;
    triangles = 0;
}

Renderer::Renderer() : frame_(new Frame) {}

Renderer::~Renderer() {
    Finish();
    delete frame_;
    delete ownWorkers_;
}

void Renderer::SetThreadCount(int count) {
    Finish();
    if (ownWorkers_ == nullptr) {
        ownWorkers_ = new Workers;
        frame_->workers = ownWorkers_;
        frame_->ownPool = true;  // no other renderer's job can wait behind a frame being recorded
    }
    ownWorkers_->Resize(count);
    frame_->BoundFor(ownWorkers_->Threads());
}

int Renderer::ThreadCount() { return frame_->workers->Threads(); }

void Renderer::CopyRows(void* target, size_t targetPitch, const void* source,
                        size_t sourcePitch, size_t rowBytes, int rows) {
    if (frame_->running) {
        Finish();  // its job holds the workers
    }
    CopyRowsOn(*frame_->workers, target, targetPitch, source, sourcePitch, rowBytes, rows);
}

bool Renderer::Pending() const { return !frame_->chunks.empty(); }

void Renderer::Upcoming(size_t vertexCount) {
    // A draw that makes a wave of chunks by itself.
    if (vertexCount >= kPipelineWaveChunks * kChunkTriangles * 3) {
        frame_->StartNow();
    }
}

bool Renderer::Frame::Full() const {
    return vertices.size() >= maxVertices || draws.size() >= kMaxRecordedDraws ||
           chunks.size() >= kMaxRecordedChunks;
}

void Renderer::Finish() {
    if (Pending()) {
        frame_->Finish();
        frame_->BoundFor(frame_->workers->Threads());  // for the next frame's threads
    }
}

void Renderer::FillColour(const ColourBuffer& buffer, Rect rect, uint32_t colour) {
    if (buffer.pixels != nullptr) {
        Chunk chunk{};
        chunk.kind = ChunkKind::FillColour;
        chunk.colour = buffer;
        chunk.value = colour;
        if (frame_->Full()) {
            Finish();
        }
        frame_->AddFill(chunk, rect, buffer.width, buffer.height);
    }
}

void Renderer::FillDepth(const DepthBuffer& buffer, Rect rect, uint16_t value) {
    if (buffer.values != nullptr) {
        Chunk chunk{};
        chunk.kind = ChunkKind::FillDepth;
        chunk.depth = buffer;
        chunk.value = value;
        if (frame_->Full()) {
            Finish();
        }
        frame_->AddFill(chunk, rect, buffer.width, buffer.height);
    }
}

void Renderer::DrawTriangles(const Target& target, const PipelineState& state,
                             const ClipVertex* vertices, size_t vertexCount) {
    if (vertices == nullptr || vertexCount < 3) {
        return;
    }
    frame_->MakeRoom(0, 0, nullptr);
    if (frame_->SetUpFor(target, state) == nullptr) {
        return;
    }
    vertexCount -= vertexCount % 3;
    // A draw larger than the bound is recorded in parts, each finished.
    while (vertexCount > 0) {
        const size_t room = frame_->maxVertices - std::min(frame_->vertices.size(), frame_->maxVertices);
        const size_t count = std::min(vertexCount, std::max<size_t>(room - room % 3, 3));
        std::copy(vertices, vertices + count, Reserve(count));
        DrawReserved(target, state, nullptr);
        vertices += count;
        vertexCount -= count;
    }
}

ClipVertex* Renderer::Reserve(size_t vertexCount) {
    Frame& frame = *frame_;
    frame.vertices.Shrink(frame.reserved);  // room asked for before and not drawn
    frame.reserved = 0;
    if (frame.Full()) {
        Finish();
    }
    frame.MakeRoom(vertexCount, vertexCount, nullptr);
    frame.reserved = vertexCount;
    return frame.vertices.Grow(vertexCount);
}

void Renderer::DrawReserved(const Target& target, const PipelineState& state,
                            const float (*clipFromModel)[4]) {
    Frame& frame = *frame_;
    const size_t count = frame.reserved - frame.reserved % 3;
    frame.vertices.Shrink(frame.reserved - count);
    frame.reserved = count;  // not drawn yet: kept if the frame so far is finished first
    const DrawSetup* setup = nullptr;
    if (count > 0) {
        frame.MakeRoom(0, count, nullptr);
        setup = frame.SetUpFor(target, state);
        if (setup != nullptr && frame.running &&
            (setup->scissor.right > frame.columns || setup->scissor.bottom > frame.rows)) {
            frame.Settle();  // past the running frame's tiles
            setup = frame.SetUpFor(target, state);
        }
    }
    frame.reserved = 0;
    if (setup == nullptr) {
        frame.vertices.Shrink(count);
        return;
    }
    frame.AddTriangles(count, clipFromModel);
    frame.Recorded();
}

void DrawTriangles(const Target& target, const PipelineState& state, const ClipVertex* vertices,
                   size_t vertexCount) {
    // Reused from draw to draw: no allocation once it has grown.
    thread_local Renderer renderer;
    renderer.DrawTriangles(target, state, vertices, vertexCount);
    renderer.Finish();
}

}  // namespace raster
