/*
 * Checks that work sent to the main queue waits until the main thread pumps it, through drain or
 * runUntil. Tasks come from a worker queue, a plain thread and the main thread itself, where a
 * sync runs at once instead of waiting.
 */
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(MainQueueTest, TasksRunOnTheMainThreadWhenPumped) {
    plat::MainQueue& main = plat::MainQueue::shared();
    ASSERT_TRUE(plat::MainQueue::isMainThread());
    // Empties the shared queue first, so that the counts below cover this test's tasks alone.
    plat::MainQueue::drain();

    std::vector<std::string> trace;
    plat::SerialQueue worker("com.kelvatri.test.worker");
    bool workerOnMain = true;
    worker.async([&] {
        workerOnMain = plat::MainQueue::isMainThread();
        main.async([&] {
            trace.push_back(plat::Queue::currentLabel());
            main.async([&] { trace.push_back("queued by a main task"); });
        });
    });
    // The empty sync returns after the earlier worker task, so the main task is queued and
    // workerOnMain can be read.
    worker.sync([] {});
    EXPECT_FALSE(workerOnMain);
    EXPECT_TRUE(trace.empty());  // nothing runs until the main loop pumps

    EXPECT_EQ(plat::MainQueue::drain(), 2u);
    EXPECT_EQ(trace, (std::vector<std::string>{"main", "queued by a main task"}));
    EXPECT_EQ(plat::MainQueue::drain(), 0u);
}

TEST(MainQueueTest, SyncFromAnotherThreadWaitsForTheMainLoop) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::thread other([&] {
        plat::MainQueue::shared().sync([&] { ranOnMain = plat::MainQueue::isMainThread(); });
        returned = true;
    });
    // Pumping must come before join: the other thread is blocked in sync until the main thread
    // runs its task.
    EXPECT_TRUE(plat::MainQueue::runUntil([&] { return returned.load(); }, 30s));
    other.join();
    EXPECT_TRUE(ranOnMain);

    // On the main thread itself the sync runs inline.
    bool inlineRan = false;
    plat::MainQueue::shared().sync([&] { inlineRan = true; });
    EXPECT_TRUE(inlineRan);
}

TEST(MainQueueTest, RunUntilGivesUpAfterTheTimeout) {
    EXPECT_FALSE(plat::MainQueue::runUntil([] { return false; }, 5ms));
}

}  // namespace
