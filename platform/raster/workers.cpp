// Worker pool: a job is published under a mutex with a new generation.
// Each thread has a queue of the parts it owns, one atomic word holding
// (generation, how many of them are taken), so a worker that wakes late can
// never take a part of a later job. A thread empties its own queue first,
// then helps with the others'.
#include "workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "raster.h"

namespace raster {
namespace {

// Spins this long for the next job before sleeping: a frame's clears and
// draws come close together, with the copy of the last frame to the window
// between them, and waking a sleeping thread costs more than a part of a job.
constexpr std::chrono::microseconds kSpinTime{1000};
constexpr int kPausesPerClockRead = 64;

std::atomic<ThreadShortfall> s_shortfall{nullptr};

}  // namespace

// The threads are started by the first job that needs them, so that a pool
// whose jobs are all too small to split never starts any.
class Workers::Pool {
public:
    ~Pool() {
        Running running(*this);
        StopWorkers();
    }

    int Threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_ ? int(workers_.size()) + 1 : requested_;
    }

    void Resize(int threads) {
        bool started;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requested_ = threads;
            started = started_;
        }
        if (started) {
            Start(threads);
        }
    }

    void EnsureStarted() {
        int threads = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!started_) threads = requested_;
        }
        if (threads > 0) {
            Start(threads);
        }
    }

    void Start(int threads) {
        Running running(*this);  // never under a job
        {
            std::lock_guard<std::mutex> lock(mutex_);
            started_ = true;
            if (threads == int(workers_.size()) + 1) {
                return;
            }
        }
        StopWorkers();
        std::unique_lock<std::mutex> lock(mutex_);
        // One queue per thread; none of the old workers is left to read
        // them. Without memory for them, or for a thread, the pool runs on
        // the threads it has: the calling one always.
        int started = 1;
        if (Queue* queues = new (std::nothrow) Queue[size_t(threads)]) {
            queues_.reset(queues);
            try {
                workers_.reserve(size_t(threads - 1));
                for (; started < threads; ++started) {
                    workers_.emplace_back([this, i = started] { Work(i); });
                }
            } catch (const std::exception&) {  // std::system_error or std::bad_alloc
            }
        }
        lock.unlock();
        if (started < threads) {
            if (const ThreadShortfall report = s_shortfall.load()) {
                report(started, threads);
            }
        }
    }

    void Run(int first, int end, Task task, void* data) {
        // One job at a time: callers on other threads wait their turn.
        Running running(*this);
        Publish(first, end, task, data);
        Complete();
    }

    void Begin(int first, int end, Task task, void* data) {
        Acquire();  // until Join, which may be called on another thread
        Publish(first, end, task, data);
    }

    void Join() {
        Complete();
        Release();
    }

    // Stops and joins every worker; allocates nothing. Between Acquire and Release.
    void StopWorkers() {
        std::vector<std::thread> old;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            old.swap(workers_);
        }
        wake_.notify_all();
        for (std::thread& t : old) {
            t.join();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }

    static int DefaultThreadCount() {
        const unsigned cores = std::thread::hardware_concurrency();
        return int(std::clamp(cores, 1u, 8u));
    }

