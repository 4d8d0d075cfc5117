#pragma once
// What every dispatch queue offers: asynchronous and synchronous submission,
// delayed submission on a clock, and the label of the queue that the current
// thread is working for.

#include "platform/Clock.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace plat {

class OneShotTimer;

class Queue {
public:
    virtual ~Queue();

    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    const std::string& label() const { return label_; }

    /// Queues `task` and returns at once. Tasks of one queue run one at a time
    /// in the order they were queued.
    virtual void async(std::function<void()> task) = 0;

    /// Runs `task` on this queue after every task queued before it, and
    /// returns when it has run. When the calling thread is already working for
    /// this queue (inside one of its tasks, or inside a sync onto it further up
    /// the call chain) the task runs inline instead of waiting for itself.
    virtual void sync(const std::function<void()>& task) = 0;

    /// Queues `task` once `delay` has passed on `clock`. The clock must outlive
    /// the queue; a queue that is destroyed first drops its pending delayed
    /// tasks.
    void after(Clock::Duration delay, std::function<void()> task, Clock& clock = Clock::steady());

    /// True when the calling thread is working for this queue.
    bool isCurrent() const;

    /// The queue the calling thread is working for: the innermost task or sync
    /// it runs; on the main thread outside any task, the main queue; else null.
    static const Queue* current();
    /// Label of `current()`, or "" when there is none.
    static std::string currentLabel();

protected:
    explicit Queue(std::string label);

    /// Marks the calling thread as working for `queue` while it lives.
    class ScopedCurrent {
    public:
        explicit ScopedCurrent(const Queue* queue);
        ~ScopedCurrent();
        ScopedCurrent(const ScopedCurrent&) = delete;
        ScopedCurrent& operator=(const ScopedCurrent&) = delete;
    };

    /// Cancels the delayed tasks not yet run. A derived queue calls it first
    /// in its destructor, while it can still take tasks.
    void cancelDelayedTasks();

private:
    std::string label_;
    std::mutex delayedMutex_;
    uint64_t nextDelayed_ = 0;
    std::map<uint64_t, std::unique_ptr<OneShotTimer>> delayed_;
};

}  // namespace plat
