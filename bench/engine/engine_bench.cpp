// The engine on the host platform (headless) and the software device: the
// demo's frame beside the memory floor of the same frame, the cost of meshes,
// texture upload, the program's start-up, and the frames of bench/workloads.
#include <benchmark/benchmark.h>

#include "memory_floor.h"

#include "camera.h"
#include "demo.h"
#include "run_program.h"
#include "scene.h"
#include "testing.h"
#include "workloads.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const int kWidth = 800, kHeight = 600;

// The engine, started once for the whole run on a headless window, with
// the drawing threads HOST_THREADS asks for.
OXU* Engine() {
    static OXU* engine = [] {
        host::RunControls controls;
        controls.headless = true;
        controls.threads = host::Controls().threads;
        // HOST_CAPTURE and HOST_CAPTURE_FRAMES too, to look at a workload's
        // frames: its first frame is frame 0 when it is the one filtered.
        controls.capturePath = host::Controls().capturePath;
        controls.captured = host::Controls().captured;
        host::ResetHost(controls);
        g_engine = GetEngine();
        if (!g_engine->Init()) {
            std::fprintf(stderr, "engine_bench: Init failed\n");
            std::exit(1);
        }
        BuildScene();
        return g_engine;
    }();
    return engine;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Runs first() and second() in turn on every iteration; their total times
// in seconds, each timed alone.
template <class First, class Second>
std::pair<double, double> TimedInTurn(benchmark::State& state, First first, Second second) {
    double a = 0, b = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        first();
        const auto t1 = std::chrono::steady_clock::now();
        second();
        const auto t2 = std::chrono::steady_clock::now();
        a += Seconds(t1 - t0);
        b += Seconds(t2 - t1);
    }
    return {a, b};
}

// The demo's frame exactly as the program draws it (OnRender: keys, clears,
// camera, DrawMeshes, EndScene and Present), timed in turn with the floor.
void BM_DemoFrameAndFloor(benchmark::State& state) {
    Engine();
    MemoryFloor floor;
    const auto [frame, memory] = TimedInTurn(state, [] { OnRender(); }, [&] { floor.Run(); });
    const double n = double(state.iterations());
    state.counters["frame_us"] = frame / n * 1e6;
    state.counters["floor_us"] = memory / n * 1e6;
    state.counters["ratio"] = frame / memory;
}
BENCHMARK(BM_DemoFrameAndFloor)->UseRealTime()->MinTime(2.0);

// The same frame in its three parts: the two clears, the drawing of the
// meshes, and EndScene with the copy to the window.
void BM_DemoFrameParts(benchmark::State& state) {
    OXU* engine = Engine();
    MemoryFloor floor;
    double clear = 0, draw = 0, present = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine->BeginScene();
        engine->ClearColor(0x323232);  // the demo's background
        engine->ClearDepth(1.0f);
        const auto t1 = std::chrono::steady_clock::now();
        engine->SetCamera(Vec3(g_cameraX, 0.0f, g_cameraZ), 0.0f, g_cameraYaw, 0.0f);
        engine->DrawMeshes(&g_sceneList);
        const auto t2 = std::chrono::steady_clock::now();
        engine->EndScene();
        const auto t3 = std::chrono::steady_clock::now();
        floor.Run();
        clear += Seconds(t1 - t0);
        draw += Seconds(t2 - t1);
        present += Seconds(t3 - t2);
    }
    const double n = double(state.iterations()) / 1e6;
    state.counters["clear_us"] = clear / n;
    state.counters["draw_us"] = draw / n;
    state.counters["present_us"] = present / n;
}
BENCHMARK(BM_DemoFrameParts)->UseRealTime()->MinTime(2.0);

