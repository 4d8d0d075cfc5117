#pragma once
// Fully connected layers and 1x1 convolutions as one matrix product per
// job: C = A x B + bias, optionally followed by the ReLU. The items of the
// split are the rows of A (regions, or pixels of a 1x1 convolution).

#include <cstddef>
#include <cstdint>

namespace ocr {

/// Row-major matrix with the column count as row stride.
struct MatrixView {
    float* data = nullptr;
    uint32_t rows = 0;
    uint32_t cols = 0;
};

/// bias (1 x N), A (M x K), B (K x N, element (k, n) at k * N + n), C (M x N).
struct FullyConnectedParams {
    MatrixView bias;
    MatrixView a;
    MatrixView b;
    MatrixView c;
};

/// Rows [begin, end) of C = A x B + bias.
void fullyConnected(const FullyConnectedParams& params, size_t begin, size_t end);
/// The same, then every negative value of those rows set to 0.
void fullyConnectedRelu(const FullyConnectedParams& params, size_t begin, size_t end);

/// Runs one of the two workers over all rows of A with the parallel loop.
void runFullyConnected(const FullyConnectedParams& params, bool relu);

}  // namespace ocr
