#pragma once
// A counting semaphore: `wait` takes one unit, blocking while there is none;
// `signal` gives one back and wakes one waiter.

#include "platform/Clock.h"

#include <condition_variable>
#include <mutex>

namespace plat {

class Semaphore {
public:
    explicit Semaphore(long value = 0) : value_(value) {}

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    /// Waits without a time-out.
    void wait();
    /// Waits at most `timeout` of steady time; false when it ran out without
    /// taking a unit.
    bool wait(Clock::Duration timeout);
    void signal();

private:
    std::mutex mutex_;
    std::condition_variable available_;
    long value_;
};

}  // namespace plat
