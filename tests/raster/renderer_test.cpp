// A renderer's recorded frame must draw what the same calls draw one by one,
// in their order, on any number of threads: fills and draws interleaved over
// two targets, states changing from draw to draw, and a draw too large to be
// held at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "canvas.h"
#include "scenes.h"

namespace rastertest {
namespace {

struct Step {
    enum Kind { FillColour, FillDepth, Draw } kind;
    int target;  // which of the two canvases
    raster::Rect rect;
    uint32_t value;
    raster::PipelineState state;
    std::vector<raster::ClipVertex> vertices;
};

// Fills of random rectangles (some leaving the target) and draws of random
// triangles of every size, under random depth, alpha and blend states.
std::vector<Step> MakeSteps(const Canvas* canvases, const raster::Texture* texture, uint32_t seed) {
    std::mt19937 random(seed);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<Step> steps;
    for (int s = 0; s < 60; ++s) {
        Step step{};
        step.target = integer(0, 1);
        const Canvas& canvas = canvases[step.target];
        const int kind = integer(0, 9);
        if (kind < 2) {
            step.kind = kind == 0 ? Step::FillColour : Step::FillDepth;
            const int x = integer(-20, canvas.width), y = integer(-20, canvas.height);
            step.rect = {x, y, x + integer(1, canvas.width), y + integer(1, canvas.height)};
            step.value = kind == 0 ? uint32_t(random()) : uint32_t(integer(0, 0xFFFF));
        } else {
            step.kind = Step::Draw;
            raster::PipelineState& st = step.state;
            st.cull = raster::Cull::None;
            st.depthTest = integer(0, 1) != 0;
            st.depthWrite = integer(0, 3) != 0;
            st.depthFunc = integer(0, 1) ? raster::Compare::LessEqual : raster::Compare::Greater;
            st.alphaTest = integer(0, 3) == 0;
            st.alphaFunc = raster::Compare::GreaterEqual;
            st.alphaRef = uint8_t(integer(0, 255));
            st.blend = integer(0, 1) != 0;
            st.srcBlend = raster::BlendFactor::SrcAlpha;
            st.dstBlend = raster::BlendFactor::InvSrcAlpha;
            st.texture = integer(0, 2) ? texture : nullptr;
            st.colourArg2 = raster::StageArg::Diffuse;
            st.magFilter = st.minFilter = integer(0, 1) ? raster::Filter::Linear : raster::Filter::Point;
            const int triangles = integer(0, 3) == 0 ? integer(200, 800) : integer(1, 40);
            for (int t = 0; t < triangles; ++t) {
                // Mostly small, a few far larger than the target.
                const float size = integer(0, 9) == 0 ? uniform(50, 400) : uniform(0.5f, 30);
                const float cx = uniform(-20, float(canvas.width) + 20);
                const float cy = uniform(-20, float(canvas.height) + 20);
                for (int k = 0; k < 3; ++k) {
                    const uint32_t diffuse = uint32_t(random()) | (integer(0, 1) ? 0xFF000000u : 0u);
                    step.vertices.push_back(AtScreen(canvas, cx + uniform(-size, size),
                                                     cy + uniform(-size, size), uniform(0, 1),
                                                     uniform(0.5f, 4), diffuse, uniform(-2, 2),
                                                     uniform(-2, 2)));
                }
            }
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// Two canvases of different sizes, with depth block bounds, after the steps.
struct Pictures {
    Canvas canvases[2] = {Canvas(333, 211, 0xFF102030u, 0x8000), Canvas(64, 500, 0xFF302010u, 0xFFFF)};
    Pictures() {
        for (Canvas& canvas : canvases) canvas.KeepDepthBounds();
    }
};

// With `announce`, the renderer is told before every third step that a
// large draw is coming, as a device does when a large vertex buffer is
// locked: it then draws what it holds so far on its threads at once.
void RunSteps(const std::vector<Step>& steps, Pictures& pictures, raster::Renderer* renderer,
              bool announce = false) {
    raster::Target targets[2] = {pictures.canvases[0].MakeTarget(), pictures.canvases[1].MakeTarget()};
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const raster::Target& target = targets[step.target];
        if (announce && i % 3 == 0) renderer->Upcoming(size_t(1) << 20);
        switch (step.kind) {
            case Step::FillColour:
                if (renderer) renderer->FillColour(target.colour, step.rect, step.value);
                else raster::FillColour(target.colour, step.rect, step.value);
                break;
            case Step::FillDepth:
                if (renderer) renderer->FillDepth(target.depth, step.rect, uint16_t(step.value));
                else raster::FillDepth(target.depth, step.rect, uint16_t(step.value));
                break;
            case Step::Draw:
                if (renderer) renderer->DrawTriangles(target, step.state, step.vertices.data(), step.vertices.size());
                else raster::DrawTriangles(target, step.state, step.vertices.data(), step.vertices.size());
                break;
        }
    }
    if (renderer) renderer->Finish();
}

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 24 * 10; ++i) texels.push_back(0x00FFFFFFu * uint32_t(i) + uint32_t(i % 7) * 0x24000000u);
        level = {texels.data(), 24, 10};
        texture = {&level, 1, false};
    }
    void TearDown() override { raster::SetThreadCount(0); }
    std::vector<uint32_t> texels;
    raster::TextureLevel level{};
    raster::Texture texture{};
};

TEST_F(RendererTest, ARecordedFrameDrawsWhatTheCallsDrawOneByOne) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        Pictures probe;
        const std::vector<Step> steps = MakeSteps(probe.canvases, &texture, seed);
        raster::SetThreadCount(1);
        Pictures expected;
        RunSteps(steps, expected, nullptr);
        // A renderer on the shared threads, or on threads of its own, which
        // set chunks up while the frame is still recorded. Its second frame
        // finds the room the first one made. Told of large draws to come, it
        // draws what it holds at once, in waves closed early.
        const struct {
            int threads;
            bool own;
            int frames;
            bool announce;
        } kRuns[] = {{1, false, 1, false}, {2, false, 1, false}, {8, false, 1, false}, {2, true, 2, false},
                     {8, true, 2, false},  {1, true, 1, true},   {2, true, 2, true},   {8, true, 2, true}};
        for (const auto& run : kRuns) {
            raster::SetThreadCount(run.threads);
            raster::Renderer renderer;
            if (run.own) renderer.SetThreadCount(run.threads);
            for (int frame = 0; frame < run.frames; ++frame) {
                Pictures recorded;
                RunSteps(steps, recorded, &renderer, run.announce);
                EXPECT_FALSE(renderer.Pending());
                for (int c = 0; c < 2; ++c) {
                    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << run.threads << " threads"
                                                      << (run.own ? " of its own" : "")
                                                      << (run.announce ? ", large draws announced" : "")
                                                      << ", frame " << frame << ", canvas " << c);
                    EXPECT_EQ(Differences(expected.canvases[c], recorded.canvases[c]), 0);
                    EXPECT_TRUE(expected.canvases[c].depthBounds == recorded.canvases[c].depthBounds);
                }
            }
        }
        // The scenes draw something on both canvases.
        EXPECT_GT(expected.canvases[0].CountNot(0xFF102030u), 1000);
        EXPECT_GT(expected.canvases[1].CountNot(0xFF302010u), 1000);
    }
}

