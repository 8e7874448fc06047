// Fill rates per state combination and the demo's frame, each beside the
// memory floor of the same buffers. The argument is the renderer's thread
// count; wall-clock time is reported, so pin the run (taskset) to at least
// that many cores.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "raster.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

struct Frame {
    std::vector<uint32_t> colour = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFF323232u);
    std::vector<uint16_t> depth = std::vector<uint16_t>(size_t(kWidth) * kHeight, 0xFFFF);
    std::vector<uint32_t> window = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    // Block bounds on depth, as the device keeps them.
    std::vector<uint16_t> depthBounds = std::vector<uint16_t>(
        size_t(raster::DepthBlockColumns(kWidth)) * raster::DepthBlockRows(kHeight), 0xFFFF);

    raster::Target MakeTarget() {
        return {{colour.data(), kWidth, kHeight, kWidth},
                {depth.data(), kWidth, kHeight, kWidth, depthBounds.data()},
                {0, 0, kWidth, kHeight, 0.0f, 1.0f}};
    }
    void Clear() {
        raster::FillColour(MakeTarget().colour, {0, 0, kWidth, kHeight}, 0xFF323232u);
        raster::FillDepth(MakeTarget().depth, {0, 0, kWidth, kHeight}, 0xFFFF);
    }
    void Present() { std::memcpy(window.data(), colour.data(), colour.size() * sizeof(uint32_t)); }
    // As the device presents: the copy split among the threads that drew the rows.
    void PresentOnWorkers() {
        raster::CopyRows(window.data(), kWidth * 4, colour.data(), kWidth * 4, kWidth * 4, kHeight);
    }
};

// The demo's grey pattern: 128 - trunc(-27 (5 cos(r/6) + sin(c/6))), low byte.
std::vector<uint32_t> DemoTexels() {
    std::vector<uint32_t> texels(256 * 256);
    for (int r = 0; r < 256; ++r) {
        const double a = double(float(std::cos(double(float(r / 6.0))))) * 5.0;
        for (int c = 0; c < 256; ++c) {
            const float s = float(std::sin(double(float(c / 6.0))));
            const int32_t n = int32_t((double(s) + a) * -27.0);
            const uint32_t b = uint32_t(128 - n) & 0xFFu;
            texels[size_t(r) * 256 + c] = 0xFF000000u | b * 0x010101u;
        }
    }
    return texels;
}

struct DemoTexture {
    std::vector<uint32_t> texels = DemoTexels();
    raster::TextureLevel level{texels.data(), 256, 256};
    // Every texel has alpha 255, as the device finds when the texture is written.
    raster::Texture texture{&level, 1, false, true};
};

raster::PipelineState DemoState(const raster::Texture* texture) {
    raster::PipelineState state;
    state.cull = raster::Cull::None;
    state.depthTest = true;
    state.blend = true;
    state.srcBlend = raster::BlendFactor::SrcAlpha;
    state.dstBlend = raster::BlendFactor::InvSrcAlpha;
    state.alphaTest = true;
    state.alphaRef = 1;
    state.alphaFunc = raster::Compare::GreaterEqual;
    state.colourOp = state.alphaOp = raster::StageOp::Modulate;
    state.colourArg1 = state.alphaArg1 = raster::StageArg::Texture;
    state.colourArg2 = state.alphaArg2 = raster::StageArg::Diffuse;
    state.magFilter = state.minFilter = raster::Filter::Linear;
    state.texture = texture;
    return state;
}

// The demo's two squares through its projection (80 degrees, 4:3, near 1,
// far 1000) from a camera at the origin looking along +z.
std::vector<raster::ClipVertex> DemoVertices() {
    const float yScale = 1.0f / std::tan(80.0f * 3.14159265f / 360.0f);
    const float xScale = yScale / (float(kWidth) / kHeight);
    const float zn = 1.0f, zf = 1000.0f, q = zf / (zf - zn);
    const float square[6][4] = {{0, 0, 0, 0}, {10, 10, 1, 1}, {10, 0, 1, 0},
                                {0, 0, 0, 0}, {0, 10, 0, 1},  {10, 10, 1, 1}};
    std::vector<raster::ClipVertex> vertices;
    for (float z : {6.0f, 16.0f}) {
        for (const auto& p : square) {
            vertices.push_back({p[0] * xScale, p[1] * yScale, z * q - zn * q, z, 0xFFFFFFFFu, p[2], p[3]});
        }
    }
    return vertices;
}

