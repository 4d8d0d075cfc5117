/*
 * Computes a range of rows of a matrix product plus bias, with an optional ReLU on the same rows.
 * Jobs share A, B and the bias read-only and write separate rows of C.
 */
#include "ocr/deep/kernels/FullyConnected.h"

#include <cstring>

#include <cblas.h>

#include "core/runtime/ParallelLoop.h"
#include "platform/blas/VectorFunctions.h"

namespace ocr {

void fullyConnected(const FullyConnectedParams& p, size_t begin, size_t end) {
    const size_t rows = end - begin;
    const uint32_t n = p.c.cols, k = p.a.cols;
    if (rows == 0 || n == 0) return;
    float* c = p.c.data + begin * n;
    // Each row starts as the bias; the product is then added to it, because sgemm is called with a
    // beta of 1. With k equal to 0 the bias alone is the result.
    for (size_t r = 0; r < rows; ++r) std::memcpy(c + r * n, p.bias.data, n * sizeof(float));
    if (k == 0) return;
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, static_cast<int>(rows), static_cast<int>(n),
                static_cast<int>(k), 1.0f, p.a.data + begin * k, static_cast<int>(k), p.b.data, static_cast<int>(n),
                1.0f, c, static_cast<int>(n));
}

void fullyConnectedRelu(const FullyConnectedParams& p, size_t begin, size_t end) {
    fullyConnected(p, begin, end);
    float* c = p.c.data + begin * p.c.cols;
    plat::vthres(c, c, (end - begin) * p.c.cols, 0.0f);
}

void runFullyConnected(const FullyConnectedParams& params, bool relu) {
    qzx::parallelForBlocks(params.a.rows, [&](unsigned, size_t begin, size_t end) {
        relu ? fullyConnectedRelu(params, begin, end) : fullyConnected(params, begin, end);
    });
}

}  // namespace ocr
