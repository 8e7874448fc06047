// The deferred frame: fills and draws recorded in order, then set up in
// chunks and drawn band by band on every thread.
//
// Finish takes the recorded chunks a wave at a time. The front end runs
// first: each chunk of triangles is clipped, projected and set up (on any
// thread; a chunk's pieces do not depend on which), and its pieces are
// sorted into bins, one per band of kBandRows rows. Then each band is drawn
// by one thread, walking the wave's chunks in their order: a fill is
// clipped to the band's rows, a chunk of triangles draws the pieces of its
// bin for the band. Every pixel lies in one band, so it sees every write in
// the order recorded, whatever the number of threads.
#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>
#include <vector>

#include "draw.h"
#include "fill.h"
#include "raster.h"
#include "workers.h"

namespace raster {
namespace {

// Triangles a chunk holds at most: enough to make a thread's share of the
// front end worth taking, few enough that a frame of a few thousand
// triangles still spreads over every thread.
constexpr size_t kChunkTriangles = 256;
// Chunks set up before their bands are drawn, per thread: enough for every
// thread to take a few, few enough that the pieces (a few hundred bytes
// each; a clipped triangle may make several) are still in the caches when
// drawn, and that what is held at once stays bounded.
constexpr size_t kWaveChunksPerThread = 4;
constexpr size_t kMaxWaveChunks = 64;
// A recorded frame holding this many vertices is finished before it grows.
constexpr size_t kMaxRecordedVertices = size_t(1) << 20;
// Below this much work, waking the workers costs more than it saves.
// A piece costs about as much as this many pixels of its bounds, whatever
// its size: its blocks are visited and their edges tested.
constexpr size_t kParallelTriangles = 128;
constexpr int64_t kParallelPixels = 16384;
constexpr int64_t kPixelsPerPiece = 64;
static_assert(kBandRows % kBlockSize == 0, "no block is shared between two bands");

enum class ChunkKind : uint8_t { Triangles, FillColour, FillDepth };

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
        // make equal inputs look different, which costs a set-up).
        return std::memcmp(&target, &o.target, sizeof target) == 0 &&
               std::memcmp(&state, &o.state, sizeof state) == 0 &&
               texture.levels == o.texture.levels && texture.levelCount == o.texture.levelCount &&
               texture.ignoreAlpha == o.texture.ignoreAlpha && texture.opaque == o.texture.opaque &&
               level0.texels == o.level0.texels && level0.width == o.level0.width &&
               level0.height == o.level0.height;
    }
};

// What the front end makes of one chunk: its pieces and their bins.
struct alignas(64) SetUpChunk {  // a cache line of its own: threads fill neighbours at once
    std::vector<Piece> pieces;
    // Bin b holds pieces order[binStart[b]] .. order[binStart[b + 1] - 1].
    std::vector<uint32_t> binStart;
    std::vector<uint32_t> order;
    int64_t pixels = 0;
};

}  // namespace

struct Renderer::Frame {
    Workers* workers = &DefaultWorkers();
    std::vector<ClipVertex> vertices;
    std::vector<RecordedDraw> draws;
    std::vector<DrawSetup> setups;
    std::vector<SetUpInputs> setUpFrom;  // setups[i] was made from setUpFrom[i]
    std::vector<Chunk> chunks;
    int rows = 0;  // the bottom of everything recorded
    size_t triangles = 0;

    // The wave being finished, and its bands: kBandRows rows each when
    // drawn on several threads, else one band of every row.
    size_t waveFirst = 0, waveEnd = 0;
    int bandRows = kBandRows;
    int bands = 0;
    SetUpChunk setUp[kMaxWaveChunks];

    // The set-up of a draw of these inputs: the last one made, when it was
    // made from the same; null when the draw can write no pixel.
    const DrawSetup* SetUpFor(const Target& target, const PipelineState& state);
    void AddTriangles(const ClipVertex* source, size_t count);
    void SetUp(size_t slot);
    void DrawBand(int band) const;
    void Finish();
};

const DrawSetup* Renderer::Frame::SetUpFor(const Target& target, const PipelineState& state) {
    SetUpInputs inputs(target, state);
    if (setups.empty() || !(setUpFrom.back() == inputs)) {
        setups.push_back(PrepareDraw(target, state));
        setUpFrom.push_back(inputs);
    }
    return setups.back().drawable ? &setups.back() : nullptr;
}

