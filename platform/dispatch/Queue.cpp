/*
 * Tracks which queues each thread is working for and keeps the delayed tasks of a queue.
 * ScopedCurrent pushes a queue on a per-thread stack and pops it again, so scopes must end in
 * reverse order. Each delayed task is a timer owned by the queue.
 */
#include "platform/dispatch/Queue.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/OneShotTimer.h"

#include <algorithm>
#include <vector>

namespace plat {
namespace {

// The queues the calling thread works for, innermost last.
thread_local std::vector<const Queue*> tCurrentQueues;

}  // namespace

Queue::Queue(std::string label) : label_(std::move(label)) {}

Queue::~Queue() { cancelDelayedTasks(); }

Queue::ScopedCurrent::ScopedCurrent(const Queue* queue) { tCurrentQueues.push_back(queue); }

Queue::ScopedCurrent::~ScopedCurrent() { tCurrentQueues.pop_back(); }

bool Queue::isCurrent() const {
    // Outer queues count as well, so a task nested inside another queue's task still finds both
    // current.
    if (std::find(tCurrentQueues.begin(), tCurrentQueues.end(), this) != tCurrentQueues.end()) return true;
    return tCurrentQueues.empty() && this == &MainQueue::shared() && MainQueue::isMainThread();
}

const Queue* Queue::current() {
    if (!tCurrentQueues.empty()) return tCurrentQueues.back();
    return MainQueue::isMainThread() ? &MainQueue::shared() : nullptr;
}

std::string Queue::currentLabel() {
    const Queue* queue = current();
    return queue ? queue->label() : std::string();
}

void Queue::after(Clock::Duration delay, std::function<void()> task, Clock& clock) {
    std::lock_guard<std::mutex> lock(delayedMutex_);
    // Timers that have ended are removed only here, on the next call.
    for (auto it = delayed_.begin(); it != delayed_.end();) {
        it = it->second->isPending() ? std::next(it) : delayed_.erase(it);
    }
    delayed_.emplace(nextDelayed_++, std::make_unique<OneShotTimer>(*this, delay, std::move(task), clock));
}

void Queue::cancelDelayedTasks() {
    std::map<uint64_t, std::unique_ptr<OneShotTimer>> delayed;
    {
        std::lock_guard<std::mutex> lock(delayedMutex_);
        delayed.swap(delayed_);
    }
    // Destroyed after the lock is released, because freeing a task's captures may call back into
    // this queue.
    delayed.clear();  // each timer cancels itself
}

}  // namespace plat
