#pragma once
// The process-wide pool of worker threads on which data-parallel loops run:
// `apply` spreads n jobs over the workers and the calling thread and returns
// when all of them have run.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

class Pool {
public:
    /// A pool of `threads` workers (at least one).
    explicit Pool(unsigned threads);
    /// Runs the work already handed in, then stops the workers.
    ~Pool();

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    /// The shared pool: one worker per hardware thread, started on first use
    /// and never destroyed.
    static Pool& shared();

    unsigned threadCount() const { return static_cast<unsigned>(workers_.size()); }

    /// Runs job(0) ... job(n - 1) and returns when all have finished. The
    /// calling thread takes jobs too, so a call always makes progress even when
    /// every worker is busy. A call made from inside a job of any pool runs all
    /// its jobs inline, in order, on the calling thread.
    void apply(size_t n, const std::function<void(size_t)>& job);

    /// Queues one task on the workers and returns at once.
    void async(std::function<void()> task);

    /// True while the calling thread runs a job or task of a pool.
    static bool insideJob();

private:
    struct Batch;

    void runWorker();
    static void runJobs(Batch& batch);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Batch>> batches_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace plat
