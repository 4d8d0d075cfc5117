#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(SerialQueueTest, RunsTasksInOrderOnOneThreadThatKnowsItsLabel) {
    plat::SerialQueue queue("com.kelvatri.test.order");
    std::vector<int> order;
    std::vector<std::string> labels;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 500; ++i) {
        queue.async([&, i] {
            order.push_back(i);
            labels.push_back(plat::Queue::currentLabel());
            threads.push_back(std::this_thread::get_id());
        });
    }
    size_t seenBySync = 0;
    std::string labelInSync;
    queue.sync([&] {
        seenBySync = order.size();
        labelInSync = plat::Queue::currentLabel();
    });

    EXPECT_EQ(seenBySync, 500u);  // a sync waits for everything queued before it
    EXPECT_EQ(labelInSync, "com.kelvatri.test.order");
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(labels[i], "com.kelvatri.test.order");
        EXPECT_EQ(threads[i], threads[0]);
    }
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST(SerialQueueTest, SyncOntoAQueueTheThreadAlreadyWorksForRunsInline) {
    plat::SerialQueue a("com.kelvatri.test.a");
    plat::SerialQueue b("com.kelvatri.test.b");
    std::vector<std::string> trace;

    // From a task of a: a -> a.
    a.async([&] {
        a.sync([&] { trace.push_back("a in a: " + plat::Queue::currentLabel()); });
        trace.push_back("after a in a");
    });
    a.sync([] {});

    // Across queues from the outside: a -> b -> a.
    a.sync([&] {
        b.sync([&] {
            trace.push_back("b: " + plat::Queue::currentLabel());
            a.sync([&] { trace.push_back("a in b: " + plat::Queue::currentLabel()); });
            EXPECT_TRUE(a.isCurrent());
            EXPECT_TRUE(b.isCurrent());
        });
        EXPECT_FALSE(b.isCurrent());
        trace.push_back("back in a: " + plat::Queue::currentLabel());
    });

    const std::vector<std::string> expected = {
        "a in a: com.kelvatri.test.a", "after a in a", "b: com.kelvatri.test.b", "a in b: com.kelvatri.test.a",
        "back in a: com.kelvatri.test.a"};
    EXPECT_EQ(trace, expected);
}

TEST(SerialQueueTest, CurrentQueueOutsideAnyTask) {
    EXPECT_EQ(plat::Queue::currentLabel(), "main");  // the test runs on the main thread
    std::string label = "unset";
    const plat::Queue* current = &plat::MainQueue::shared();
    std::thread other([&] {
        label = plat::Queue::currentLabel();
        current = plat::Queue::current();
    });
    other.join();
    EXPECT_EQ(label, "");
    EXPECT_EQ(current, nullptr);
}

// Another thread queues a task; the owner sees that it ran and destroys the
// queue while `async` may still be returning on that thread (a camera thread
// delivering to an application's queue). Under ThreadSanitizer a wake-up sent
// after the unlock races with the queue's destruction.
TEST(SerialQueueTest, OwnerMayDestroyTheQueueOnceAnAsyncTaskHasRun) {
    for (int round = 0; round < 100; ++round) {
        auto queue = std::make_unique<plat::SerialQueue>("com.kelvatri.test.lifetime");
        plat::SerialQueue* raw = queue.get();
        std::atomic<bool> ran{false};
        std::thread producer([raw, &ran] { raw->async([&ran] { ran.store(true); }); });
        while (!ran.load()) std::this_thread::yield();
        queue.reset();
        producer.join();
    }
}

TEST(SerialQueueTest, DestructionRunsWhatWasQueued) {
    std::vector<int> ran;
    {
        plat::SerialQueue queue("com.kelvatri.test.teardown");
        for (int i = 0; i < 3; ++i) {
            queue.async([&, i] {
                ran.push_back(i);
                if (i == 2) queue.async([&] { ran.push_back(10); });
            });
        }
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 10}));
}

}  // namespace

TEST(SerialQueueTest, SyncTaskThatThrowsReleasesTheQueue) {
    plat::SerialQueue queue("com.kelvatri.test.throwing");
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    bool ran = false;
    queue.sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}
