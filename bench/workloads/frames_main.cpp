// workload_frames: times each workload's frame in a real window, the same
// source natively and as a 32-bit Windows program, for bench/windows-compare.
// Prints one line a workload: "frame <name> <median µs> <mean µs> <frames>",
// to standard output and, when the command line names a file, to it too.
#include "workloads.h"

#include "camera.h"
#include "demo.h"
#include "scene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

OXU* g_engine = nullptr;

namespace {

// At least this long and this many frames a workload, after three unmeasured.
const double kSecondsEach = 1.5;
const int kLeastFrames = 5;

void TakeMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

struct Timing {
    double medianUs, meanUs;
    int frames;
};

Timing Time(const std::function<void()>& frame) {
    for (int i = 0; i < 3; ++i) {
        frame();
        TakeMessages();
    }
    std::vector<double> us;
    double total = 0;
    while (total < kSecondsEach * 1e6 || int(us.size()) < kLeastFrames) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        const auto t1 = std::chrono::steady_clock::now();
        TakeMessages();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        total += us.back();
    }
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    return Timing{median, total / double(n), int(n)};
}

// The command line's first word, without quotes: the output file, if any.
std::string OutputPath(const wchar_t* commandLine) {
    std::string path;
    if (!commandLine) return path;
    const wchar_t* c = commandLine;
    while (*c == L' ') ++c;
    const bool quoted = *c == L'"';
    if (quoted) ++c;
    for (; *c && (quoted ? *c != L'"' : *c != L' '); ++c) path += char(*c);
    return path;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    const std::string outputPath = OutputPath(commandLine);
    g_engine = GetEngine();
    if (!g_engine->Init()) {
        g_engine->Release();
        return 1;
    }
    std::string report;
    auto line = [&report](const char* name, const Timing& t) {
        char text[160];
        std::snprintf(text, sizeof text, "frame %s %.1f %.1f %d\n", name, t.medianUs, t.meanUs,
                      t.frames);
        std::fputs(text, stdout);
        std::fflush(stdout);
        report += text;
    };

    // The demo first, under the projection its BuildScene sets.
    BuildScene();
    line("demo", Time([] { OnRender(); }));

    struct Entry {
        const char* name;
        std::function<workloads::Scene(OXU*)> make;
    };
    const Entry entries[] = {
        {"empty", [](OXU*) { return workloads::Empty(); }},
        {"floor", [](OXU* e) { return workloads::PerspectiveFloor(e); }},
        {"surface", workloads::ScreenParallelSurface},
        {"many-meshes", [](OXU* e) { return workloads::ManyMeshes(e); }},
        {"dense-mesh", workloads::DenseMesh},
        {"room", workloads::Room},
    };
    for (const Entry& entry : entries) {
        workloads::Scene scene = entry.make(g_engine);
        line(entry.name, Time([&scene] { workloads::DrawFrame(g_engine, scene); }));
        workloads::Release(g_engine, scene);
    }

    if (!outputPath.empty()) {
        if (FILE* file = std::fopen(outputPath.c_str(), "w")) {
            std::fputs(report.c_str(), file);
            std::fclose(file);
        }
    }
    g_engine->ReleaseTexture(g_sceneMesh.texture);
    g_engine->Shutdown();
    g_engine->Release();
    return 0;
}
