// Worker pool: a job is published under a mutex with a new generation;
// bands are claimed with one atomic word holding (generation, next band),
// so a worker that wakes late can never take a band of a later job.
#include "workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "raster.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RASTER_PAUSE() _mm_pause()
#else
#define RASTER_PAUSE() std::this_thread::yield()
#endif

namespace raster {
namespace {

// Spins this long for the next job before sleeping: a frame's clears and
// draws come close together, with the copy of the last frame to the window
// between them, and waking a sleeping thread costs more than a band.
constexpr std::chrono::microseconds kSpinTime{1000};
constexpr int kPausesPerClockRead = 64;
constexpr int kMaxThreads = 64;

class Pool {
public:
    ~Pool() { Resize(1); }

    int Threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return int(workers_.size()) + 1;
    }

    void Resize(int threads) {
        std::unique_lock<std::mutex> lock(mutex_);
        started_ = true;
        if (threads == int(workers_.size()) + 1) {
            return;
        }
        stopping_ = true;
        wake_.notify_all();
        std::vector<std::thread> old = std::move(workers_);
        workers_.clear();
        lock.unlock();
        for (std::thread& t : old) {
            t.join();
        }
        lock.lock();
        stopping_ = false;
        for (int i = 1; i < threads; ++i) {
            workers_.emplace_back([this] { Work(); });
        }
    }

    void EnsureStarted() {
        bool started;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            started = started_;
        }
        if (!started) {
            Resize(DefaultThreadCount());
        }
    }

    void Run(int bands, BandTask task, void* data) {
        uint32_t generation;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_ = task;
            data_ = data;
            bands_ = bands;
            finished_.store(0, std::memory_order_relaxed);
            generation = ++generation_;
            claim_.store(uint64_t(generation) << 32, std::memory_order_release);
            published_.store(generation, std::memory_order_release);
            if (sleepers_ > 0) {
                wake_.notify_all();
            }
        }
        RunClaimed(generation, bands, task, data);
        while (finished_.load(std::memory_order_acquire) != bands) {
            RASTER_PAUSE();
        }
    }

    static int DefaultThreadCount() {
        const unsigned cores = std::thread::hardware_concurrency();
        return int(std::clamp(cores, 1u, 8u));
    }

private:
    // Takes bands of job `generation` until none is left.
    void RunClaimed(uint32_t generation, int bands, BandTask task, void* data) {
        for (;;) {
            uint64_t state = claim_.load(std::memory_order_acquire);
            for (;;) {
                if (uint32_t(state >> 32) != generation || int(uint32_t(state)) >= bands) {
                    return;
                }
                if (claim_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel)) {
                    break;
                }
            }
            task(data, int(uint32_t(state)));
            finished_.fetch_add(1, std::memory_order_release);
        }
    }

    void Work() {
        uint32_t seen = published_.load(std::memory_order_acquire);
        for (;;) {
            const auto spinEnd = std::chrono::steady_clock::now() + kSpinTime;
            while (published_.load(std::memory_order_acquire) == seen &&
                   std::chrono::steady_clock::now() < spinEnd) {
                for (int i = 0; i < kPausesPerClockRead; ++i) {
                    RASTER_PAUSE();
                }
            }
            BandTask task;
            void* data;
            int bands;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ++sleepers_;
                wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
                --sleepers_;
                if (stopping_) {
                    return;
                }
                seen = generation_;
                task = task_;
                data = data_;
                bands = bands_;
            }
            RunClaimed(seen, bands, task, data);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::thread> workers_;
    bool started_ = false;
    bool stopping_ = false;
    int sleepers_ = 0;
    uint32_t generation_ = 0;
    BandTask task_ = nullptr;
    void* data_ = nullptr;
    int bands_ = 0;
    std::atomic<uint32_t> published_{0};
    std::atomic<uint64_t> claim_{0};
    std::atomic<int> finished_{0};
};

Pool s_pool;

}  // namespace

void SetThreadCount(int count) {
    s_pool.Resize(count <= 0 ? Pool::DefaultThreadCount() : std::min(count, kMaxThreads));
}

int ThreadCount() {
    s_pool.EnsureStarted();
    return s_pool.Threads();
}

void RunBands(int bands, BandTask task, void* data) {
    s_pool.EnsureStarted();
    s_pool.Run(bands, task, data);
}

}  // namespace raster
