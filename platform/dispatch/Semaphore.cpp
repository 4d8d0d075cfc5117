#include "platform/dispatch/Semaphore.h"

namespace plat {

void Semaphore::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    available_.wait(lock, [&] { return value_ > 0; });
    --value_;
}

bool Semaphore::wait(Clock::Duration timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!available_.wait_for(lock, timeout, [&] { return value_ > 0; })) return false;
    --value_;
    return true;
}

void Semaphore::signal() {
    // Notified under the lock: a waiter that takes the unit may destroy the
    // semaphore as soon as it can lock the mutex, so the notify must be over
    // by then.
    std::lock_guard<std::mutex> lock(mutex_);
    ++value_;
    available_.notify_one();
}

}  // namespace plat
