#pragma once
// The data-parallel loop of the native core: work cut into contiguous blocks,
// at most one job per worker, run on the process-wide pool (plat::Pool). The
// matrix library's own loops (cv::parallel_for_) are routed to the same pool.

#include <cstddef>
#include <functional>

namespace qzx {

/// Items [begin, end) of job `job` when n items are split over `workers`
/// workers: q = n / workers, r = n % workers; the first r jobs take q + 1
/// items, the others q, blocks contiguous and in job order. With zero workers
/// the single job 0 takes everything.
struct BlockRange {
    size_t begin = 0;
    size_t end = 0;
};
BlockRange blockSplit(size_t n, unsigned workers, unsigned job);

/// The start-up settings, applied once per process (later calls return at
/// once): the worker count (the hardware thread count), the processor
/// description (a failure to read it is fatal), OpenBLAS kept single-threaded
/// so that it does not compete with the loops' jobs, and the pool installed as
/// the matrix library's parallel back end. Runs during static initialisation
/// of any program that uses this loop, and is called again by every entry
/// point below.
void initializeRuntime();

/// Number of workers a loop splits its work over: the hardware thread count
/// unless replaced by setParallelWorkerCount.
unsigned parallelWorkerCount();

/// Replaces the worker count, for tests and benchmarks; loops already running
/// keep the count they started with. Zero makes every loop run as one block
/// on the calling thread.
void setParallelWorkerCount(unsigned workers);

/// Number of jobs a loop over n items runs: min(n, workers), 1 when there
/// are items but no workers, 0 for no items.
unsigned parallelJobCount(size_t n);

/// Runs body(job, begin, end) once per block of the split of n items over the
/// workers, and returns when all blocks are done. Jobs run concurrently and
/// must write disjoint output (or merge under a lock of their own). A call made
/// from inside a pool job runs its blocks one after another on the calling
/// thread, so loops may nest without deadlock.
void parallelForBlocks(size_t n, const std::function<void(unsigned job, size_t begin, size_t end)>& body);

}  // namespace qzx
