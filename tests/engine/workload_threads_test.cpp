// The frames of real programs (bench/workloads) drawn through the engine on
// the software device, headless, on 1, 2 and 8 drawing threads: the same
// frame to the bit, whatever the binning and the threads made of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "oxu.h"
#include "run_controls.h"
#include "testing.h"
#include "workloads.h"

namespace {

using MakeScene = workloads::Scene (*)(OXU*);

// The frame as the host captured it (a PNG file's bytes).
std::string DrawAndCapture(const std::string& name, MakeScene make, uint32_t threads) {
    host::RunControls controls;
    controls.headless = true;
    controls.threads = threads;
    // The process's own file: the suite may run in several builds at once.
    controls.capturePath = ::testing::TempDir() + "workload-" + std::to_string(getpid()) + "-" + name + "-" +
                           std::to_string(threads) + ".png";
    controls.captured = {{0, 0}};
    host::ResetHost(controls);
    OXU* engine = GetEngine();
    EXPECT_TRUE(engine->Init());
    workloads::Scene scene = make(engine);
    workloads::DrawFrame(engine, scene);
    workloads::Release(engine, scene);
    engine->Shutdown();
    engine->Release();
    std::string bytes;
    {
        std::ifstream file(controls.capturePath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::remove(controls.capturePath.c_str());
    return bytes;
}

TEST(WorkloadThreads, EveryThreadCountDrawsTheSameFrame) {
    const host::RunControls before = host::Controls();
    const struct {
        const char* name;
        MakeScene make;
    } kScenes[] = {{"floor", [](OXU* e) { return workloads::PerspectiveFloor(e); }},
                   {"many-meshes", [](OXU* e) { return workloads::ManyMeshes(e); }},
                   {"dense-mesh", workloads::DenseMesh},
                   {"room", workloads::Room},
                   {"coloured-translucent-quads",
                    [](OXU* e) { return workloads::TranslucentQuads(e, workloads::Corners::kColoured); }}};
    for (const auto& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        const std::string one = DrawAndCapture(scene.name, scene.make, 1);
        ASSERT_GT(one.size(), 1000u) << "no frame captured";
        for (uint32_t threads : {2u, 8u})
            EXPECT_TRUE(DrawAndCapture(scene.name, scene.make, threads) == one) << threads << " threads";
    }
    host::ResetHost(before);
}

}  // namespace
