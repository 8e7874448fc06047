// Speed of the per-frame host calls: presenting an 800 by 600 frame against
// a plain copy of the same bytes, and polling an empty queue. Headless
// unless DISPLAY names a display.
#include <windows.h>

#include "present.h"
#include "testing.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int kWidth = 800;
const int kHeight = 600;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND OpenWindow() {
    host::RunControls controls;
    const char* display = std::getenv("DISPLAY");
    controls.headless = !display || !*display;
    host::ResetHost(controls);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.lpszClassName = "Bench";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "Bench", "", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, kWidth + 6,
                           kHeight + 25, nullptr, nullptr, nullptr, nullptr);
}

void CopyFrame(benchmark::State& state) {
    std::vector<uint32_t> source(kWidth * kHeight, 0x00336699u), target(kWidth * kHeight);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyFrame);

void PresentFrame(benchmark::State& state) {
    HWND window = OpenWindow();
    std::vector<uint32_t> frame(kWidth * kHeight, 0x00336699u);
    for (auto _ : state) {
        host::PresentFrame(window, frame.data(), kWidth, kHeight, kWidth * 4);
    }
    host::ResetHost(host::RunControls());
}
BENCHMARK(PresentFrame);

void PeekEmptyQueue(benchmark::State& state) {
    OpenWindow();
    MSG message;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    }
    host::ResetHost(host::RunControls());
}
BENCHMARK(PeekEmptyQueue);

}  // namespace

BENCHMARK_MAIN();
