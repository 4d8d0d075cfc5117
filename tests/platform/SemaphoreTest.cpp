#include "platform/dispatch/Once.h"
#include "platform/dispatch/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(SemaphoreTest, CountsUnitsAndTimesOut) {
    plat::Semaphore semaphore(2);
    EXPECT_TRUE(semaphore.wait(0ms));
    semaphore.wait();
    EXPECT_FALSE(semaphore.wait(5ms));  // empty now
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(0ms));
    EXPECT_FALSE(semaphore.wait(0ms));
}

TEST(SemaphoreTest, WaitReturnsWhenAnotherThreadSignals) {
    plat::Semaphore ready;
    std::atomic<bool> written{false};
    std::thread other([&] {
        written = true;
        ready.signal();
    });
    ready.wait();
    EXPECT_TRUE(written);
    other.join();
}

// The waiter owns the semaphore and destroys it as soon as it has its unit,
// while the signalling thread may still be inside `signal`. Under
// ThreadSanitizer a notify that ran after the unlock shows up as a race of the
// condition variable's destruction with its signal.
TEST(SemaphoreTest, WaiterMayDestroyTheSemaphoreOnceItHasItsUnit) {
    for (int round = 0; round < 200; ++round) {
        auto semaphore = std::make_unique<plat::Semaphore>();
        plat::Semaphore* raw = semaphore.get();
        std::thread signaller([raw] { raw->signal(); });
        semaphore->wait();
        semaphore.reset();
        signaller.join();
    }
}

TEST(OnceTest, RunsOnceAcrossThreadsAndOthersWaitForIt) {
    plat::Once once;
    std::atomic<int> runs{0};
    std::atomic<int> sawUnfinished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            once([&] {
                std::this_thread::sleep_for(2ms);
                runs.fetch_add(1);
            });
            if (!once.done() || runs.load() != 1) sawUnfinished.fetch_add(1);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(sawUnfinished.load(), 0);
}

}  // namespace
