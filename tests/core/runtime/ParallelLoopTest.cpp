/*
 * Checks how a loop is cut into blocks and how those blocks run on the worker pool. The pure split
 * function is tested first, then the loop built on it, then loops of the matrix library that are
 * routed to the same pool. The worker count is process-wide, so the fixture saves it before a test
 * and restores it afterwards. Callbacks may run concurrently, and the helpers therefore collect
 * ranges under a lock and bring them into a fixed order before comparing.
 */
#include "core/runtime/ParallelLoop.h"

#include <gtest/gtest.h>

#include <cblas.h>
#include <cpuinfo.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Ranges = std::vector<std::pair<size_t, size_t>>;

TEST(BlockSplitTest, EveryItemOnceContiguousFirstRemainderBlocksLarger) {
    for (size_t n : {0u, 1u, 3u, 10u, 1000u}) {
        for (unsigned w : {1u, 2u, 4u, 8u}) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " W=" << w);
            // With fewer items than workers only the first n jobs get a block, so no job beyond
            // them is queried.
            const size_t jobs = std::min<size_t>(n, w);
            const size_t q = n / w;
            const size_t r = n % w;
            size_t next = 0;
            for (unsigned j = 0; j < jobs; ++j) {
                const qzx::BlockRange block = qzx::blockSplit(n, w, j);
                EXPECT_EQ(block.begin, next);
                // The remainder is spread one item at a time from the front: for 10 items and 4
                // workers q = 2 and r = 2, giving sizes 3, 3, 2, 2.
                EXPECT_EQ(block.end - block.begin, q + (j < r ? 1 : 0));
                EXPECT_GT(block.end, block.begin);
                next = block.end;
            }
            // Together with the check that each block starts where the last ended, this proves
            // full coverage without gaps or overlap.
            EXPECT_EQ(next, n);
        }
    }
    // The worked example: 10 items over 4 workers.
    Ranges blocks;
    for (unsigned j = 0; j < 4; ++j) blocks.emplace_back(qzx::blockSplit(10, 4, j).begin, qzx::blockSplit(10, 4, j).end);
    EXPECT_EQ(blocks, (Ranges{{0, 3}, {3, 6}, {6, 8}, {8, 10}}));
    // Without workers one block takes everything.
    EXPECT_EQ(qzx::blockSplit(7, 0, 0).begin, 0u);
    EXPECT_EQ(qzx::blockSplit(7, 0, 0).end, 7u);
}

class ParallelLoopTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = qzx::parallelWorkerCount(); }
    void TearDown() override { qzx::setParallelWorkerCount(saved_); }

    // Runs a loop over n items and returns its blocks ordered by job.
    static Ranges blocksOf(size_t n) {
        // One slot per job, because jobs may finish in any order; the loop must use the same job
        // count as parallelJobCount.
        Ranges blocks(qzx::parallelJobCount(n));
        std::mutex mutex;
        qzx::parallelForBlocks(n, [&](unsigned job, size_t begin, size_t end) {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_LT(job, blocks.size());
            // EXPECT_LT records a failure but carries on, so this test keeps the write inside the
            // vector.
            if (job < blocks.size()) blocks[job] = {begin, end};
        });
        return blocks;
    }

    unsigned saved_ = 0;
};

TEST_F(ParallelLoopTest, StartUpSettings) {
    qzx::initializeRuntime();
    EXPECT_EQ(saved_, std::thread::hardware_concurrency());
    // With one BLAS thread, a BLAS call made inside a pool job does not start threads of its own.
    EXPECT_EQ(openblas_get_num_threads(), 1);
    EXPECT_GT(cpuinfo_get_processors_count(), 0u);
    qzx::setParallelWorkerCount(3);
    EXPECT_EQ(cv::getNumThreads(), 3);  // the matrix library asks our pool
}