// Records a draw of the last set-up made.
void Renderer::Frame::AddTriangles(const ClipVertex* source, size_t count) {
    const size_t first = vertices.size();
    vertices.insert(vertices.end(), source, source + count);
    draws.push_back(RecordedDraw{setups.size() - 1, first, first + count});
    rows = std::max(rows, setups.back().scissor.bottom);
    triangles += count / 3;
    // The draw's triangles go on filling the last chunk, then new ones.
    size_t at = first;
    if (!chunks.empty() && chunks.back().kind == ChunkKind::Triangles) {
        Chunk& last = chunks.back();
        const size_t room = kChunkTriangles * 3 - (last.end - last.first);
        const size_t taken = std::min(room, count);
        last.end += taken;
        at += taken;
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

void Renderer::Frame::SetUp(size_t slot) {
    const Chunk& chunk = chunks[waveFirst + slot];
    SetUpChunk& out = setUp[slot];
    out.pieces.clear();
    out.pixels = 0;
    if (chunk.kind != ChunkKind::Triangles) {
        return;
    }
    for (size_t d = chunk.draw, at = chunk.first; at < chunk.end; ++d) {
        const RecordedDraw& draw = draws[d];
        const size_t end = std::min(draw.end, chunk.end);
        if (end > at) {
            SetUpTriangles(setups[draw.setup], vertices.data() + at, end - at, out.pieces);
            at = end;
        }
    }
    // A counting sort of the pieces into the bands their bounds span.
    out.binStart.assign(size_t(bands) + 1, 0);
    for (const Piece& piece : out.pieces) {
        const Rect& b = piece.tri.bounds;
        out.pixels += int64_t(b.right - b.left) * (b.bottom - b.top);
        for (int band = b.top / bandRows; band <= (b.bottom - 1) / bandRows; ++band) {
            ++out.binStart[size_t(band) + 1];
        }
    }
    for (size_t b = 1; b < out.binStart.size(); ++b) {
        out.binStart[b] += out.binStart[b - 1];
    }
    out.order.resize(out.binStart.back());
    std::vector<uint32_t>& next = out.binStart;  // each bin's next free place, for now
    for (uint32_t i = 0; i < out.pieces.size(); ++i) {
        const Rect& b = out.pieces[i].tri.bounds;
        for (int band = b.top / bandRows; band <= (b.bottom - 1) / bandRows; ++band) {
            out.order[next[size_t(band)]++] = i;
        }
    }
    // The places moved up by one bin: bin b now starts where b - 1 ended.
    for (size_t b = next.size() - 1; b > 0; --b) {
        next[b] = next[b - 1];
    }
    next[0] = 0;
}

void Renderer::Frame::DrawBand(int band) const {
    const int top = band * bandRows, bottom = top + bandRows;
    const Rect rows{INT_MIN, top, INT_MAX, bottom};
    for (size_t slot = 0; slot < waveEnd - waveFirst; ++slot) {
        const Chunk& chunk = chunks[waveFirst + slot];
        Rect rect = chunk.rect;
        rect.top = std::max(rect.top, top);
        rect.bottom = std::min(rect.bottom, bottom);
        switch (chunk.kind) {
            case ChunkKind::FillColour:
                FillColourHere(chunk.colour, rect, chunk.value);
                break;
            case ChunkKind::FillDepth:
                FillDepthHere(chunk.depth, rect, uint16_t(chunk.value));
                break;
            case ChunkKind::Triangles: {
                const SetUpChunk& set = setUp[slot];
                for (uint32_t i = set.binStart[size_t(band)]; i < set.binStart[size_t(band) + 1];
                     ++i) {
                    const Piece& piece = set.pieces[set.order[i]];
                    RasteriseTriangle(piece.tri, rows, piece.ctx, piece.shader);
                }
                break;
            }
        }
    }
}

void Renderer::Frame::Finish() {
    const int threads = workers->Threads();
    const bool parallel = threads > 1;
    bandRows = parallel ? kBandRows : std::max(rows, 1);
    bands = (rows + bandRows - 1) / bandRows;
    const size_t waveChunks = std::min(kMaxWaveChunks, kWaveChunksPerThread * size_t(threads));
    for (waveFirst = 0; waveFirst < chunks.size(); waveFirst = waveEnd) {
        waveEnd = std::min(chunks.size(), waveFirst + waveChunks);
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
            workers->Run(0, slots, [](void* data, int slot) {
                static_cast<Frame*>(data)->SetUp(size_t(slot));
            }, this);
        } else {
            for (int slot = 0; slot < slots; ++slot) {
                SetUp(size_t(slot));
            }
        }
        for (int slot = 0; slot < slots; ++slot) {
            pixels += setUp[slot].pixels + kPixelsPerPiece * int64_t(setUp[slot].pieces.size());
        }
        if (parallel && pixels >= kParallelPixels) {
            workers->Run(0, bands, [](void* data, int band) {
                static_cast<const Frame*>(data)->DrawBand(band);
            }, this);
        } else {
            for (int band = 0; band < bands; ++band) {
                DrawBand(band);
            }
        }
    }
    vertices.clear();
    draws.clear();
    setups.clear();
    setUpFrom.clear();
    chunks.clear();
    rows = 0;
    triangles = 0;
    waveFirst = waveEnd = 0;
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
    }
    ownWorkers_->Resize(count);
}

