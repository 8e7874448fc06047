// Varied scenes for checking that every way of running the renderer (thread
// counts, instruction sets) draws the same picture.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "canvas.h"

namespace rastertest {

struct SceneCase {
    const char* name;
    raster::Filter mag, min;
    bool wrapPow2;  // a 64 x 32 wrapped texture; else 40 x 24 clamped
    bool blend, alphaTest, depth, modulate, varyDiffuse;
    bool oneAlpha;  // with varyDiffuse: the corners of a triangle share their alpha
    raster::BlendFactor srcBlend = raster::BlendFactor::SrcAlpha;
    raster::BlendFactor dstBlend = raster::BlendFactor::InvSrcAlpha;
};

inline void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SceneCase>& SceneCases();

// The case's name as a test name: letters and digits, '_' for the rest.
std::string SceneName(const SceneCase& scene);

// How a scene with the depth test on tests and writes depth.
struct SceneDepth {
    raster::Compare func = raster::Compare::LessEqual;
    bool write = true;
    uint16_t initial = 0xFFFF;  // the buffer's value before the first draw
    bool bounds = false;        // the buffer keeps block bounds
};

// The case's texture, 64 x 32 when it wraps and 40 x 24 when it clamps, its
// texels from `seq`: alphas from 0 to 255 with many at the extremes, where
// the shortcuts are.
struct SceneTexels {
    int width, height;
    std::vector<uint32_t> texels;
};
SceneTexels MakeSceneTexels(const SceneCase& scene, Sequence& seq);

// The case's state, reading `texture` when the case is textured; the depth
// test's function and writes are left to the caller.
raster::PipelineState SceneState(const SceneCase& scene, const raster::Texture* texture);

// Overlapping triangles of every size, some far beyond the target, under
// the case's state: large enough that the work is split between threads.
Canvas RenderScene(const SceneCase& scene, const SceneDepth& depth = {});

// Pixels (colour or depth) that differ.
int Differences(const Canvas& a, const Canvas& b);

}  // namespace rastertest
