// The frame recorded: draws and fills kept in their order, the triangles
// cut into chunks (binned in frame_bin.cpp); the pipeline started while the
// frame is recorded, and told of each chunk complete; the renderer's calls.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "draw.h"
#include "fill.h"
#include "frame.h"
#include "raster.h"
#include "workers.h"

namespace raster {
namespace {

// Gives `v` room for `more` elements, doubling it when it grows.
template <typename T>
void GrowFor(std::vector<T>& v, size_t more) {
    if (v.capacity() - v.size() < more) {
        v.reserve(std::max(2 * v.capacity(), v.size() + more));
    }
}

}  // namespace

const DrawState* Renderer::Frame::DrawStateFor(const Target& target, const PipelineState& state) {
    DrawStateInputs inputs(target, state);
    if (drawStates.empty() || !(drawStateInputs[current] == inputs)) {
        // Equal inputs make equal draw states: an earlier one serves.
        const size_t from = drawStates.size() - std::min(drawStates.size(), kRecentDrawStates);
        size_t found = drawStates.size();
        for (size_t i = drawStates.size(); i > from; --i) {
            if (drawStateInputs[i - 1] == inputs) {
                found = i - 1;
                break;
            }
        }
        if (found == drawStates.size()) {
            // Both have room before either grows, so that they stay paired
            // when memory runs out (while the pipeline runs, MakeRoom left
            // room: nothing the workers read moves).
            GrowFor(drawStates, 1);
            GrowFor(drawStateInputs, 1);
            drawStates.push_back(MakeDrawState(target, state));
            drawStateInputs.push_back(inputs);
        }
        current = found;
    }
    return drawStates[current].drawable ? &drawStates[current] : nullptr;
}

void Renderer::Frame::AddTriangles(size_t count, const float (*clipFromModel)[4]) {
    const size_t first = vertices.size() - count;
    size_t room = 0;  // in the last chunk, for this draw's first vertices
    if (!chunks.empty() && chunks.back().kind == ChunkKind::Triangles) {
        room = kChunkTriangles * 3 - (chunks.back().end - chunks.back().first);
    }
    const size_t rest = count - std::min(room, count);
    GrowFor(draws, 1);
    GrowFor(chunks, (rest + kChunkTriangles * 3 - 1) / (kChunkTriangles * 3));
    RecordedDraw& draw = draws.emplace_back();
    draw.state = current;
    draw.first = first;
    draw.end = first + count;
    draw.modelSpace = clipFromModel != nullptr;
    if (draw.modelSpace) {
        std::copy(&clipFromModel[0][0], &clipFromModel[0][0] + 16, &draw.clipFromModel[0][0]);
    }
    columns = std::max(columns, drawStates[current].scissor.right);
    rows = std::max(rows, drawStates[current].scissor.bottom);
    triangles += count / 3;
    // The draw's triangles go on filling the last chunk, then new ones.
    size_t at = first;
    if (room > 0 && count > 0) {  // a full chunk may be being binned already
        const size_t taken = std::min(room, count);
        chunks.back().end += taken;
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
    // Without the memory, the frame is drawn at Finish, as on one thread.
    try {
        chunks.reserve(std::max<size_t>(2 * chunks.size(), 1024));
        draws.reserve(std::max<size_t>(2 * draws.size(), 1024));
        drawStates.reserve(std::max<size_t>(2 * drawStates.size(), 2 * kRecentDrawStates));
    } catch (const std::bad_alloc&) {
        return;
    }
    LayOut(true, false);
    if (tiles == 0 || !OpenPipeline()) {
        return;
    }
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
    const bool drawStatesFull = drawStates.size() == drawStates.capacity();
    const bool chunksFull = chunks.capacity() - chunks.size() < newChunks;
    const bool verticesFull = vertices.Room() < newVertices;
    if (drawsFull || drawStatesFull || chunksFull || verticesFull ||
        (reach != nullptr && (reach->right > columns || reach->bottom > rows))) {
        Settle();
        // The next frame like this one then fits; without the memory, what
        // is recorded grows as it needs.
        try {
            if (verticesFull) vertices.Reserve(2 * vertices.Capacity() + newVertices);
            if (drawsFull) draws.reserve(2 * draws.capacity());
            if (drawStatesFull) drawStates.reserve(2 * drawStates.capacity());
            if (chunksFull) chunks.reserve(2 * chunks.capacity() + newChunks);
        } catch (const std::bad_alloc&) {
        }
    }
}

void Renderer::Frame::Settle() {
    // The kept vertices stay where they are while the rest is drawn and
    // cleared (clearing stops at the vertices drawn), then move to the front.
    const size_t keep = reserved;
    const size_t from = vertices.size() - keep;
    vertices.Shrink(keep);
    Finish();
    if (keep > 0) {
        ClipVertex* to = vertices.Grow(keep);  // within the capacity: no allocation
        std::memmove(static_cast<void*>(to), vertices.data() + from, keep * sizeof(ClipVertex));
    }
    reserved = keep;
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

bool Renderer::FillColour(const ColourBuffer& buffer, Rect rect, uint32_t colour) {
    if (buffer.pixels == nullptr) {
        return true;
    }
    Chunk chunk{};
    chunk.kind = ChunkKind::FillColour;
    chunk.colour = buffer;
    chunk.value = colour;
    return Fill(chunk, rect, buffer.width, buffer.height);
}

bool Renderer::FillDepth(const DepthBuffer& buffer, Rect rect, uint16_t value) {
    if (buffer.values == nullptr) {
        return true;
    }
    Chunk chunk{};
    chunk.kind = ChunkKind::FillDepth;
    chunk.depth = buffer;
    chunk.value = value;
    return Fill(chunk, rect, buffer.width, buffer.height);
}

bool Renderer::RoomForFills(size_t count) {
    // A frame is finished before it holds more chunks than that.
    count = std::min(count, kMaxRecordedChunks);
    Frame& frame = *frame_;
    if (frame.running && frame.chunks.capacity() - frame.chunks.size() < count) {
        frame.Settle();  // the workers read the chunks: they must not move
    }
    try {
        GrowFor(frame.chunks, count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool Renderer::Fill(const Chunk& chunk, Rect rect, int width, int height) {
    if (frame_->Full()) {
        Finish();
    }
    try {
        frame_->AddFill(chunk, rect, width, height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool Renderer::DrawTriangles(const Target& target, const PipelineState& state,
                             const ClipVertex* vertices, size_t vertexCount) {
    if (vertices == nullptr || vertexCount < 3) {
        return true;
    }
    try {
        frame_->MakeRoom(0, 0, nullptr);
        if (frame_->DrawStateFor(target, state) == nullptr) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    vertexCount -= vertexCount % 3;
    // A draw larger than the bound is recorded in parts, each finished.
    while (vertexCount > 0) {
        const size_t room = frame_->maxVertices - std::min(frame_->vertices.size(), frame_->maxVertices);
        const size_t count = std::min(vertexCount, std::max<size_t>(room - room % 3, 3));
        ClipVertex* to = Reserve(count);
        if (to == nullptr) {
            return false;
        }
        std::copy(vertices, vertices + count, to);
        if (!DrawReserved(target, state, nullptr)) {
            return false;
        }
        vertices += count;
        vertexCount -= count;
    }
    return true;
}

ClipVertex* Renderer::Reserve(size_t vertexCount) {
    Frame& frame = *frame_;
    frame.vertices.Shrink(frame.reserved);  // room asked for before and not drawn
    frame.reserved = 0;
    if (frame.Full()) {
        Finish();
    }
    try {
        frame.MakeRoom(vertexCount, vertexCount, nullptr);
        ClipVertex* room = frame.vertices.Grow(vertexCount);
        frame.reserved = vertexCount;
        return room;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool Renderer::DrawReserved(const Target& target, const PipelineState& state,
                            const float (*clipFromModel)[4]) {
    Frame& frame = *frame_;
    const size_t count = frame.reserved - frame.reserved % 3;
    frame.vertices.Shrink(frame.reserved - count);
    frame.reserved = count;  // not drawn yet: kept if the frame so far is finished first
    const DrawState* drawState = nullptr;
    try {
        if (count > 0) {
            frame.MakeRoom(0, count, nullptr);
            drawState = frame.DrawStateFor(target, state);
            if (drawState != nullptr && frame.running &&
                (drawState->scissor.right > frame.columns || drawState->scissor.bottom > frame.rows)) {
                frame.Settle();  // past the running frame's tiles
                drawState = frame.DrawStateFor(target, state);
            }
        }
        if (drawState != nullptr) {
            frame.AddTriangles(count, clipFromModel);
        }
    } catch (const std::bad_alloc&) {
        frame.vertices.Shrink(frame.reserved);
        frame.reserved = 0;
        return false;
    }
    frame.reserved = 0;
    if (drawState == nullptr) {
        frame.vertices.Shrink(count);
        return true;
    }
    frame.Recorded();
    return true;
}

bool Renderer::TakeDropped() { return frame_->dropped.exchange(false, std::memory_order_relaxed); }

namespace {

// The renderer of the free functions, one a thread, reused from call to
// call: no allocation once it has grown.
Renderer& ThreadRenderer() {
    thread_local Renderer renderer;
    return renderer;
}

}  // namespace

// Without the memory to record the fill, it is made here, on this thread.
void FillColour(const ColourBuffer& buffer, Rect rect, uint32_t colour) {
    try {
        Renderer& renderer = ThreadRenderer();
        if (renderer.FillColour(buffer, rect, colour)) {
            renderer.Finish();
            return;
        }
    } catch (const std::bad_alloc&) {  // the renderer itself
    }
    FillColourHere(buffer, rect, colour);
}

void FillDepth(const DepthBuffer& buffer, Rect rect, uint16_t value) {
    try {
        Renderer& renderer = ThreadRenderer();
        if (renderer.FillDepth(buffer, rect, value)) {
            renderer.Finish();
            return;
        }
    } catch (const std::bad_alloc&) {
    }
    FillDepthHere(buffer, rect, value);
}

bool DrawTriangles(const Target& target, const PipelineState& state, const ClipVertex* vertices,
                   size_t vertexCount) {
    try {
        Renderer& renderer = ThreadRenderer();
        const bool recorded = renderer.DrawTriangles(target, state, vertices, vertexCount);
        renderer.Finish();
        return recorded && !renderer.TakeDropped();
    } catch (const std::bad_alloc&) {  // the renderer itself
        return false;
    }
}

}  // namespace raster
