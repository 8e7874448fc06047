// The software renderer core: transformed triangles to pixels. It knows
// nothing of Direct3D; the device front translates its states into these.
//
// The pipeline, stage by stage, and where each lives; each file calls only
// files below it:
//   frame      Renderer: fills and draws recorded, cut into
//              chunks                                         frame_record.cpp
//              drawn at Finish: a wave at a time, or the
//              pipeline of waves and tiles every thread runs  frame_pipeline.cpp
//              each chunk binned: its triangles made into
//              pieces (draw, below), sorted to tiles          frame_bin.cpp
//              what they share: the recorded frame            frame.h
//   workers    the thread pool the frame's jobs run on       workers.*
//   draw       per triangle: vertex reuse, clipping and
//              projection, culling, pairing for set-up        draw.h, draw.cpp
//              the vertex kernels of each instruction set:
//              to clip space, plane tests, projection         vertex_kernels_portable.h,
//                                                             vertex_kernels_sse2.h
//              a draw's states made into a shading context,
//              and what a triangle's diffuse makes of it      draw_state.cpp,
//                                                             triangle_state.h
//   clip       polygons against the near, far and guard planes clip.*
//   set-up     edge functions and attribute planes: the one
//              body over each instruction set's kernels       setup.*, setup_body.h,
//                                                             setup_avx2.cpp
//              the kernels of each instruction set            setup_kernels_portable.h,
//                                                             setup_kernels_sse2.h,
//                                                             setup_kernels_avx2.h
//   rasterise  pieces, in 8 x 8 blocks or pixel by pixel
//              for small ones, covered and handed to the
//              shader                                         coverage.h,
//                                                             coverage.cpp
//              the block traversal, by instruction set       coverage_blocks.h
//              the masks of blocks edges cross, by
//              instruction set                                coverage.h,
//                                                             coverage_avx2.cpp
//              the pixels inside three edges, up to 8 x 8    coverage_rows.h
//   shade      what a shader reads, and the choice of one     shade.h,
//                                                             shade_select.cpp
//              the block loop over one instruction set's
//              kernels, and the state it is compiled for      shade_block.h,
//                                                             shade_state.h
//              the kernels of each instruction set            kernels_portable.h,
//                                                             kernels_sse2.h,
//                                                             kernels_avx2.h
//              their lane steps                               row_sse2.h, row_avx2.h
//              whole-block LINEAR: the filter, the passes     linear_filter_avx2.h,
//                                                             block_linear_avx2.h
//              a small triangle's pixels eight at a time      small_avx2.h
//              each instruction set's table                   shade_portable.cpp,
//                                                             shade_sse2.cpp,
//                                                             shade_avx2.cpp,
//                                                             shade_linear_avx2.cpp,
//                                                             shade_small_avx2.cpp
//              arithmetic shared by every width: texel taps,
//              rounding, blending                             sampler.h, pixel_ops.h,
//                                                             lane_math.h
//   fill       clears and copies of rows                      fill.*
#pragma once

#include <cstddef>
#include <cstdint>