// 10,000 small triangles drawn as 1 to 10,000 meshes: the cost of a mesh is
// its own vertex buffer, created, filled, drawn and released.
void BM_Meshes(benchmark::State& state) {
    OXU* engine = Engine();
    const int meshCount = int(state.range(0));
    const int triangles = 10000;
    static std::vector<Vertex> vertices;
    if (vertices.empty()) {
        for (int t = 0; t < triangles; ++t) {
            // Triangles of about 2 pixels, spread over the near square.
            const float x = float(t % 100) * 0.06f + 0.1f, y = float(t / 100) * 0.045f + 0.1f;
            const float corners[3][2] = {{0, 0}, {0.02f, 0}, {0, 0.02f}};
            for (const auto& c : corners)
                vertices.push_back(Vertex{Vec3(x + c[0], y + c[1], 6.0f), 0xFFFFFFFFu, 0.5f, 0.5f});
        }
    }
    std::vector<Mesh> meshes;
    const int perMesh = triangles / meshCount;
    for (int m = 0; m < meshCount; ++m)
        meshes.push_back(Mesh{vertices.data() + size_t(m) * perMesh * 3, perMesh * 3, g_sceneMesh.texture});
    const MeshList list{meshes.data(), meshCount};
    engine->SetCamera(Vec3(), 0, 0, 0);
    for (auto _ : state) {
        engine->BeginScene();
        engine->DrawMeshes(&list);
        engine->EndScene();
    }
    state.counters["triangles_per_s"] =
        benchmark::Counter(double(triangles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Meshes)->RangeMultiplier(10)->Range(1, 10000)->UseRealTime();

// CreateTexture, lock, write 256 by 256, unlock, and the first draw with it,
// which reads the texture's opacity; then the texture is given back.
void BM_TextureUpload(benchmark::State& state) {
    OXU* engine = Engine();
    std::vector<uint32_t> pixels(size_t(kTextureSize) * kTextureSize);
    ComputeTexturePattern(pixels.data());
    Vertex triangle[3] = {{Vec3(0, 0, 6), 0xFFFFFFFFu, 0, 0},
                          {Vec3(0.1f, 0, 6), 0xFFFFFFFFu, 1, 0},
                          {Vec3(0, 0.1f, 6), 0xFFFFFFFFu, 0, 1}};
    for (auto _ : state) {
        TextureHandle texture = engine->CreateTexture(kTextureSize, kTextureSize);
        void* texels = engine->LockTexture(texture, false, 0, 0, kTextureSize, kTextureSize);
        std::memcpy(texels, pixels.data(), pixels.size() * 4);
        engine->UnlockTexture(texture);
        Mesh mesh{triangle, 3, texture};
        const MeshList list{&mesh, 1};
        engine->BeginScene();
        engine->DrawMeshes(&list);
        engine->EndScene();
        engine->ReleaseTexture(texture);
    }
}
BENCHMARK(BM_TextureUpload)->UseRealTime();

// The whole program, headless, from its start to its end after the first
// presented frame: an upper bound of the time to that frame.
void BM_StartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        const ProgramResult run =
            RunProgram(OXU_DEMO_PATH, {{"HOST_HEADLESS", "1"}, {"HOST_FRAMES", "1"}});
        if (run.exitCode != 0) state.SkipWithError("the demo failed");
    }
}
BENCHMARK(BM_StartToFirstFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- Workloads: frames of real programs (bench/workloads), each timed in
// turn with an empty frame (the same clears and presentation), so that the
// drawing's own cost is frame - empty within one run.

struct Built {
    workloads::Scene scene;
    workloads::Coverage coverage;
};

std::map<std::string, std::unique_ptr<Built>>& Scenes() {
    static std::map<std::string, std::unique_ptr<Built>> scenes;
    return scenes;
}

// The scene of a key, made (and its pixels counted) on first use, kept for
// the rest of the run.
template <class Make>
Built& Get(const std::string& key, Make make) {
    auto& slot = Scenes()[key];
    if (!slot) {
        slot.reset(new Built{make(Engine()), {}});
        slot->coverage = workloads::Cover(slot->scene);
    }
    return *slot;
}

workloads::Scene& EmptyScene() {
    return Get("empty", [](OXU*) { return workloads::Empty(); }).scene;
}

// The demo's projection, as its BuildScene sets it once: the workloads set
// their own in every frame, so the demo's frames put it back first.
void DemoProjection() { Engine()->SetProjection(80.0f, 1.0f, 1000.0f); }

// Times draw() and the empty frame in turn; counters in µs and per unit.
template <class Draw>
void TimeWithEmpty(benchmark::State& state, Draw draw, int64_t triangles,
                   const workloads::Coverage& coverage) {
    OXU* engine = Engine();
    workloads::Scene& empty = EmptyScene();
    const auto [frame, blank] = TimedInTurn(state, draw, [&] { workloads::DrawFrame(engine, empty); });
    const double n = double(state.iterations());
    state.counters["frame_us"] = frame / n * 1e6;
    state.counters["empty_us"] = blank / n * 1e6;
    state.counters["draw_us"] = (frame - blank) / n * 1e6;
    state.counters["triangles"] = double(triangles);
    state.counters["fragments"] = double(coverage.fragments);
    state.counters["pixels"] = double(coverage.pixels);
    state.counters["ns_per_triangle"] = frame / n * 1e9 / double(std::max<int64_t>(1, triangles));
    state.counters["ns_per_fragment"] =
        (frame - blank) / n * 1e9 / double(std::max<int64_t>(1, coverage.fragments));
}

template <class Make>
void RunWorkload(benchmark::State& state, const std::string& key, Make make) {
    Built& built = Get(key, make);
    OXU* engine = Engine();
    TimeWithEmpty(state, [&] { workloads::DrawFrame(engine, built.scene); },
                  built.scene.Triangles(), built.coverage);
}

// The floor, the screen-parallel surface with its texture and state, and the
// empty frame, in turn: surface_ratio is the floor's drawing cost per
// fragment over the surface's.
void BM_Workload_Floor(benchmark::State& state) {
    OXU* engine = Engine();
    Built& floor = Get("floor", [](OXU* e) { return workloads::PerspectiveFloor(e); });
    Built& surface = Get("surface", workloads::ScreenParallelSurface);
    workloads::Scene& empty = EmptyScene();
    double a = 0, b = 0, c = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        workloads::DrawFrame(engine, floor.scene);
        const auto t1 = std::chrono::steady_clock::now();
        workloads::DrawFrame(engine, surface.scene);
        const auto t2 = std::chrono::steady_clock::now();
        workloads::DrawFrame(engine, empty);
        const auto t3 = std::chrono::steady_clock::now();
        a += Seconds(t1 - t0);
        b += Seconds(t2 - t1);
        c += Seconds(t3 - t2);
    }
    const double n = double(state.iterations());
    const double perFloor = (a - c) / double(floor.coverage.fragments);
    const double perSurface = (b - c) / double(surface.coverage.fragments);
    state.counters["frame_us"] = a / n * 1e6;
    state.counters["surface_us"] = b / n * 1e6;
    state.counters["empty_us"] = c / n * 1e6;
    state.counters["triangles"] = double(floor.scene.Triangles());
    state.counters["fragments"] = double(floor.coverage.fragments);
    state.counters["pixels"] = double(floor.coverage.pixels);
    state.counters["surface_fragments"] = double(surface.coverage.fragments);
    state.counters["ns_per_fragment"] = perFloor / n * 1e9;
    state.counters["surface_ns_per_fragment"] = perSurface / n * 1e9;
    state.counters["surface_ratio"] = perFloor / perSurface;
}
BENCHMARK(BM_Workload_Floor)->UseRealTime()->MinTime(1.0);

