/*
 * Runs a handler once on a queue after a delay, in two hops: the clock's wake calls onDue, which
 * posts a task to the queue, and that task calls onQueued, which runs the handler. The timer, the
 * wake and the queued task share one State, so a late wake or task still finds valid memory after
 * the timer is gone. Its phase, changed only under the mutex, decides whether firing or cancelling
 * wins.
 */
#include "platform/dispatch/OneShotTimer.h"

#include "platform/dispatch/Queue.h"

#include <mutex>

namespace plat {

struct OneShotTimer::State {
    enum class Phase { kScheduled, kQueued, kFired, kCancelled };

    std::mutex mutex;
    Phase phase = Phase::kScheduled;
    Queue* queue = nullptr;
    Clock* clock = nullptr;
    Clock::WakeId wake = 0;
    Clock::TimePoint deadline{};
    std::function<void()> handler;

    // On the clock's delivering thread: hand the handler to the queue. Done
    // under the mutex so that a cancel that returns has also stopped this.
    static void onDue(const std::shared_ptr<State>& self) {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->phase != Phase::kScheduled) return;
        self->phase = Phase::kQueued;
        // The queue must not run this task inline: onQueued locks the mutex that is held here.
        self->queue->async([self] { onQueued(self); });
    }

    // On the queue: run the handler unless the timer was cancelled meanwhile.
    static void onQueued(const std::shared_ptr<State>& self) {
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->phase != Phase::kQueued) return;
            self->phase = Phase::kFired;
            // Taken out so that it runs unlocked and may itself query or cancel the timer.
            handler.swap(self->handler);
        }
        if (handler) handler();
    }
};

OneShotTimer::OneShotTimer(Queue& queue, Clock::Duration delay, std::function<void()> handler, Clock& clock)
    : state_(std::make_shared<State>()) {
    State& s = *state_;
    // Held across wakeAt, so a wake arriving at once on another thread waits until the wake id is
    // stored.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.queue = &queue;
    s.clock = &clock;
    s.handler = std::move(handler);
    s.deadline = clock.now() + delay;
    s.wake = clock.wakeAt(s.deadline, [self = state_] { State::onDue(self); });
}

OneShotTimer::~OneShotTimer() { cancel(); }

OneShotTimer::OneShotTimer(OneShotTimer&& other) noexcept : state_(std::move(other.state_)) {}

OneShotTimer& OneShotTimer::operator=(OneShotTimer&& other) noexcept {
    if (this != &other) {
        // Without this the old State, kept alive by its wake, would still fire with no timer left
        // to cancel it.
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

bool OneShotTimer::cancel() {
    if (!state_) return false;
    std::function<void()> dropped;  // released outside the lock
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const State::Phase phase = state_->phase;
        if (phase != State::Phase::kScheduled && phase != State::Phase::kQueued) return false;
        state_->phase = State::Phase::kCancelled;
        dropped.swap(state_->handler);
        // In the queued phase the wake has already been delivered; the task stays in the queue,
        // finds the phase changed and returns.
        if (phase == State::Phase::kScheduled) state_->clock->cancelWake(state_->wake);
    }
    return true;
}

bool OneShotTimer::isPending() const {
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->phase == State::Phase::kScheduled || state_->phase == State::Phase::kQueued;
}

bool OneShotTimer::hasFired() const {
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->phase == State::Phase::kFired;
}

bool OneShotTimer::isCancelled() const {
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->phase == State::Phase::kCancelled;
}

Clock::TimePoint OneShotTimer::deadline() const {
    if (!state_) return Clock::TimePoint{};
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->deadline;
}

}  // namespace plat
