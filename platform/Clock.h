#pragma once
// The one time source of the library: a steady clock for timers, animations
// and stage timing, and a manual clock that tests move forward by hand.
//
// Besides telling the time, a clock delivers wake-ups: `wakeAt` calls a
// function once the clock has reached a deadline. Timers are built on it, so a
// timer on a manual clock fires exactly when a test advances past its deadline.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace plat {

class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    using WakeId = uint64_t;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;

    /// Calls `due` once the clock has reached `deadline`: the steady clock from
    /// its own thread, the manual clock from inside the next advance that
    /// reaches it (advance(0) delivers those already due). Wake-ups run in
    /// deadline order, equal deadlines in the order they were asked for. `due`
    /// is never called from inside wakeAt itself. The returned id is never 0.
    virtual WakeId wakeAt(TimePoint deadline, std::function<void()> due) = 0;

    /// Forgets a wake-up that has not been delivered yet. False when it was
    /// already delivered (or is being delivered) or the id is unknown.
    virtual bool cancelWake(WakeId id) = 0;

    /// The process-wide steady clock. It runs one thread, started on the first
    /// wake-up, that delivers its wake-ups; it is never destroyed.
    static Clock& steady();
};

/// A clock whose time moves only when `advance` or `advanceTo` is called.
/// Wake-ups are delivered on the advancing thread, in deadline order, with
/// now() equal to each one's deadline while it runs. It must outlive the
/// timers and queues that use it.
class ManualClock final : public Clock {
public:
    /// Starts at `start`; the default is one hour past the steady clock's epoch
    /// so that small negative offsets stay meaningful.
    explicit ManualClock(TimePoint start = TimePoint(std::chrono::hours(1)));
    ~ManualClock() override;

    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    TimePoint now() const override;
    WakeId wakeAt(TimePoint deadline, std::function<void()> due) override;
    bool cancelWake(WakeId id) override;

    /// Moves the time forward by `step` (negative steps are ignored),
    /// delivering every wake-up whose deadline is reached on the way,
    /// including those asked for by wake-ups delivered during the call.
    void advance(Duration step);
    void advanceTo(TimePoint target);

    /// Number of wake-ups not yet delivered.
    size_t pendingWakeCount() const;

private:
    mutable std::mutex mutex_;
    TimePoint now_;
    WakeId nextId_ = 1;
    std::map<std::pair<TimePoint, WakeId>, std::function<void()>> wakes_;
};

}  // namespace plat