double FloorSeconds(Frame& frame) {
    constexpr int kRuns = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
        std::memset(frame.colour.data(), 0x32, frame.colour.size() * sizeof(uint32_t));
        std::memset(frame.depth.data(), 0xFF, frame.depth.size() * sizeof(uint16_t));
        frame.Present();
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

void BM_MemoryFloor(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        std::memset(frame.colour.data(), 0x32, frame.colour.size() * sizeof(uint32_t));
        std::memset(frame.depth.data(), 0xFF, frame.depth.size() * sizeof(uint16_t));
        frame.Present();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemoryFloor)->Unit(benchmark::kMicrosecond);

void BM_DemoFrame(benchmark::State& state) {
    raster::SetThreadCount(int(state.range(0)));
    Frame frame;
    DemoTexture texture;
    const raster::PipelineState pipeline = DemoState(&texture.texture);
    const std::vector<raster::ClipVertex> vertices = DemoVertices();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame.Clear();
        raster::DrawTriangles(frame.MakeTarget(), pipeline, vertices.data(), vertices.size());
        frame.PresentOnWorkers();
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double floor = FloorSeconds(frame);
    state.counters["floor_us"] = floor * 1e6;
    state.counters["ratio"] = seconds / double(state.iterations()) / floor;
}
// The frame's two clears and its copy to the window alone, on the renderer's threads.
void BM_ClearAndCopy(benchmark::State& state) {
    raster::SetThreadCount(int(state.range(0)));
    Frame frame;
    double clear = 0, copy = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frame.Clear();
        const auto t1 = std::chrono::steady_clock::now();
        frame.PresentOnWorkers();
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        clear += std::chrono::duration<double>(t1 - t0).count();
        copy += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["clear_us"] = clear / double(state.iterations()) * 1e6;
    state.counters["copy_us"] = copy / double(state.iterations()) * 1e6;
}

// Renderer thread counts of the runs.
void Threads(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_DemoFrame)->Apply(Threads);
BENCHMARK(BM_ClearAndCopy)->Apply(Threads);

enum Variant {
    kUntextured,
    kPoint,
    kLinear,
    kLinearBlend,             // the demo's texels at half the diffuse alpha: factors fixed per triangle
    kLinearOpaqueBlend,       // opaque: the blend is a plain write
    kLinearTranslucentBlend,  // an alpha of its own in every texel: factors per pixel
    kDepthPass,
    kDepthFail
};

// A full-screen quad; fill rate in pixels a second.
void BM_FullScreenQuad(benchmark::State& state, Variant variant) {
    raster::SetThreadCount(int(state.range(0)));
    Frame frame;
    DemoTexture texture;
    if (variant == kLinearTranslucentBlend) {
        for (size_t i = 0; i < texture.texels.size(); ++i) {
            texture.texels[i] = (texture.texels[i] & 0xFFFFFFu) | uint32_t(i * 7 % 256) << 24;
        }
        texture.texture.opaque = false;
    }
    raster::PipelineState pipeline;
    pipeline.cull = raster::Cull::None;
    pipeline.colourOp = pipeline.alphaOp = raster::StageOp::SelectArg1;
    pipeline.colourArg1 = pipeline.alphaArg1 = raster::StageArg::Diffuse;
    uint32_t diffuse = 0xFF8040C0u;
    if (variant != kUntextured && variant != kDepthPass && variant != kDepthFail) {
        pipeline = DemoState(&texture.texture);
        pipeline.depthTest = false;
        pipeline.alphaTest = false;
        pipeline.blend =
            variant == kLinearBlend || variant == kLinearOpaqueBlend || variant == kLinearTranslucentBlend;
        const raster::Filter filter = variant == kPoint ? raster::Filter::Point : raster::Filter::Linear;
        pipeline.magFilter = pipeline.minFilter = filter;
        diffuse = variant == kLinearBlend ? 0x80FFFFFFu : 0xFFFFFFFFu;
    }
    if (variant == kDepthPass || variant == kDepthFail) {
        pipeline.depthTest = true;
        pipeline.depthFunc = variant == kDepthPass ? raster::Compare::LessEqual : raster::Compare::Less;
    }
    const float z = variant == kDepthFail ? 1.0f : 0.5f;
    auto v = [&](float x, float y, float u, float t) { return raster::ClipVertex{x, y, z, 1, diffuse, u, t}; };
    // u and v over 0..3 so that the texture is magnified about as in the demo.
    const std::vector<raster::ClipVertex> quad = {v(-1, 1, 0, 0), v(1, 1, 3, 0), v(1, -1, 3, 3),
                                                  v(-1, 1, 0, 0), v(1, -1, 3, 3), v(-1, -1, 0, 3)};
    const raster::Target target = frame.MakeTarget();
    for (auto _ : state) {
        raster::DrawTriangles(target, pipeline, quad.data(), quad.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK_CAPTURE(BM_FullScreenQuad, untextured, kUntextured)->Apply(Threads);
BENCHMARK_CAPTURE(BM_FullScreenQuad, point, kPoint)->Apply(Threads);
BENCHMARK_CAPTURE(BM_FullScreenQuad, linear, kLinear)->Apply(Threads);
BENCHMARK_CAPTURE(BM_FullScreenQuad, linear_blend_half_alpha, kLinearBlend)->Apply(Threads);
BENCHMARK_CAPTURE(BM_FullScreenQuad, linear_blend_opaque, kLinearOpaqueBlend)->Apply(Threads);
BENCHMARK_CAPTURE(BM_FullScreenQuad, linear_blend_translucent, kLinearTranslucentBlend)->Apply(Threads);
BENCHMARK_CAPTURE(BM_FullScreenQuad, depth_pass, kDepthPass)->Apply(Threads);
BENCHMARK_CAPTURE(BM_FullScreenQuad, depth_fail, kDepthFail)->Apply(Threads);

// Each state a program sets, drawn with one vertex colour and with corners
// of different colours, on one thread and with the instruction set as an
// argument, so that the colours' cost shows beside the same state's.
enum class Fill {
    kUntextured,       // the diffuse alone, opaque
    kUntexturedBlend,  // the diffuse alone, blended by its alpha
    kPoint,            // POINT texels modulated by the diffuse
    kLinear,           // LINEAR texels modulated by the diffuse
    kLinearBlend,      // the same, blended by the diffuse's alpha
    kEngine,           // the engine's state: LINEAR, modulate, alpha test, blend, depth test and write
    kAdditive,         // LINEAR texels modulated, added to what is there (factors One, One)
    kMixedFilters,     // LINEAR when magnified, POINT when minified, chosen at each pixel
};

enum class Shape { kFullScreen, kSmall };  // a full-screen quad, or the screen in 16-pixel triangles

raster::PipelineState FillState(Fill fill, const raster::Texture* texture) {
    raster::PipelineState state;
    state.cull = raster::Cull::None;
    if (fill == Fill::kUntextured || fill == Fill::kUntexturedBlend) {
        state.colourOp = state.alphaOp = raster::StageOp::SelectArg1;
        state.colourArg1 = state.alphaArg1 = raster::StageArg::Diffuse;
    } else {
        state = DemoState(texture);
        state.depthTest = state.alphaTest = false;
        state.magFilter = state.minFilter = fill == Fill::kPoint ? raster::Filter::Point : raster::Filter::Linear;
        if (fill == Fill::kMixedFilters) {
            state.minFilter = raster::Filter::Point;
        }
    }
    state.blend = fill == Fill::kUntexturedBlend || fill == Fill::kLinearBlend || fill == Fill::kAdditive;
    if (fill == Fill::kAdditive) {
        state.srcBlend = state.dstBlend = raster::BlendFactor::One;
    }
    if (fill == Fill::kEngine) {
        state = DemoState(texture);
    }
    return state;
}

// Colours: 0 one for every corner, 1 corners of different colours and one
// alpha, 2 alphas that differ too.
uint32_t CornerColour(int colours, bool translucent, int corner) {
    static const uint32_t kColours[] = {0xFF4020u, 0x20FF40u, 0x4020FFu, 0xE0E0E0u};
    static const uint32_t kAlphas[] = {0x60u, 0x80u, 0xA0u, 0xC0u};
    const uint32_t alpha = translucent ? 0x80u : 0xFFu;
    if (colours == 0) {
        return alpha << 24 | 0xC08040u;
    }
    return (colours == 2 ? kAlphas[corner % 4] : alpha) << 24 | kColours[corner % 4];
}

void BM_States(benchmark::State& state, Fill fill, Shape shape) {
    const raster::InstructionSet initial = raster::CurrentInstructionSet();
    if (!raster::SetInstructionSet(raster::InstructionSet(state.range(0)))) {
        state.SkipWithError("instruction set not on this CPU");
        return;
    }
    raster::SetThreadCount(1);
    Frame frame;
    DemoTexture texture;
    const raster::PipelineState pipeline = FillState(fill, &texture.texture);
    const bool translucent = pipeline.blend && fill != Fill::kEngine;
    const int colours = int(state.range(1));
    // A grid of cells, each two triangles; the corners' colours go round
    // four, shared where cells meet, and u, v over 0..3 across the screen.
    const int columns = shape == Shape::kSmall ? kWidth / 4 : 1, rows = shape == Shape::kSmall ? kHeight / 8 : 1;
    auto corner = [&](int c, int r) {
        const float x = -1.0f + 2.0f * float(c) / float(columns), y = 1.0f - 2.0f * float(r) / float(rows);
        return raster::ClipVertex{x, y, 0.5f, 1.0f, CornerColour(colours, translucent, c + 2 * r),
                                  3.0f * float(c) / float(columns), 3.0f * float(r) / float(rows)};
    };
    std::vector<raster::ClipVertex> vertices;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            vertices.insert(vertices.end(), {corner(c, r), corner(c + 1, r), corner(c + 1, r + 1), corner(c, r),
                                             corner(c + 1, r + 1), corner(c, r + 1)});
        }
    }
    const raster::Target target = frame.MakeTarget();
    for (auto _ : state) {
        raster::DrawTriangles(target, pipeline, vertices.data(), vertices.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    raster::SetInstructionSet(initial);
}

void StateArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"isa", "colours"})->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    for (int isa : {int(raster::InstructionSet::Sse2), int(raster::InstructionSet::Avx2)}) {
        for (int colours : {0, 1, 2}) {
            b->Args({isa, colours});
        }
    }
}

BENCHMARK_CAPTURE(BM_States, untextured, Fill::kUntextured, Shape::kFullScreen)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, untextured_blend, Fill::kUntexturedBlend, Shape::kFullScreen)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, point, Fill::kPoint, Shape::kFullScreen)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, linear, Fill::kLinear, Shape::kFullScreen)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, linear_blend, Fill::kLinearBlend, Shape::kFullScreen)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, engine, Fill::kEngine, Shape::kFullScreen)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, additive, Fill::kAdditive, Shape::kFullScreen)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, mixed_filters, Fill::kMixedFilters, Shape::kFullScreen)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, untextured_small, Fill::kUntextured, Shape::kSmall)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, untextured_blend_small, Fill::kUntexturedBlend, Shape::kSmall)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, point_small, Fill::kPoint, Shape::kSmall)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, linear_small, Fill::kLinear, Shape::kSmall)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, linear_blend_small, Fill::kLinearBlend, Shape::kSmall)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, engine_small, Fill::kEngine, Shape::kSmall)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, additive_small, Fill::kAdditive, Shape::kSmall)->Apply(StateArgs);
BENCHMARK_CAPTURE(BM_States, mixed_filters_small, Fill::kMixedFilters, Shape::kSmall)->Apply(StateArgs);