// A renderer used from one thread at a time, not always the same: a frame
// recorded on one thread (its threads setting it up as it goes) and
// finished on another draws the same.
TEST_F(RendererTest, AFrameRecordedOnOneThreadIsFinishedOnAnother) {
    Pictures probe;
    const std::vector<Step> steps = MakeSteps(probe.canvases, &texture, 4);
    raster::SetThreadCount(1);
    raster::Renderer renderer;
    renderer.SetThreadCount(4);
    for (int frame = 0; frame < 2; ++frame) {
        Pictures recorded;
        raster::Target targets[2] = {recorded.canvases[0].MakeTarget(), recorded.canvases[1].MakeTarget()};
        std::thread recorder([&] {
            for (const Step& step : steps) {
                if (step.kind == Step::Draw)
                    renderer.DrawTriangles(targets[step.target], step.state, step.vertices.data(), step.vertices.size());
            }
        });
        recorder.join();
        EXPECT_TRUE(renderer.Pending());
        renderer.Finish();
        // The same draws, without the fills, drawn one by one.
        Pictures drawn;
        raster::Target direct[2] = {drawn.canvases[0].MakeTarget(), drawn.canvases[1].MakeTarget()};
        for (const Step& step : steps) {
            if (step.kind == Step::Draw)
                raster::DrawTriangles(direct[step.target], step.state, step.vertices.data(), step.vertices.size());
        }
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(Differences(drawn.canvases[c], recorded.canvases[c]), 0) << "frame " << frame << ", canvas " << c;
            EXPECT_GT(drawn.canvases[c].CountNot(c == 0 ? 0xFF102030u : 0xFF302010u), 1000);
        }
    }
}

