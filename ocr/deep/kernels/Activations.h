#pragma once
// Element-wise kernels of the passes: the row-wise softmax of class scores
// and the addition of two tensors of a skip connection. Each worker takes
// its share of the items; the run functions split all items with the
// parallel loop.

#include <cstddef>
#include <cstdint>

namespace ocr {

/// Rows [begin, end) of a rows x classes matrix replaced by their softmax:
/// e^(x - max) / max(sum, FLT_EPSILON).
void softmaxRows(float* scores, uint32_t classes, size_t begin, size_t end);
void runSoftmaxRows(float* scores, uint32_t rows, uint32_t classes);

/// destination[i] += source[i] for the elements of blocks of four [begin, end).
void addTensors(const float* source, float* destination, size_t count, size_t begin, size_t end);
/// Over ceil(count / 4) blocks of four elements.
void runAddTensors(const float* source, float* destination, size_t count);

}  // namespace ocr