int Renderer::ThreadCount() { return frame_->workers->Threads(); }

void Renderer::CopyRows(void* target, size_t targetPitch, const void* source,
                        size_t sourcePitch, size_t rowBytes, int rows) {
    CopyRowsOn(*frame_->workers, target, targetPitch, source, sourcePitch, rowBytes, rows);
}

bool Renderer::Pending() const { return !frame_->chunks.empty(); }

void Renderer::Finish() {
    if (Pending()) {
        frame_->Finish();
    }
}

void Renderer::FillColour(const ColourBuffer& buffer, Rect rect, uint32_t colour) {
    if (buffer.pixels == nullptr) {
        return;
    }
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, buffer.width);
    rect.bottom = std::min(rect.bottom, buffer.height);
    if (rect.left >= rect.right || rect.top >= rect.bottom) {
        return;
    }
    Chunk chunk{};
    chunk.kind = ChunkKind::FillColour;
    chunk.colour = buffer;
    chunk.rect = rect;
    chunk.value = colour;
    frame_->chunks.push_back(chunk);
    frame_->rows = std::max(frame_->rows, rect.bottom);
}

void Renderer::FillDepth(const DepthBuffer& buffer, Rect rect, uint16_t value) {
    if (buffer.values == nullptr) {
        return;
    }
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, buffer.width);
    rect.bottom = std::min(rect.bottom, buffer.height);
    if (rect.left >= rect.right || rect.top >= rect.bottom) {
        return;
    }
    Chunk chunk{};
    chunk.kind = ChunkKind::FillDepth;
    chunk.depth = buffer;
    chunk.rect = rect;
    chunk.value = value;
    frame_->chunks.push_back(chunk);
    frame_->rows = std::max(frame_->rows, rect.bottom);
}

void Renderer::DrawTriangles(const Target& target, const PipelineState& state,
                             const ClipVertex* vertices, size_t vertexCount) {
    if (vertices == nullptr || vertexCount < 3) {
        return;
    }
    if (frame_->SetUpFor(target, state) == nullptr) {
        return;
    }
    vertexCount -= vertexCount % 3;
    // A draw larger than the bound is recorded in parts, each finished.
    while (vertexCount > 0) {
        if (frame_->vertices.size() >= kMaxRecordedVertices) {
            Finish();
            frame_->SetUpFor(target, state);
        }
        const size_t room = kMaxRecordedVertices - frame_->vertices.size();
        const size_t count = std::min(vertexCount, std::max<size_t>(room - room % 3, 3));
        frame_->AddTriangles(vertices, count);
        vertices += count;
        vertexCount -= count;
    }
}

void DrawTriangles(const Target& target, const PipelineState& state, const ClipVertex* vertices,
                   size_t vertexCount) {
    // Reused from draw to draw: no allocation once it has grown.
    thread_local Renderer renderer;
    renderer.DrawTriangles(target, state, vertices, vertexCount);
    renderer.Finish();
}

}  // namespace raster
