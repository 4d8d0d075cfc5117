#pragma once
// The main queue: its tasks run on the main thread, when the main loop pumps
// them (`drain` or `runUntil`). Tests pump it themselves.

#include "platform/dispatch/Queue.h"

#include <condition_variable>
#include <deque>

namespace plat {

class MainQueue final : public Queue {
public:
    /// The process-wide main queue, labelled "main"; never destroyed.
    static MainQueue& shared();

    /// True on the process's initial thread.
    static bool isMainThread();

    void async(std::function<void()> task) override;
    /// On the main thread the task runs inline; elsewhere it is queued and the
    /// call waits until the main loop has run it.
    void sync(const std::function<void()>& task) override;

    /// Runs queued tasks on the calling thread (the main thread) until none is
    /// left, including tasks queued meanwhile. Returns how many ran.
    static size_t drain();

    /// Runs tasks as they arrive until `done()` holds or `timeout` has passed
    /// on the steady clock. Returns `done()`.
    static bool runUntil(const std::function<bool()>& done, Clock::Duration timeout);

private:
    MainQueue();
    bool runOne();

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace plat
