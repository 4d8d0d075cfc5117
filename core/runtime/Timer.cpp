/*
 * Measures time on the steady clock, which never runs backwards. Nested measurements share one
 * fixed array of start times, where each pop matches the latest push still open; ElapsedTimer
 * keeps its own start and leaves the stack alone.
 */
#include "core/runtime/Timer.h"

#include "core/runtime/Log.h"

namespace qzx {
namespace {

struct Stack {
    SteadyTimePoint slots[TimerStack::kCapacity];
    int used = 0;
};

// Used only from the recognition thread; see the header.
Stack& stack() {
    static Stack s;
    return s;
}

}  // namespace

// 1,500,000 ns becomes 1.5 ms.
float elapsedMilliseconds(SteadyTimePoint from, SteadyTimePoint to) {
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    return static_cast<float>(ns) * 1e-6f;
}

SteadyTimePoint TimerStack::push() {
    const SteadyTimePoint now = std::chrono::steady_clock::now();
    Stack& s = stack();
    if (s.used >= kCapacity) {
        log(kLogError, "TimerStack::push", "line", __LINE__, "timer stack is full (%d entries); push refused",
            kCapacity);
        return now;
    }
    s.slots[s.used++] = now;
    return now;
}

float TimerStack::pop() {
    // The clock is read first, so the stack access is not part of the measurement.
    const SteadyTimePoint now = std::chrono::steady_clock::now();
    Stack& s = stack();
    if (s.used == 0) {
        log(kLogError, "TimerStack::pop", "line", __LINE__, "pop of an empty timer stack");
        return 0.0f;
    }
    return elapsedMilliseconds(s.slots[--s.used], now);
}

// With three slots in use, depth 0 reads slot 2 and depth 2 reads slot 0; a depth out of range
// gives a default time point, the clock's epoch.
SteadyTimePoint TimerStack::peek(int depth) {
    Stack& s = stack();
    if (depth < 0 || depth >= s.used) return SteadyTimePoint{};
    return s.slots[s.used - 1 - depth];
}

int TimerStack::size() { return stack().used; }

float ElapsedTimer::elapsedMs() const { return elapsedMilliseconds(ref_time_, std::chrono::steady_clock::now()); }

}  // namespace qzx
