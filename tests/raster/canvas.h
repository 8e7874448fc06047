// A small render target and helpers to draw on it in screen coordinates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace rastertest {

constexpr uint32_t kBackground = 0xFF000000u;

// A fixed pseudo-random sequence: the same scene on every run.
struct Sequence {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float Range(float lo, float hi) { return lo + (hi - lo) * float(Next() & 0xFFFF) / 65535.0f; }
};

struct Canvas {
    int width, height;
    std::vector<uint32_t> colour;
    std::vector<uint16_t> depth;

    Canvas(int w, int h, uint32_t background = kBackground, uint16_t depthValue = 0xFFFF)
        : width(w), height(h), colour(size_t(w) * h, background), depth(size_t(w) * h, depthValue) {}

    // Per 8 x 8 block, a bound on its depths (raster::DepthBuffer::blockMax),
    // kept only after KeepDepthBounds.
    std::vector<uint16_t> depthBounds;

    raster::Target MakeTarget() {
        return {{colour.data(), width, height, width},
                {depth.data(), width, height, width, depthBounds.empty() ? nullptr : depthBounds.data()},
                {0, 0, width, height, 0.0f, 1.0f}};
    }
    // Starts keeping block bounds, each the greatest depth of its block.
    void KeepDepthBounds();
    // Blocks whose bound is below one of their depths: a bound that is wrong.
    int BoundsBelowTheirDepths() const;
    // The greatest depth of each 8 x 8 block, in depthBounds' order.
    std::vector<uint16_t> DeepestPerBlock() const;
    uint32_t At(int x, int y) const { return colour[size_t(y) * width + x]; }
    uint16_t DepthAt(int x, int y) const { return depth[size_t(y) * width + x]; }

    // '#' where the pixel differs from `background`, '.' elsewhere; rows end in '\n'.
    std::string CoverageMap(uint32_t background = kBackground) const;
    int CountNot(uint32_t value) const;
};

// A vertex given by its screen position (pixels, centres at integers), its
// depth z' in 0..1 and its w: the clip-space vertex that maps there.
raster::ClipVertex AtScreen(const Canvas& canvas, float sx, float sy, float z = 0.5f,
                            float w = 1.0f, uint32_t diffuse = 0xFFFFFFFFu, float u = 0.0f,
                            float v = 0.0f);

// A state that writes the diffuse colour as it is: no texture, no culling,
// no depth, no blending.
raster::PipelineState Untextured();

void Draw(Canvas& canvas, const raster::PipelineState& state,
          const std::vector<raster::ClipVertex>& vertices);

}  // namespace rastertest
