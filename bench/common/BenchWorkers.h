#pragma once
// Worker count of the data-parallel loop (which also runs OpenCV's loops) for
// one benchmark: the argument, 0 meaning every hardware thread; restored when
// the benchmark ends.

#include <benchmark/benchmark.h>

#include <thread>

#include "core/runtime/ParallelLoop.h"

namespace benchutil {

class Workers {
public:
    explicit Workers(const benchmark::State& state) : previous_(qzx::parallelWorkerCount()) {
        const unsigned wanted = static_cast<unsigned>(state.range(0));
        qzx::setParallelWorkerCount(wanted ? wanted : std::thread::hardware_concurrency());
    }
    ~Workers() { qzx::setParallelWorkerCount(previous_); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

private:
    unsigned previous_;
};

/// The two runs every such benchmark makes: one worker, every worker.
inline void workerArgs(benchmark::internal::Benchmark* b) { b->ArgName("workers")->Arg(1)->Arg(0); }

}  // namespace benchutil
