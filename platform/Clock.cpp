/*
 * Keeps pending wake-ups in a map sorted by deadline and then by id, and delivers them from the
 * front. The steady clock does so from a detached thread that sleeps until the first deadline; the
 * manual clock does so inside advanceTo. Both remove a wake-up under the mutex and call it after
 * releasing the mutex, so a callback may itself ask for or cancel wake-ups.
 */
#include "platform/Clock.h"

#include <condition_variable>
#include <thread>

namespace plat {
namespace {

// Removes the wake-up `id` from a map keyed by (deadline, id); false when it
// is not there.
template <class Wakes>
bool eraseWake(Wakes& wakes, Clock::WakeId id) {
    // The map is sorted by deadline, so finding an id takes a linear search.
    for (auto it = wakes.begin(); it != wakes.end(); ++it) {
        if (it->first.second == id) {
            wakes.erase(it);
            return true;
        }
    }
    return false;
}

// The steady clock delivers its wake-ups from one thread of its own, started
// when the first wake-up is asked for.
class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    WakeId wakeAt(TimePoint deadline, std::function<void()> due) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) {
            // The new thread blocks on mutex_ in run() until this call returns, so it finds the
            // first wake-up already in the map.
            std::thread(&SteadyClock::run, this).detach();
            started_ = true;
        }
        const WakeId id = nextId_++;
        // The thread needs waking only when its sleep would now end too late. An equal deadline
        // has a larger id and sorts behind the present first one.
        const bool earliest = wakes_.empty() || deadline < wakes_.begin()->first.first;
        wakes_.emplace(std::make_pair(deadline, id), std::move(due));
        if (earliest) changed_.notify_one();
        return id;
    }

    bool cancelWake(WakeId id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return eraseWake(wakes_, id);
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (wakes_.empty()) {
                changed_.wait(lock);
                continue;
            }
            auto first = wakes_.begin();
            const TimePoint deadline = first->first.first;
            if (std::chrono::steady_clock::now() < deadline) {
                // The wait releases the mutex, so the map may change meanwhile; the loop looks up
                // the first entry again, which also covers spurious wake-ups.
                changed_.wait_until(lock, deadline);
                continue;
            }
            // Erased before the call, so cancelWake answers false while the function runs.
            std::function<void()> due = std::move(first->second);
            wakes_.erase(first);
            lock.unlock();
            due();
            // Destroys the captured objects while the mutex is free, since their destructors may
            // call the clock.
            due = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    WakeId nextId_ = 1;
    std::map<std::pair<TimePoint, WakeId>, std::function<void()>> wakes_;
};

}  // namespace

Clock& Clock::steady() {
    static SteadyClock* clock = new SteadyClock();  // its thread runs to process exit
    return *clock;
}

ManualClock::ManualClock(TimePoint start) : now_(start) {}

ManualClock::~ManualClock() = default;

Clock::TimePoint ManualClock::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

Clock::WakeId ManualClock::wakeAt(TimePoint deadline, std::function<void()> due) {
    std::lock_guard<std::mutex> lock(mutex_);
    const WakeId id = nextId_++;
    wakes_.emplace(std::make_pair(deadline, id), std::move(due));
    return id;
}

bool ManualClock::cancelWake(WakeId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return eraseWake(wakes_, id);
}

void ManualClock::advance(Duration step) {
    if (step < Duration::zero()) return;
    // now() locks and releases the mutex before advanceTo locks it again; std::mutex is not
    // recursive.
    advanceTo(now() + step);
}

void ManualClock::advanceTo(TimePoint target) {
    for (;;) {
        std::function<void()> due;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto first = wakes_.begin();
            // With now at 10 and wake-ups at 12 and 15, advanceTo(14) runs the first with now() at
            // 12, then stops at 14 and leaves the second pending. The comparisons with now_ keep
            // an overdue deadline or an earlier target from turning the time back.
            if (first == wakes_.end() || first->first.first > target) {
                if (now_ < target) now_ = target;
                return;
            }
            if (now_ < first->first.first) now_ = first->first.first;
            due = std::move(first->second);
            wakes_.erase(first);
        }
        due();
    }
}

size_t ManualClock::pendingWakeCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return wakes_.size();
}

}  // namespace plat