TEST_F(ParallelLoopTest, LoopRunsTheBlockSplit) {
    qzx::setParallelWorkerCount(4);
    EXPECT_EQ(blocksOf(10), (Ranges{{0, 3}, {3, 6}, {6, 8}, {8, 10}}));
    EXPECT_EQ(blocksOf(3), (Ranges{{0, 1}, {1, 2}, {2, 3}}));
    // Zero items mean zero jobs; a stray callback would fail the index check in blocksOf.
    EXPECT_TRUE(blocksOf(0).empty());
}

TEST_F(ParallelLoopTest, ZeroWorkersRunOneBlockOnTheCallingThread) {
    qzx::setParallelWorkerCount(0);
    // Filled without a lock, which is sound only because the single block runs on the calling
    // thread.
    std::vector<std::thread::id> threads;
    Ranges blocks;
    qzx::parallelForBlocks(5, [&](unsigned job, size_t begin, size_t end) {
        threads.push_back(std::this_thread::get_id());
        blocks.emplace_back(begin, end);
        EXPECT_EQ(job, 0u);
    });
    EXPECT_EQ(blocks, (Ranges{{0, 5}}));
    EXPECT_EQ(threads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(ParallelLoopTest, LoopInsideAJobDoesNotDeadlock) {
    qzx::setParallelWorkerCount(8);
    // 16 outer items over 8 workers keep the pool busy with jobs that each wait for inner loops,
    // so an inner loop that needed an idle worker would hang.
    constexpr size_t kOuter = 16, kInner = 100;
    std::vector<std::atomic<int>> hits(kOuter * kInner);
    qzx::parallelForBlocks(kOuter, [&](unsigned, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            qzx::parallelForBlocks(kInner, [&](unsigned, size_t b, size_t e) {
                for (size_t k = b; k < e; ++k) hits[i * kInner + k].fetch_add(1);
            });
            // The matrix library's loop from inside a job as well.
            cv::parallel_for_(cv::Range(0, 4), [&](const cv::Range&) {});
        }
    });
    // Each cell i * 100 + k belongs to one outer and one inner index, so a count other than 1
    // means a lost or repeated block.
    for (size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << i;
}

// Ranges the matrix library's loop hands to its body, in order.
Ranges stripesOf(cv::Range range, double nstripes) {
    Ranges ranges;
    std::mutex mutex;
    cv::parallel_for_(range, [&](const cv::Range& r) {
        std::lock_guard<std::mutex> lock(mutex);
        ranges.emplace_back(r.start, r.end);
    }, nstripes);
    // Stripes arrive in scheduling order, so sorting makes the result comparable.
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

TEST_F(ParallelLoopTest, MatrixLibraryLoopsRunAsStripesOnThePool) {
    qzx::setParallelWorkerCount(4);
    // A stripe count of zero or less falls back to one stripe per worker, here 4 stripes of 25.
    const Ranges quarters = {{0, 25}, {25, 50}, {50, 75}, {75, 100}};
    EXPECT_EQ(stripesOf(cv::Range(0, 100), 0), quarters);
    EXPECT_EQ(stripesOf(cv::Range(0, 100), -1), quarters);
    // Stripe bounds are rounded multiples of 10/3, that is 3.33 to 3 and 6.67 to 7. This differs
    // from blockSplit, which would give the extra item to the first block.
    EXPECT_EQ(stripesOf(cv::Range(0, 10), 3), (Ranges{{0, 3}, {3, 7}, {7, 10}}));
    EXPECT_EQ(stripesOf(cv::Range(20, 30), 3), (Ranges{{20, 23}, {23, 27}, {27, 30}}));
    EXPECT_TRUE(stripesOf(cv::Range(5, 5), 0).empty());

    // With zero workers the whole range is one call.
    qzx::setParallelWorkerCount(0);
    EXPECT_EQ(stripesOf(cv::Range(0, 100), 0), (Ranges{{0, 100}}));
}

}  // namespace
