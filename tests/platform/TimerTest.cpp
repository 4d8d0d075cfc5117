/*
 * Checks callbacks driven by time: wake-ups of a hand-moved clock, one-shot timers and delayed
 * queue tasks on top of it, and one timer on the steady clock. Moving the manual clock past a
 * deadline only puts a handler on its queue, where it runs separately. The tests therefore advance
 * the clock, flush the queue and then read what the handlers wrote.
 */
#include "platform/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/OneShotTimer.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using plat::Clock;

TEST(ManualClockTest, DeliversWakeUpsInDeadlineOrderAtTheirTime) {
    plat::ManualClock clock;
    const Clock::TimePoint t0 = clock.now();
    std::vector<std::pair<int, Clock::Duration>> seen;
    // The tag is copied because the parameter is gone when the wake-up comes; the other captures
    // refer to locals of the test, which outlive the calls.
    auto record = [&](int tag) { return [&, tag] { seen.emplace_back(tag, clock.now() - t0); }; };

    clock.wakeAt(t0 + 30ms, record(30));
    clock.wakeAt(t0 + 10ms, [&] {
        seen.emplace_back(10, clock.now() - t0);
        clock.wakeAt(t0 + 15ms, record(15));  // asked for during delivery, still inside the step
    });
    const Clock::WakeId cancelled = clock.wakeAt(t0 + 20ms, record(20));
    clock.wakeAt(t0 + 10ms, record(11));  // same deadline: after the earlier request

    // The first call withdraws the request and the second finds nothing to withdraw, so 20 is
    // absent from the expected list.
    EXPECT_TRUE(clock.cancelWake(cancelled));
    EXPECT_FALSE(clock.cancelWake(cancelled));
    clock.advance(9ms);
    EXPECT_TRUE(seen.empty());
    // One step from 9 to 25 ms crosses the deadlines at 10 and 15 ms. During each delivery now()
    // reads that deadline, not the 25 ms the step ends at.
    clock.advance(16ms);  // to 25 ms
    EXPECT_EQ(clock.now() - t0, 25ms);
    clock.advance(-5ms);  // time never runs backwards
    EXPECT_EQ(clock.now() - t0, 25ms);
    clock.advanceTo(t0 + 30ms);

    const std::vector<std::pair<int, Clock::Duration>> expected = {{10, 10ms}, {11, 10ms}, {15, 15ms}, {30, 30ms}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(clock.pendingWakeCount(), 0u);
}

// Timers are locals of the test bodies, so they go before these members. Members are destroyed in
// reverse order, the queue before the clock.
class OneShotTimerTest : public ::testing::Test {
protected:
    plat::ManualClock clock_;  // outlives the queue and the timers
    plat::SerialQueue queue_{"com.kelvatri.test.timers"};

    // The queue is serial, so this empty task returns only after the tasks queued earlier have
    // run. That also makes their plain writes readable from the test's thread.
    void flush() { queue_.sync([] {}); }
};

TEST_F(OneShotTimerTest, FiresOnItsQueueAtTheDeadline) {
    const Clock::TimePoint start = clock_.now();
    Clock::Duration firedAt{};
    std::string label;
    plat::OneShotTimer timer(queue_, 100ms, [&] {
        firedAt = clock_.now() - start;
        label = plat::Queue::currentLabel();
    }, clock_);
    EXPECT_EQ(timer.deadline(), start + 100ms);

    clock_.advance(99ms);
    flush();
    EXPECT_TRUE(timer.isPending());
    EXPECT_FALSE(timer.hasFired());

    clock_.advance(1ms);
    flush();
    EXPECT_TRUE(timer.hasFired());
    EXPECT_FALSE(timer.isPending());
    EXPECT_EQ(firedAt, 100ms);
    EXPECT_EQ(label, "com.kelvatri.test.timers");
    EXPECT_FALSE(timer.cancel());  // too late: it has fired
}

TEST_F(OneShotTimerTest, NeverFiresAfterCancellation) {
    // The amounts tell the handlers apart in the sum: 1 for a cancelled or dropped timer, 100 for
    // the replaced one, 1000 for its replacement.
    std::atomic<int> fired{0};

    // Cancelled while waiting for its deadline.
    plat::OneShotTimer early(queue_, 10ms, [&] { fired.fetch_add(1); }, clock_);
    EXPECT_TRUE(early.cancel());
    EXPECT_TRUE(early.isCancelled());
    EXPECT_FALSE(early.cancel());

    // Cancelled after its deadline passed, while its task waits in the queue.
    plat::Semaphore release;
    // Holds the serial queue so that the late handler cannot start before cancel is called. The
    // signal has to come before flush, which would otherwise wait forever.
    queue_.async([&] { release.wait(); });
    plat::OneShotTimer late(queue_, 10ms, [&] { fired.fetch_add(1); }, clock_);
    clock_.advance(10ms);  // the handler is now queued behind the blocked task
    EXPECT_TRUE(late.cancel());
    release.signal();

    // Dropped by its owner before the deadline.
    {
        plat::OneShotTimer dropped(queue_, 20ms, [&] { fired.fetch_add(1); }, clock_);
    }
    // Replaced by move assignment: the old timer is cancelled, the new one runs.
    plat::OneShotTimer replaced(queue_, 20ms, [&] { fired.fetch_add(100); }, clock_);
    replaced = plat::OneShotTimer(queue_, 20ms, [&] { fired.fetch_add(1000); }, clock_);

    // The remaining deadline is 30 ms after the start (10 ms already passed plus 20), well within
    // this step.
    clock_.advance(1s);
    flush();
    EXPECT_EQ(fired.load(), 1000);
    EXPECT_EQ(clock_.pendingWakeCount(), 0u);
}

TEST_F(OneShotTimerTest, DelayedTasksOfAQueueRunInDeadlineOrder) {
    std::vector<int> order;
    queue_.after(30ms, [&] { order.push_back(30); }, clock_);
    queue_.after(10ms, [&] { order.push_back(10); }, clock_);
    queue_.after(20ms, [&] { order.push_back(20); }, clock_);
    // A deadline equal to the new time counts as reached, so the 20 ms task runs now and the 30 ms
    // one waits.
    clock_.advance(20ms);
    flush();
    EXPECT_EQ(order, (std::vector<int>{10, 20}));
    clock_.advance(10ms);
    flush();
    EXPECT_EQ(order, (std::vector<int>{10, 20, 30}));
}

TEST(SteadyClockTimerTest, FiresOnTheMainQueueWhenPumped) {
    std::atomic<bool> fired{false};
    bool onMain = false;
    // No clock is passed here, so real time has to go by. The plain onMain is written before the
    // atomic fired, so whoever sees fired set also sees onMain.
    plat::OneShotTimer timer(plat::MainQueue::shared(), 1ms, [&] {
        onMain = plat::MainQueue::isMainThread();
        fired = true;
    });
    // The 30 s are an upper limit for a slow machine; the call returns true once the condition
    // holds.
    EXPECT_TRUE(plat::MainQueue::runUntil([&] { return fired.load(); }, 30s));
    EXPECT_TRUE(onMain);
    EXPECT_GE(Clock::steady().now(), timer.deadline());
}

}  // namespace
