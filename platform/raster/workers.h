// The renderer's worker threads. A job is split into parts (the bands of
// rows of a fill or a copy, a wave's chunks to bin or its tiles to draw,
// one part a thread for the pipeline), which the workers and the calling
// thread take in turn; the caller waits for every part, so the program
// still sees one thread drawing.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#else
#include <thread>
#endif

namespace raster {

// One turn of a spin loop: the CPU's pause hint where it has one.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// A band of rows: band b holds rows [b * kBandRows, (b + 1) * kBandRows) of
// a fill or copy split by rows.
constexpr int kBandRows = 16;

// Part p of a job. Each part has an owner, thread p % threads, which takes
// it before any other does: the rows a thread clears are then the rows it
// copies out, and stay in its own cache rather than moving between cores.
using Task = void (*)(void* data, int part);

// A pool of threads: the calling thread and Threads() - 1 workers. Jobs
// from several threads are run one after another.
class Workers {
public:
    Workers();
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // 0 or below: the default, the number of cores, at most 8. The workers
    // are started by the first job run on them.
    void Resize(int threads);
    int Threads();
    // Runs task(data, first) .. task(data, end - 1) on the pool and the
    // calling thread and returns when all have finished.
    void Run(int first, int end, Task task, void* data);
    // The same in two steps: Begin gives parts [first, end) to the workers
    // alone and returns at once; Join has the calling thread take what is
    // left of them and returns when all have finished. No other job runs on
    // the pool in between, and the calling thread must not start one.
    void Begin(int first, int end, Task task, void* data);
    void Join();

private:
    class Pool;
    Pool* pool_;
};

// The pool of the free functions of raster.h (SetThreadCount and the rest).
Workers& DefaultWorkers();

}  // namespace raster
