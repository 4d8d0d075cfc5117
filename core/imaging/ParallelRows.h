#pragma once
// Row-parallel helper of the image loops: large images split their rows over
// the data-parallel loop, small ones run on the calling thread.

#include <cstddef>
#include <cstdint>

#include "core/runtime/ParallelLoop.h"

namespace mv {

/// Images with fewer pixels than this are processed on the calling thread.
inline constexpr int64_t kParallelPixelThreshold = 64 * 1024;

/// Calls body(firstRow, endRow) over blocks covering [0, rows).
template <class Body>
void forRowBlocks(int rows, int cols, const Body& body) {
    if (rows <= 0) return;
    if (static_cast<int64_t>(rows) * cols < kParallelPixelThreshold || rows < 2) {
        body(0, rows);
        return;
    }
    qzx::parallelForBlocks(static_cast<size_t>(rows), [&](unsigned, size_t begin, size_t end) {
        body(static_cast<int>(begin), static_cast<int>(end));
    });
}

}  // namespace mv
