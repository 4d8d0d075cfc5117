#include "core/runtime/ParallelLoop.h"

#include "core/runtime/Log.h"
#include "platform/dispatch/Pool.h"

#include <cblas.h>
#include <cpuinfo.h>
#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace qzx {
namespace {

std::atomic<unsigned> gWorkerCount{0};

// Runs n jobs of a block split over `workers`; job(i) for each i, on the pool
// when there is more than one job, else on the calling thread.
template <class Job>
void runBlocks(size_t n, unsigned workers, const Job& job) {
    if (n == 0) return;
    const size_t jobs = workers == 0 ? 1 : (n < workers ? n : workers);
    if (jobs == 1) {
        job(0u);
        return;
    }
    plat::Pool::shared().apply(jobs, [&](size_t i) { job(static_cast<unsigned>(i)); });
}

// The matrix library hands us its stripes [0, tasks) and a callback that maps
// a stripe range onto the loop's range and runs the loop body; we split the
// stripes over the workers like any other loop.
class PoolParallelBackend final : public cv::parallel::ParallelForAPI {
public:
    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
        if (tasks <= 0) return;
        const unsigned workers = parallelWorkerCount();
        const size_t n = static_cast<size_t>(tasks);
        runBlocks(n, workers, [&](unsigned job) {
            const BlockRange stripes = blockSplit(n, workers, job);
            body(static_cast<int>(stripes.begin), static_cast<int>(stripes.end), data);
        });
    }
    // Per-thread indices are not offered: the matrix library's loops that we
    // use keep their per-thread data in storage of their own.
    int getThreadNum() const override { return 0; }
    int getNumThreads() const override {
        const unsigned workers = parallelWorkerCount();
        return workers == 0 ? 1 : static_cast<int>(workers);
    }
    // The worker count belongs to the core; the matrix library does not change it.
    int setNumThreads(int) override { return getNumThreads(); }
    const char* getName() const override { return "pool"; }
};

void applyStartUpSettings() {
    gWorkerCount.store(std::thread::hardware_concurrency());

    if (!cpuinfo_initialize()) {
        log(kLogError, "initializeRuntime", "line", __LINE__, "cpuinfo initialization failed");
        terminateAfterFatal();
    }

    openblas_set_num_threads(1);

    cv::parallel::setParallelForBackend(std::make_shared<PoolParallelBackend>(), false);
}

// Applied before main() in every program that links this loop, while no other
// thread of ours exists yet.
const bool gStartUpApplied = (initializeRuntime(), true);

}  // namespace

void initializeRuntime() {
    static std::once_flag once;
    std::call_once(once, applyStartUpSettings);
}

BlockRange blockSplit(size_t n, unsigned workers, unsigned job) {
    if (workers == 0) return job == 0 ? BlockRange{0, n} : BlockRange{n, n};
    const size_t q = n / workers;
    const size_t r = n - q * workers;
    const size_t i = job;
    const size_t m = i < r ? i : r;
    const size_t begin = (q + 1) * m + (i - m) * q;
    if (begin >= n) return {n, n};
    return {begin, begin + q + (i < r ? 1 : 0)};
}

unsigned parallelWorkerCount() {
    initializeRuntime();
    return gWorkerCount.load(std::memory_order_relaxed);
}

void setParallelWorkerCount(unsigned workers) {
    initializeRuntime();
    gWorkerCount.store(workers);
}

unsigned parallelJobCount(size_t n) {
    const unsigned w = parallelWorkerCount();
    if (n == 0) return 0;
    if (w == 0) return 1;
    return n < w ? static_cast<unsigned>(n) : w;
}

void parallelForBlocks(size_t n, const std::function<void(unsigned, size_t, size_t)>& body) {
    const unsigned workers = parallelWorkerCount();
    runBlocks(n, workers, [&](unsigned job) {
        const BlockRange block = blockSplit(n, workers, job);
        body(job, block.begin, block.end);
    });
}

}  // namespace qzx
