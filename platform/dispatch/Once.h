#pragma once
// A once-guard: the first call runs its function; every other call, from any
// thread, waits until that run has finished and then does nothing.

#include <atomic>
#include <mutex>
#include <utility>

namespace plat {

class Once {
public:
    Once() = default;
    Once(const Once&) = delete;
    Once& operator=(const Once&) = delete;

    template <class F>
    void operator()(F&& f) {
        std::call_once(flag_, [&] {
            std::forward<F>(f)();
            done_.store(true, std::memory_order_release);
        });
    }

    /// The guarded function has run to its end.
    bool done() const { return done_.load(std::memory_order_acquire); }

private:
    std::once_flag flag_;
    std::atomic<bool> done_{false};
};

}  // namespace plat