// A draw of more vertices than a frame holds is drawn in parts, in order:
// the fill before it lies under it and the fill after it over it.
TEST_F(RendererTest, ADrawLargerThanTheFrameHoldsIsDrawnWholeInOrder) {
    Canvas canvas(64, 48);
    const raster::Target target = canvas.MakeTarget();
    std::vector<raster::ClipVertex> vertices;
    // Far more triangles than the bound, left of the target and quickly
    // passed over, then two that cover it, one at each end.
    const raster::ClipVertex a = AtScreen(canvas, -50, 0), b = AtScreen(canvas, -40, 0),
                             c = AtScreen(canvas, -50, 10);
    const raster::ClipVertex cover[3] = {AtScreen(canvas, -10, -10), AtScreen(canvas, 80, -10),
                                         AtScreen(canvas, -10, 80)};
    for (int k = 0; k < 3; ++k) vertices.push_back(cover[k]);
    for (size_t t = 0; t < 500000; ++t) {
        vertices.push_back(a);
        vertices.push_back(b);
        vertices.push_back(c);
    }
    for (const raster::ClipVertex& v : cover) {
        raster::ClipVertex red = v;
        red.diffuse = 0xFFFF0000u;
        vertices.push_back(red);
    }
    raster::PipelineState state;
    state.cull = raster::Cull::None;
    state.colourArg1 = raster::StageArg::Diffuse;
    for (int threads : {1, 4}) {
        raster::SetThreadCount(threads);
        raster::Renderer renderer;
        renderer.FillColour(target.colour, {0, 0, 64, 48}, 0xFF0000FFu);
        renderer.DrawTriangles(target, state, vertices.data(), vertices.size());
        renderer.FillColour(target.colour, {0, 0, 8, 8}, 0xFF00FF00u);
        renderer.Finish();
        EXPECT_EQ(canvas.At(4, 4), 0xFF00FF00u) << threads << " threads";
        EXPECT_EQ(canvas.At(20, 20), 0xFFFF0000u) << threads << " threads";
        EXPECT_EQ(canvas.At(63, 47), 0xFF0000FFu) << threads << " threads";  // beyond the triangles
    }
}