void BM_Workload_ManyMeshes(benchmark::State& state) {
    RunWorkload(state, "many meshes", [](OXU* engine) { return workloads::ManyMeshes(engine); });
}
BENCHMARK(BM_Workload_ManyMeshes)->UseRealTime()->MinTime(1.0);

// The same frames with a colour at each corner of a triangle: what they
// cost beside one colour a mesh.
void BM_Workload_ColouredFloor(benchmark::State& state) {
    RunWorkload(state, "coloured floor",
                [](OXU* engine) { return workloads::PerspectiveFloor(engine, workloads::Corners::kColoured); });
}
BENCHMARK(BM_Workload_ColouredFloor)->UseRealTime()->MinTime(1.0);

void BM_Workload_ColouredManyMeshes(benchmark::State& state) {
    RunWorkload(state, "many coloured meshes",
                [](OXU* engine) { return workloads::ManyMeshes(engine, workloads::Corners::kColoured); });
}
BENCHMARK(BM_Workload_ColouredManyMeshes)->UseRealTime()->MinTime(1.0);

// Translucent quads with one colour (colours:0) and a colour at each corner (1).
void BM_Workload_TranslucentQuads(benchmark::State& state) {
    const workloads::Corners corners = state.range(0) ? workloads::Corners::kColoured : workloads::Corners::kOneColour;
    RunWorkload(state, corners == workloads::Corners::kColoured ? "coloured translucent quads" : "translucent quads",
                [corners](OXU* engine) { return workloads::TranslucentQuads(engine, corners); });
}
BENCHMARK(BM_Workload_TranslucentQuads)->ArgName("colours")->Arg(0)->Arg(1)->UseRealTime()->MinTime(1.0);

void BM_Workload_DenseMesh(benchmark::State& state) {
    RunWorkload(state, "dense mesh", workloads::DenseMesh);
}
BENCHMARK(BM_Workload_DenseMesh)->UseRealTime()->MinTime(1.0);

void BM_Workload_Room(benchmark::State& state) {
    RunWorkload(state, "room", workloads::Room);
}
BENCHMARK(BM_Workload_Room)->UseRealTime()->MinTime(1.0);

// The demo's frame (OnRender) and its pixels at its camera.
void BM_Workload_Demo(benchmark::State& state) {
    Engine();
    DemoProjection();
    const workloads::Camera camera{Vec3(g_cameraX, 0.0f, g_cameraZ), 0.0f, g_cameraYaw, 0.0f};
    const workloads::Coverage coverage =
        workloads::Cover(g_sceneList, camera, workloads::Projection{80.0f, 1.0f, 1000.0f});
    TimeWithEmpty(state, [] { OnRender(); }, g_sceneMesh.vertexCount / 3, coverage);
    DemoProjection();
}
BENCHMARK(BM_Workload_Demo)->UseRealTime()->MinTime(1.0);

// One mesh of 1,000 to 1,000,000 triangles of about 3 pixels.
void BM_Workload_Triangles(benchmark::State& state) {
    const int count = int(state.range(0));
    RunWorkload(state, "triangles " + std::to_string(count),
                [count](OXU* engine) { return workloads::Triangles(engine, count); });
}
BENCHMARK(BM_Workload_Triangles)
    ->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000)->Arg(300000)->Arg(1000000)
    ->UseRealTime()->MinTime(0.5);

// 1 to 10,000 meshes of one quad each.
void BM_Workload_Meshes(benchmark::State& state) {
    const int count = int(state.range(0));
    RunWorkload(state, "meshes " + std::to_string(count),
                [count](OXU* engine) { return workloads::Meshes(engine, count); });
}
BENCHMARK(BM_Workload_Meshes)
    ->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)
    ->UseRealTime()->MinTime(0.5);

}  // namespace

// BENCHMARK_MAIN, then the workloads' textures given back.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& entry : Scenes()) workloads::Release(Engine(), entry.second->scene);
    Scenes().clear();
    return 0;
}
