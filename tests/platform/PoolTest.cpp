#include "platform/dispatch/Pool.h"
#include "platform/dispatch/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The owner of a pool destroys it once a task queued from another thread has
// run, while `async` may still be returning there. Under ThreadSanitizer a
// wake-up sent after the unlock races with the pool's destruction.
TEST(PoolTest, OwnerMayDestroyThePoolOnceAnAsyncTaskHasRun) {
    for (int round = 0; round < 50; ++round) {
        auto pool = std::make_unique<plat::Pool>(1);
        plat::Pool* raw = pool.get();
        std::atomic<bool> ran{false};
        std::thread producer([raw, &ran] { raw->async([&ran] { ran.store(true); }); });
        while (!ran.load()) std::this_thread::yield();
        pool.reset();
        producer.join();
    }
}

TEST(PoolTest, ApplyRunsEveryJobOnceAndWaitsForAll) {
    for (size_t n : {0u, 1u, 2u, 7u, 1000u}) {
        std::vector<std::atomic<int>> runs(n);
        plat::Pool::shared().apply(n, [&](size_t i) {
            EXPECT_TRUE(plat::Pool::insideJob());
            runs[i].fetch_add(1);
        });
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << "n=" << n << " i=" << i;
    }
    EXPECT_FALSE(plat::Pool::insideJob());
}

TEST(PoolTest, NestedApplyRunsInlineWithoutDeadlock) {
    plat::Pool pool(2);
    std::atomic<int> inner{0};
    std::atomic<int> foreignThreads{0};
    pool.apply(8, [&](size_t) {
        const std::thread::id outer = std::this_thread::get_id();
        pool.apply(8, [&](size_t) {
            inner.fetch_add(1);
            if (std::this_thread::get_id() != outer) foreignThreads.fetch_add(1);
        });
        // Another pool's apply from inside a job is nested too.
        plat::Pool::shared().apply(3, [&](size_t) { inner.fetch_add(1); });
    });
    EXPECT_EQ(inner.load(), 8 * 8 + 8 * 3);
    EXPECT_EQ(foreignThreads.load(), 0);
}

TEST(PoolTest, CallerFinishesTheJobsWhenEveryWorkerIsBusy) {
    plat::Semaphore release;
    plat::Semaphore started;
    plat::Pool pool(1);  // destroyed first: its worker is past release.wait() before the semaphores go
    pool.async([&] {
        started.signal();
        release.wait();
    });
    ASSERT_TRUE(started.wait(30s));  // the only worker is now blocked

    std::set<std::thread::id> threads;
    std::mutex mutex;
    pool.apply(4, [&](size_t) {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    release.signal();
}

}  // namespace
