#include "platform/dispatch/Pool.h"

#include <algorithm>
#include <atomic>

namespace plat {
namespace {

thread_local int tJobDepth = 0;

struct JobScope {
    JobScope() { ++tJobDepth; }
    ~JobScope() { --tJobDepth; }
};

}  // namespace

// One apply call or one async task: its jobs are claimed by index until none
// is left; the last one to finish wakes the caller.
struct Pool::Batch {
    std::function<void(size_t)> job;  // for async tasks
    const std::function<void(size_t)>* jobRef = nullptr;  // for apply: lives on the caller's stack
    size_t count = 0;
    std::atomic<size_t> next{0};
    std::atomic<size_t> finished{0};
    std::mutex mutex;
    std::condition_variable allDone;

    bool exhausted() const { return next.load(std::memory_order_relaxed) >= count; }
};

Pool::Pool(unsigned threads) {
    const unsigned n = std::max(1u, threads);
    workers_.reserve(n);
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back(&Pool::runWorker, this);
}

Pool::~Pool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    for (std::thread& worker : workers_) worker.join();
}

Pool& Pool::shared() {
    static Pool* pool = new Pool(std::max(1u, std::thread::hardware_concurrency()));  // lives to process exit
    return *pool;
}

bool Pool::insideJob() { return tJobDepth > 0; }

void Pool::runJobs(Batch& batch) {
    JobScope scope;
    for (;;) {
        const size_t i = batch.next.fetch_add(1);
        if (i >= batch.count) return;
        // Only a claimed job may touch the caller's function: once all jobs
        // are claimed the caller can return at any time.
        if (batch.jobRef) {
            (*batch.jobRef)(i);
        } else {
            batch.job(i);
        }
        if (batch.finished.fetch_add(1) + 1 == batch.count) {
            std::lock_guard<std::mutex> lock(batch.mutex);
            batch.allDone.notify_all();
        }
    }
}

void Pool::apply(size_t n, const std::function<void(size_t)>& job) {
    if (n == 0) return;
    if (n == 1 || insideJob()) {
        JobScope scope;
        for (size_t i = 0; i < n; ++i) job(i);
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->jobRef = &job;
    batch->count = n;
    {
        // The caller takes one job itself; the workers are asked for the rest.
        std::lock_guard<std::mutex> lock(mutex_);
        batches_.push_back(batch);
        for (size_t i = 1; i < std::min<size_t>(n, workers_.size() + 1); ++i) wake_.notify_one();
    }
    runJobs(*batch);
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->allDone.wait(lock, [&] { return batch->finished.load() == batch->count; });
}

void Pool::async(std::function<void()> task) {
    auto batch = std::make_shared<Batch>();
    batch->job = [task = std::move(task)](size_t) { task(); };
    batch->count = 1;
    // Notified under the lock: the task may run, and its owner destroy the
    // pool, as soon as a worker can take the mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    batches_.push_back(std::move(batch));
    wake_.notify_one();
}

void Pool::runWorker() {
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                // Batches whose jobs are all claimed leave the list.
                while (!batches_.empty() && batches_.front()->exhausted()) batches_.pop_front();
                if (!batches_.empty()) break;
                if (stopping_) return;
                wake_.wait(lock);
            }
            batch = batches_.front();
        }
        runJobs(*batch);
    }
}

}  // namespace plat
