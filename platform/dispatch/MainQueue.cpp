#include "platform/dispatch/MainQueue.h"

#include <algorithm>

#include <sys/types.h>
#include <unistd.h>

namespace plat {

MainQueue::MainQueue() : Queue("main") {}

MainQueue& MainQueue::shared() {
    static MainQueue* queue = new MainQueue();  // lives to process exit
    return *queue;
}

bool MainQueue::isMainThread() { return gettid() == getpid(); }

void MainQueue::async(std::function<void()> task) {
    // Notified under the lock, like every dispatch primitive: a waiter that
    // sees the change may go on to destroy what it waited on.
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    arrived_.notify_all();
}

void MainQueue::sync(const std::function<void()>& task) {
    if (isMainThread() || isCurrent()) {
        ScopedCurrent current(this);
        task();
        return;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
    };
    auto done = std::make_shared<Done>();
    async([&task, done] {
        task();
        std::lock_guard<std::mutex> lock(done->mutex);
        done->finished = true;
        done->changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(done->mutex);
    done->changed.wait(lock, [&] { return done->finished; });
}

bool MainQueue::runOne() {
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty()) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    ScopedCurrent current(this);
    if (task) task();
    return true;
}

size_t MainQueue::drain() {
    MainQueue& queue = shared();
    size_t count = 0;
    while (queue.runOne()) ++count;
    return count;
}

bool MainQueue::runUntil(const std::function<bool()>& done, Clock::Duration timeout) {
    // `done` may depend on work of other threads that never touches the main
    // queue, so an idle loop looks again every couple of milliseconds.
    constexpr auto kIdleSlice = std::chrono::milliseconds(2);
    MainQueue& queue = shared();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (queue.runOne()) continue;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return done();
        std::unique_lock<std::mutex> lock(queue.mutex_);
        queue.arrived_.wait_until(lock, std::min<std::chrono::steady_clock::time_point>(deadline, now + kIdleSlice),
                                  [&] { return !queue.tasks_.empty(); });
    }
}

}  // namespace plat
