#pragma once
// A cancellable one-shot timer: after a delay on a clock, its handler runs as a
// task of a queue, unless the timer was cancelled before the task started.

#include "platform/Clock.h"

#include <functional>
#include <memory>

namespace plat {

class Queue;

class OneShotTimer {
public:
    /// A timer that was never started: not pending, not fired.
    OneShotTimer() = default;
    /// Starts the timer. `queue` and `clock` must outlive it.
    OneShotTimer(Queue& queue, Clock::Duration delay, std::function<void()> handler,
                 Clock& clock = Clock::steady());
    /// Cancels the timer.
    ~OneShotTimer();

    OneShotTimer(OneShotTimer&& other) noexcept;
    /// Cancels this timer, then takes over `other`.
    OneShotTimer& operator=(OneShotTimer&& other) noexcept;
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    /// Stops the timer. True when the handler is now sure never to run; false
    /// when it has already started or finished (or the timer was never
    /// started or was cancelled before). Cancelling from inside the queue is
    /// race-free; from another thread, a handler that has started runs to its
    /// end.
    bool cancel();

    /// Started, neither fired nor cancelled.
    bool isPending() const;
    /// The handler has started (it may still be running).
    bool hasFired() const;
    bool isCancelled() const;
    /// Time on the timer's clock at which it fires (the epoch when not started).
    Clock::TimePoint deadline() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace plat
