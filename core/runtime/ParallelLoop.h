#pragma once
// The data-parallel loop of the native core: work cut into contiguous blocks,
// at most one job per hardware thread, run on the process-wide pool.

#include <cstddef>
#include <functional>

namespace qzx {

/// Items [begin, end) of job `job` when n items are split over `workers`
/// workers: the first n % workers jobs take one item more. With zero workers
/// the single job 0 takes everything.
struct BlockRange {
    size_t begin = 0;
    size_t end = 0;
};
BlockRange blockSplit(size_t n, unsigned workers, unsigned job);

/// Number of hardware threads, stored once at start-up.
unsigned parallelWorkerCount();

/// Number of jobs a loop over n items runs: min(n, workers), at least 1 when
/// n > 0.
unsigned parallelJobCount(size_t n);

/// Runs body(job, begin, end) once per block of the split of n items, on the
/// process-wide pool, and returns when all blocks are done. A call made from
/// inside a pool job runs inline on the calling thread.
void parallelForBlocks(size_t n, const std::function<void(unsigned job, size_t begin, size_t end)>& body);

}  // namespace qzx