// More draws and fills than a frame holds are drawn in parts, in order.
TEST_F(RendererTest, MoreDrawsAndFillsThanTheFrameHoldsAreDrawnInOrder) {
    raster::PipelineState states[2];
    for (raster::PipelineState& state : states) {
        state.cull = raster::Cull::None;
        state.colourArg1 = raster::StageArg::Diffuse;
    }
    states[1].blend = true;
    states[1].srcBlend = raster::BlendFactor::SrcAlpha;
    states[1].dstBlend = raster::BlendFactor::InvSrcAlpha;
    raster::SetThreadCount(4);
    for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "threads of its own" : "shared threads");
    Canvas expected(64, 48), recorded(64, 48);
    raster::Renderer renderer;
    if (own) renderer.SetThreadCount(4);
    for (int i = 0; i < 40000; ++i) {
        const float x = float(i % 61), y = float(i / 61 % 45);
        const uint32_t colour = 0x80000000u | uint32_t(i) * 2654435761u >> 8;
        if (i % 3 == 0) {
            const raster::Rect rect{int(x), int(y), int(x) + 3, int(y) + 2};
            raster::FillColour(expected.MakeTarget().colour, rect, colour);
            renderer.FillColour(recorded.MakeTarget().colour, rect, colour);
            continue;
        }
        const raster::ClipVertex v[3] = {AtScreen(expected, x, y, 0.5f, 1, colour),
                                         AtScreen(expected, x + 4, y, 0.5f, 1, colour),
                                         AtScreen(expected, x, y + 3, 0.5f, 1, colour)};
        raster::DrawTriangles(expected.MakeTarget(), states[i % 2], v, 3);
        renderer.DrawTriangles(recorded.MakeTarget(), states[i % 2], v, 3);
    }
    renderer.Finish();
    EXPECT_EQ(Differences(expected, recorded), 0);
    EXPECT_GT(expected.CountNot(kBackground), 2000);
    }
}

// Vertices written in place in model space draw what the same vertices
// taken to clip space by the caller draw; room asked for and never drawn is
// given back, and a remainder of one or two vertices is dropped.
TEST_F(RendererTest, VerticesWrittenInPlaceAreTakenToClipSpaceAsTheCallerWould) {
    const float m[4][4] = {{0.8f, 0.1f, 0.01f, 0.02f},
                           {-0.2f, 1.1f, 0.03f, -0.01f},
                           {0.05f, 0.02f, 0.9f, 1.0f},
                           {0.1f, -0.3f, 0.2f, 1.5f}};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-2, 2);
    std::vector<raster::ClipVertex> model, clip;
    for (int i = 0; i < 300; ++i) {
        raster::ClipVertex v{coordinate(random), coordinate(random), coordinate(random) + 1.5f, 1.0f,
                             uint32_t(random()), coordinate(random), coordinate(random)};
        model.push_back(v);
        const float x = v.x, y = v.y, z = v.z;
        v.x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
        v.y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
        v.z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
        v.w = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
        clip.push_back(v);
    }
    raster::PipelineState state;
    state.cull = raster::Cull::None;
    state.texture = &texture;
    state.blend = true;
    state.srcBlend = raster::BlendFactor::SrcAlpha;
    state.dstBlend = raster::BlendFactor::InvSrcAlpha;
    for (int threads : {1, 8}) {
        raster::SetThreadCount(threads);
        Canvas expected(200, 150), inPlace(200, 150);
        raster::DrawTriangles(expected.MakeTarget(), state, clip.data(), clip.size());
        raster::Renderer renderer;
        raster::ClipVertex* abandoned = renderer.Reserve(30);
        for (int i = 0; i < 30; ++i) abandoned[i] = AtScreen(inPlace, 10, 10 + float(i));
        raster::ClipVertex* room = renderer.Reserve(model.size() + 2);  // two left over
        std::copy(model.begin(), model.end(), room);
        room[model.size()] = room[model.size() + 1] = AtScreen(inPlace, 5, 5);
        renderer.DrawReserved(inPlace.MakeTarget(), state, m);
        renderer.Finish();
        EXPECT_EQ(Differences(expected, inPlace), 0) << threads << " threads";
        EXPECT_GT(expected.CountNot(kBackground), 5000);
    }
}

}  // namespace
}  // namespace rastertest
