#pragma once
// Stage timing: a process-wide stack of start points and a one-point timer.

#include <chrono>
#include <cstdint>

namespace qzx {

using SteadyTimePoint = std::chrono::steady_clock::time_point;

/// Milliseconds between two steady-clock readings, as the stages report them.
float elapsedMilliseconds(SteadyTimePoint from, SteadyTimePoint to);

class TimerStack {
public:
    static constexpr int kCapacity = 64;

    /// Records the current time in the next slot and returns it. A push onto a
    /// full stack is refused and logged; the time is still returned.
    static SteadyTimePoint push();
    /// Milliseconds since the top slot's time, then drops it; 0 (logged) on an
    /// empty stack.
    static float pop();
    /// Start time `depth` slots below the top (0 = top), for nested readings.
    static SteadyTimePoint peek(int depth = 0);
    static int size();
};

/// A measurement on the timer stack bound to a scope: pushed when made (only
/// when `enabled`), popped by stop() or, at the latest, when the scope ends,
/// so that a path that returns early never leaves its slot behind.
class ScopedTimer {
public:
    explicit ScopedTimer(bool enabled = true) : running_(enabled) {
        if (running_) TimerStack::push();
    }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;
    ~ScopedTimer() { stop(); }

    /// Milliseconds since the push, popping it; 0 once stopped or when off.
    float stop() {
        if (!running_) return 0.0f;
        running_ = false;
        return TimerStack::pop();
    }

private:
    bool running_;
};

class ElapsedTimer {
public:
    ElapsedTimer() : ref_time_(std::chrono::steady_clock::now()) {}
    void start() { ref_time_ = std::chrono::steady_clock::now(); }
    float elapsedMs() const;

    SteadyTimePoint ref_time_;
};

}  // namespace qzx
