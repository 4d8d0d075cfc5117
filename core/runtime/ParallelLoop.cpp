#include "core/runtime/ParallelLoop.h"

#include <thread>

namespace qzx {

BlockRange blockSplit(size_t n, unsigned workers, unsigned job) {
    if (workers == 0) return job == 0 ? BlockRange{0, n} : BlockRange{n, n};
    const size_t q = n / workers;
    const size_t r = n - q * workers;
    const size_t i = job;
    const size_t m = i < r ? i : r;
    const size_t begin = (q + 1) * m + (i - m) * q;
    return {begin, begin + q + (i < r ? 1 : 0)};
}

unsigned parallelWorkerCount() {
    static const unsigned count = std::thread::hardware_concurrency();
    return count;
}

unsigned parallelJobCount(size_t n) {
    const unsigned w = parallelWorkerCount();
    if (n == 0) return 0;
    if (w == 0) return 1;
    return n < w ? static_cast<unsigned>(n) : w;
}

// Placeholder until the pool lands: runs the blocks one after another.
void parallelForBlocks(size_t n, const std::function<void(unsigned, size_t, size_t)>& body) {
    const unsigned jobs = parallelJobCount(n);
    const unsigned w = parallelWorkerCount();
    for (unsigned j = 0; j < jobs; ++j) {
        const BlockRange b = blockSplit(n, w, j);
        body(j, b.begin, b.end);
    }
}

}  // namespace qzx
