// What the rasteriser knows of one screen-space triangle.
#pragma once

#include <cstdint>

#include "raster.h"

namespace raster {

// Screen positions are snapped to 1/256 pixel; edge functions are exact integers.
constexpr int kSubPixelBits = 8;
constexpr int32_t kSubPixels = 1 << kSubPixelBits;
// Pixels are visited in aligned square blocks.
constexpr int kBlockSize = 8;
// Screen coordinates are kept within +-kGuardBand pixels by clipping, which
// bounds every edge value inside a block to 32 bits.
constexpr float kGuardBand = 8192.0f;

// An attribute linear in screen space: base + dx * fx + dy * fy, where fx
// and fy are the pixel's offsets from the triangle's origin pixel. Every path
// evaluates it in this order, so the result is the same on each.
struct Plane {
    float base = 0, dx = 0, dy = 0;
    float At(float fx, float fy) const { return base + dx * fx + dy * fy; }
};

// Edge function in sub-pixel units, biased so that "covered" is value >= 0
// (the top-left rule): value at pixel (x, y) is
// atOrigin + stepX * (x - originX) + stepY * (y - originY).
struct Edge {
    int64_t atOrigin;
    int32_t stepX, stepY;
};

// A vertex after the viewport transform, its attributes divided by w.
struct ScreenVertex {
    int32_t x, y;   // sub-pixel fixed point
    float depth;    // z' * 65535
    float q;        // 1 / w
    float uq, vq;   // u / w, v / w
    float colourQ[4];  // b, g, r, a (0..255) divided by w
};

struct RasterTriangle {
    Edge edges[3];
    int originX, originY;
    Rect bounds;  // covered pixels lie inside (scissor applied)
    Plane depth, q, u, v;
    Plane colour[4];  // b, g, r, a over w; used only when the diffuse varies
    uint32_t diffuse;  // the constant diffuse when it does not
    // When the bounds span at most a block each way and every edge value
    // there fits 32 bits: the covered pixels, bit (y - bounds.top) * 8 +
    // (x - bounds.left), never 0. Else 0: they are found when drawn.
    uint64_t covered = 0;
};

// Twice the signed area in sub-pixel units; positive when the triangle runs
// clockwise on the screen (y grows downwards).
inline int64_t SignedArea(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    return int64_t(b.x - a.x) * (c.y - a.y) - int64_t(b.y - a.y) * (c.x - a.x);
}

// Fills `tri` from three vertices in either winding; false when it covers
// no pixel centre of `scissor` for certain (zero area, outside, or a
// triangle of `covered` bounds between the centres). The vertices lie
// within kGuardBand pixels of the origin, as clipping leaves them.
// SetUpTriangleOfArea takes SignedArea(a, b, c) as worked out already (the
// planes' division is made from it).
bool SetUpTriangleOfArea(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t area,
                         bool diffuseVaries, uint32_t diffuse, const Rect& scissor, RasterTriangle& tri);
// SetUpTriangleOfArea of the current instruction set (InstructionSet: the
// same edges and planes in each), to be chosen once for many triangles.
using TriangleSetUpFunction = bool (*)(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t area,
                               bool diffuseVaries, uint32_t diffuse, const Rect& scissor, RasterTriangle& tri);
TriangleSetUpFunction SelectTriangleSetUp();
// One triangle for a set-up of two: its corners, SignedArea(*a, *b, *c), its
// diffuse as SetUpTriangleOfArea takes it, and where it is set up.
struct TriangleToSetUp {
    const ScreenVertex* a;
    const ScreenVertex* b;
    const ScreenVertex* c;
    int64_t area;
    bool diffuseVaries;
    uint32_t diffuse;
    RasterTriangle* tri;
};
// SetUpTriangleOfArea of two triangles in one call, in the current
// instruction set: the second's work follows the first's closely enough to
// run beside it. Bit 0 is the first's result and bit 1 the second's; each
// triangle is set up as it would be alone.
using TrianglePairSetUpFunction = unsigned (*)(const TriangleToSetUp& first, const TriangleToSetUp& second,
                                       const Rect& scissor);
TrianglePairSetUpFunction SelectTrianglePairSetUp();
inline bool SetUpTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                          bool diffuseVaries, uint32_t diffuse, const Rect& scissor, RasterTriangle& tri) {
    return SetUpTriangleOfArea(a, b, c, SignedArea(a, b, c), diffuseVaries, diffuse, scissor, tri);
}

}  // namespace raster