namespace raster {

// 32-bit 0xAARRGGBB pixels; pitch in pixels.
struct ColourBuffer {
    uint32_t* pixels;
    int width;
    int height;
    ptrdiff_t pitch;
};

// 16-bit unsigned normalised depth values; pitch in values. A null `values`
// means there is no depth buffer.
//
// `blockMax`, when not null, holds for each aligned 8 x 8 block (rows of
// DepthBlockColumns(width) blocks) a value no smaller than any depth in the
// block: a draw then passes over blocks its depth test fails everywhere
// without reading them. Fills and draws through this interface keep it
// true; whoever writes `values` otherwise must set it again (0xFFFF is
// always safe).
struct DepthBuffer {
    uint16_t* values;
    int width;
    int height;
    ptrdiff_t pitch;
    uint16_t* blockMax = nullptr;
};

constexpr int DepthBlockColumns(int width) { return (width + 7) / 8; }
constexpr int DepthBlockRows(int height) { return (height + 7) / 8; }

// Right and bottom are exclusive.
struct Rect {
    int left, top, right, bottom;
};

struct Viewport {
    int x, y, width, height;
    float minZ, maxZ;
};

struct Target {
    ColourBuffer colour;
    DepthBuffer depth;
    Viewport viewport;
};

// One mip level: rows of `width` texels back to back.
struct TextureLevel {
    const uint32_t* texels;
    int width;
    int height;
};

struct Texture {
    const TextureLevel* levels;
    int levelCount;
    bool ignoreAlpha;  // X8R8G8B8: alpha reads as 255
    // Every texel of level 0 has alpha 255 (or it is ignored): states that
    // only the alpha decides (alpha test, blend factors) are then settled
    // once per triangle. A promise: pictures are as if it were not made.
    bool opaque = false;
};

enum class Compare : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class BlendFactor : uint8_t { Zero, One, SrcAlpha, InvSrcAlpha };
enum class Filter : uint8_t { None, Point, Linear };
enum class Address : uint8_t { Wrap, Clamp };
enum class Cull : uint8_t { None, Clockwise, CounterClockwise };
enum class StageOp : uint8_t { Disable, SelectArg1, SelectArg2, Modulate };
enum class StageArg : uint8_t { Diffuse, Current, Texture };

struct PipelineState {
    Cull cull = Cull::CounterClockwise;
    bool depthTest = false;
    bool depthWrite = true;
    Compare depthFunc = Compare::LessEqual;
    bool alphaTest = false;
    Compare alphaFunc = Compare::Always;
    uint8_t alphaRef = 0;
    bool blend = false;
    BlendFactor srcBlend = BlendFactor::One;
    BlendFactor dstBlend = BlendFactor::Zero;
    StageOp colourOp = StageOp::Modulate;
    StageArg colourArg1 = StageArg::Texture;
    StageArg colourArg2 = StageArg::Current;
    StageOp alphaOp = StageOp::SelectArg1;
    StageArg alphaArg1 = StageArg::Texture;
    StageArg alphaArg2 = StageArg::Current;
    Filter magFilter = Filter::Point;
    Filter minFilter = Filter::Point;
    Address addressU = Address::Wrap;
    Address addressV = Address::Wrap;
    const Texture* texture = nullptr;  // null: no texture bound
};

// A vertex in clip space (after world, view and projection) with its
// diffuse colour as 0xAARRGGBB and one pair of texture coordinates.
struct ClipVertex {
    float x, y, z, w;
    uint32_t diffuse;
    float u, v;
};

// Fills the rectangle, clipped to the buffer.
void FillColour(const ColourBuffer& buffer, Rect rect, uint32_t colour);
void FillDepth(const DepthBuffer& buffer, Rect rect, uint16_t value);

// Copies `rows` rows of rowBytes bytes from source to target (buffers that do
// not overlap, rows `pitch` bytes apart); a large copy is split into bands
// of rows on the workers, each band taken by the thread that fills those
// rows of a target at the top of its buffer (and, in a frame of few
// triangles, draws them).
void CopyRows(void* target, size_t targetPitch, const void* source, size_t sourcePitch,
              size_t rowBytes, int rows);

// Draws a triangle list at once: vertexCount / 3 triangles, clipped to Direct3D 9's
// clip volume, rasterised by its rules, shaded, tested and blended.
// Pixels outside the viewport and the buffers are never written. The depth
// test (and write) happens only when `depthTest` is set and the target has
// a depth buffer. Only level 0 of a texture is sampled. Triangles with a
// coordinate that is not finite are skipped; a remainder of 1 or 2 vertices
// is ignored. False when memory ran out: the triangles before the first
// that could not be set up are drawn.
bool DrawTriangles(const Target& target, const PipelineState& state, const ClipVertex* vertices,
                   size_t vertexCount);

class Workers;
struct Chunk;

// A renderer records fills and draws in their order and draws them
// together at Finish: the triangles of many draws are clipped and set up on
// every thread, a chunk at a time, and binned to the target's tiles (bands
// of whole rows for a frame of few triangles), which the threads then draw,
// each tile seeing every fill and triangle in the order it was recorded. The picture is that of drawing each call at once, to
// the bit, on any number of threads.
//
// What is recorded reads the buffers and textures it names at Finish: they
// must stay alive and unchanged until then. Recording copies the vertices.
// A renderer finishes on its own when what it holds passes a memory bound,
// and when destroyed. It is used from one thread at a time. It draws on the
// threads of SetThreadCount below until it is given a pool of its own.
//
// Memory that cannot be had never throws out of a renderer: a call that
// records returns false (null) and records nothing, what was recorded
// before it being drawn as ever; a chunk of triangles that cannot be set
// up when the frame is drawn is left out, and TakeDropped says so.
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // False when memory ran out: nothing is recorded.
    bool FillColour(const ColourBuffer& buffer, Rect rect, uint32_t colour);
    bool FillDepth(const DepthBuffer& buffer, Rect rect, uint16_t value);
    // Room for the next `count` fills, none of which then runs out of
    // memory; false when it cannot be had.
    bool RoomForFills(size_t count);
    // As DrawTriangles below.
    bool DrawTriangles(const Target& target, const PipelineState& state,
                       const ClipVertex* vertices, size_t vertexCount);
    // The same for vertices written in place, with no copy: Reserve gives
    // room for vertexCount vertices, which the caller fills before the
    // DrawReserved that draws them (a remainder of 1 or 2 is dropped). With
    // `clipFromModel`, their x, y and z are model positions, taken to clip
    // space as the row vector (x, y, z, 1) times the matrix when they are
    // set up; without, they are in clip space. Reserve gives null, and
    // DrawReserved false, when memory ran out; the draw is then not recorded.
    ClipVertex* Reserve(size_t vertexCount);
    bool DrawReserved(const Target& target, const PipelineState& state,
                      const float (*clipFromModel)[4]);
    // Tells the renderer that the caller is about to make `vertexCount`
    // vertices for the next draws (filling a buffer of them, say). For a
    // large draw, what is recorded so far is then drawn on the renderer's
    // threads meanwhile, rather than once the draw has come.
    void Upcoming(size_t vertexCount);
    // Draws everything recorded; returns when every pixel is written.
    void Finish();
    bool Pending() const;
    // Whether a chunk of triangles was left out of a frame finished since
    // the last call, for want of memory to set it up.
    bool TakeDropped();

