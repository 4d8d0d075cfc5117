/*
 * Workers that change float arrays in place, each with a run function that hands it index ranges
 * through the parallel loop. Ranges do not overlap, so no locking is needed.
 */
#include "ocr/deep/kernels/Activations.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/runtime/ParallelLoop.h"

namespace ocr {

void softmaxRows(float* scores, uint32_t classes, size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
        float* x = scores + r * classes;
        if (classes == 0) continue;
        float m = x[0];
        for (uint32_t i = 1; i < classes; ++i) m = std::max(m, x[i]);
        float s = 0.0f;
        for (uint32_t i = 0; i < classes; ++i) {
            // With the row's maximum subtracted, no exponent is above 0 and exp cannot overflow:
            // scores 1000 and 1000 become 1 and 1, then 0.5 each.
            x[i] = std::exp(x[i] - m);
            s += x[i];
        }
        const float d = std::max(s, FLT_EPSILON);
        for (uint32_t i = 0; i < classes; ++i) x[i] /= d;
    }
}

void runSoftmaxRows(float* scores, uint32_t rows, uint32_t classes) {
    qzx::parallelForBlocks(rows, [&](unsigned, size_t begin, size_t end) { softmaxRows(scores, classes, begin, end); });
}

void addTensors(const float* source, float* destination, size_t count, size_t begin, size_t end) {
    // The last block may be partial: 10 elements make 3 blocks, and its end, 12, is cut to 10.
    const size_t last = std::min(4 * end, count);
    for (size_t i = 4 * begin; i < last; ++i) destination[i] += source[i];
}

void runAddTensors(const float* source, float* destination, size_t count) {
    qzx::parallelForBlocks((count + 3) / 4, [&](unsigned, size_t begin, size_t end) {
        addTensors(source, destination, count, begin, end);
    });
}

}  // namespace ocr