// A height field of 120,000 translucent textured triangles of about 3
// pixels each, drawn in one call over the cleared frame: the cost of a
// small triangle in the renderer core, set-up and all.
void BM_DenseMesh(benchmark::State& state) {
    raster::SetThreadCount(int(state.range(0)));
    Frame frame;
    DemoTexture texture;
    raster::PipelineState pipeline = DemoState(&texture.texture);
    constexpr int kColumns = 300, kRows = 200;  // 2 x 300 x 200 triangles
    std::vector<raster::ClipVertex> grid;
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kColumns; ++c) {
            const float x = -0.95f + 1.9f * float(c) / kColumns, y = 0.95f - 1.9f * float(r) / kRows;
            const float z = 0.5f + 0.2f * std::sin(float(c) * 0.3f) * std::cos(float(r) * 0.2f);
            const float w = 1.0f + 0.5f * z;
            const uint32_t alpha = 0x80u + uint32_t((r + c) % 100);
            grid.push_back({x * w, y * w, z * w, w, alpha << 24 | 0xFFFFFFu, float(c) / 16, float(r) / 16});
        }
    }
    std::vector<raster::ClipVertex> triangles;
    auto at = [&](int r, int c) { return grid[size_t(r) * (kColumns + 1) + size_t(c)]; };
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            for (const auto& v : {at(r, c), at(r, c + 1), at(r + 1, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)}) {
                triangles.push_back(v);
            }
        }
    }
    const raster::Target target = frame.MakeTarget();
    raster::Renderer renderer;
    for (auto _ : state) {
        renderer.FillColour(target.colour, {0, 0, kWidth, kHeight}, 0xFF323232u);
        renderer.FillDepth(target.depth, {0, 0, kWidth, kHeight}, 0xFFFF);
        renderer.DrawTriangles(target, pipeline, triangles.data(), triangles.size());
        renderer.Finish();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(triangles.size() / 3));
}
BENCHMARK(BM_DenseMesh)->Apply(Threads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