    // Gives the renderer its own threads, `count` in all with the calling
    // one (0 or below: the default, as SetThreadCount); then it shares none
    // with another renderer. Call it between frames.
    void SetThreadCount(int count);
    int ThreadCount();
    // CopyRows below, on the renderer's threads.
    void CopyRows(void* target, size_t targetPitch, const void* source, size_t sourcePitch,
                  size_t rowBytes, int rows);

private:
    struct Frame;
    bool Fill(const Chunk& chunk, Rect rect, int width, int height);
    Frame* frame_;
    Workers* ownWorkers_ = nullptr;
};

// The number of threads a large draw runs on: the calling thread and
// count - 1 workers owned by the renderer, started here (and stopped when
// the count shrinks or the program ends). 1 draws on the calling thread
// alone; 0 or below picks the default, the number of cores, at most 8,
// which is also what the first draw starts when this was never called.
// Call it from the drawing thread, between draws. The picture is the same
// to the bit whatever the count.
void SetThreadCount(int count);
int ThreadCount();

// Called when a pool could start only `started` of the `requested` threads
// (counting the calling one): it then draws on those, down to the calling
// thread alone, with the same picture. Null: nothing is called.
using ThreadShortfall = void (*)(int started, int requested);
void SetThreadShortfallHandler(ThreadShortfall handler);

// The instruction set of the pixel loops: by default the fastest this CPU
// runs (AVX2, else SSE2 on x86-64, else the portable C++). All give the
// same picture to the bit. Setting one the CPU or build lacks returns false
// and changes nothing. Call it between draws.
enum class InstructionSet : uint8_t { Portable, Sse2, Avx2 };
bool SetInstructionSet(InstructionSet set);
InstructionSet CurrentInstructionSet();

}  // namespace raster