private:
    struct Job {
        Task task = nullptr;
        void* data = nullptr;
        int first = 0, end = 0, threads = 1;
    };

    // The pool runs one job at a time, from Acquire to Release.
    void Acquire() {
        std::unique_lock<std::mutex> lock(runningMutex_);
        runningFree_.wait(lock, [this] { return !running_; });
        running_ = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(runningMutex_);
            running_ = false;
        }
        runningFree_.notify_one();
    }
    struct Running {
        explicit Running(Pool& pool) : pool(pool) { pool.Acquire(); }
        ~Running() { pool.Release(); }
        Pool& pool;
    };

    // Between Acquire and Release.
    void Publish(int first, int end, Task task, void* data) {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = Job{task, data, first, end, int(workers_.size()) + 1};
        finished_.store(0, std::memory_order_relaxed);
        generation_job_ = ++generation_;
        for (int t = 0; t < job_.threads; ++t) {
            queues_[t].claim.store(uint64_t(generation_job_) << 32, std::memory_order_release);
        }
        published_.store(generation_job_, std::memory_order_release);
        if (sleepers_ > 0) {
            wake_.notify_all();
        }
    }

    // The calling thread's part of the published job, then the wait for
    // the rest. Between Acquire and Release: job_ does not change.
    void Complete() {
        Job job;
        uint32_t generation;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job = job_;
            generation = generation_job_;
        }
        RunClaimed(0, generation, job);
        const int parts = job.end - job.first;
        while (finished_.load(std::memory_order_acquire) != parts) {
            SpinPause();
        }
    }

    // Takes parts of job `generation`, its own first, until none is left.
    void RunClaimed(int self, uint32_t generation, const Job& job) {
        for (int i = 0; i < job.threads; ++i) {
            const int owner = (self + i) % job.threads;
            // The owner's first part: the one at or after `first` that is owner modulo threads.
            const int start = job.first + ((owner - job.first) % job.threads + job.threads) % job.threads;
            std::atomic<uint64_t>& claim = queues_[owner].claim;
            for (;;) {
                uint64_t state = claim.load(std::memory_order_acquire);
                int part;
                for (;;) {
                    if (uint32_t(state >> 32) != generation) {
                        return;
                    }
                    part = start + int(uint32_t(state)) * job.threads;
                    if (part >= job.end ||
                        claim.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel)) {
                        break;
                    }
                }
                if (part >= job.end) {
                    break;
                }
                job.task(job.data, part);
                finished_.fetch_add(1, std::memory_order_release);
            }
        }
    }

    void Work(int self) {
        uint32_t seen = published_.load(std::memory_order_acquire);
        for (;;) {
            const auto spinEnd = std::chrono::steady_clock::now() + kSpinTime;
            while (published_.load(std::memory_order_acquire) == seen &&
                   std::chrono::steady_clock::now() < spinEnd) {
                for (int i = 0; i < kPausesPerClockRead; ++i) {
                    SpinPause();
                }
            }
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ++sleepers_;
                wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
                --sleepers_;
                if (stopping_) {
                    return;
                }
                seen = generation_;
                job = job_;
            }
            RunClaimed(self, seen, job);
        }
    }

    std::mutex runningMutex_;
    std::condition_variable runningFree_;
    bool running_ = false;  // a job runs, or the threads are being changed
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::thread> workers_;
    bool started_ = false;
    int requested_ = DefaultThreadCount();
    bool stopping_ = false;
    int sleepers_ = 0;
    uint32_t generation_ = 0;
    uint32_t generation_job_ = 0;  // that of the job published last
    Job job_;
    std::atomic<uint32_t> published_{0};
    struct alignas(64) Queue {
        std::atomic<uint64_t> claim{0};
    };
    std::unique_ptr<Queue[]> queues_{new Queue[1]};
    alignas(64) std::atomic<int> finished_{0};
};

Workers::Workers() : pool_(new Pool) {}

Workers::~Workers() { delete pool_; }

void Workers::Resize(int count) { pool_->Resize(count <= 0 ? Pool::DefaultThreadCount() : count); }

int Workers::Threads() { return pool_->Threads(); }

void Workers::Run(int first, int end, Task task, void* data) {
    if (first >= end) {
        return;
    }
    pool_->EnsureStarted();
    pool_->Run(first, end, task, data);
}

void Workers::Begin(int first, int end, Task task, void* data) {
    pool_->EnsureStarted();
    pool_->Begin(first, end, task, data);
}

void Workers::Join() { pool_->Join(); }

Workers& DefaultWorkers() {
    static Workers workers;
    return workers;
}

void SetThreadCount(int count) { DefaultWorkers().Resize(count); }

void SetThreadShortfallHandler(ThreadShortfall handler) { s_shortfall.store(handler); }

int ThreadCount() { return DefaultWorkers().Threads(); }

}  // namespace raster
