/*
 * Runs the dense layer kernels on small inputs whose results can be worked out by hand: fully
 * connected layers, softmax, tensor addition, max pooling and input normalisation. The fully
 * connected and addition tests also change the process-wide worker count, and put the saved value
 * back at the end so that later tests are not affected. The pooling test works inside an arena run
 * and compares the block count before and after.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "core/runtime/ParallelLoop.h"
#include "ocr/deep/kernels/Activations.h"
#include "ocr/deep/kernels/FullyConnected.h"
#include "ocr/deep/kernels/InputNormalization.h"
#include "ocr/deep/kernels/Pooling.h"

namespace ocr {
namespace {

namespace alloc = qzx::allocator;

TEST(DenseKernelsTest, FullyConnectedAddsBiasAndReluClampsOnlyNegatives) {
    // A (3 x 2), B (2 x 3), bias (1 x 3).
    std::vector<float> a = {1, 2, -1, 0.5f, 0, 0}, b = {1, -1, 0, 2, 0.5f, -3}, bias = {0.5f, -0.25f, 1};
    // Each entry is a row of A times a column of B plus that column's bias: the first is 1 * 1 + 2
    // * 2 + 0.5 = 5.5. The zero row of A leaves the bias alone.
    const std::vector<float> want = {5.5f, -0.25f, -5, 0.5f, 1, -0.5f, 0.5f, -0.25f, 1};
    const unsigned saved = qzx::parallelWorkerCount();
    // Eight workers are more than the three rows, so some may have nothing to do.
    for (unsigned workers : {1u, 2u, 8u}) {
        qzx::setParallelWorkerCount(workers);
        for (bool relu : {false, true}) {
            std::vector<float> c(9, 99.0f);
            FullyConnectedParams p{{bias.data(), 1, 3}, {a.data(), 3, 2}, {b.data(), 2, 3}, {c.data(), 3, 3}};
            runFullyConnected(p, relu);
            for (size_t i = 0; i < 9; ++i) EXPECT_EQ(c[i], relu ? std::max(0.0f, want[i]) : want[i]) << i << relu;
        }
    }
    qzx::setParallelWorkerCount(saved);
}

TEST(DenseKernelsTest, SoftmaxRows) {
    std::vector<float> x = {2, 2, 2, 2};
    softmaxRows(x.data(), 4, 0, 1);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(x[i], 0.25f);
    std::vector<float> one = {-3.0f};
    runSoftmaxRows(one.data(), 1, 1);
    EXPECT_EQ(one[0], 1.0f);
    // Three rows of two. The first has weights 1 and 3, hence 1/4 and 3/4. The others are extreme:
    // exp(1e30) is infinite in floats, and a softmax without care for the range would give NaN
    // instead of 0.5.
    std::vector<float> pair = {0, std::log(3.0f), -1000, 0, 1e30f, 1e30f};
    runSoftmaxRows(pair.data(), 3, 2);
    EXPECT_FLOAT_EQ(pair[0], 0.25f);
    EXPECT_FLOAT_EQ(pair[1], 0.75f);
    EXPECT_EQ(pair[2], 0.0f);
    EXPECT_EQ(pair[3], 1.0f);
    EXPECT_EQ(pair[4], 0.5f);
}

TEST(DenseKernelsTest, AddTensorsCoversARaggedEnd) {
    std::vector<float> src(11), dst(11, 1.0f);
    for (int i = 0; i < 11; ++i) src[i] = float(i);
    const unsigned saved = qzx::parallelWorkerCount();
    qzx::setParallelWorkerCount(2);
    runAddTensors(src.data(), dst.data(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(dst[i], i + 1.0f);
    addTensors(src.data(), dst.data(), 11, 2, 2);  // an empty share adds nothing
    // Still 8 + 1 from the first addition.
    EXPECT_EQ(dst[8], 9.0f);
    qzx::setParallelWorkerCount(saved);
}

TEST(DenseKernelsTest, PoolingPaddingAndShape) {
    // The arguments are input size, output size and kernel, at a step of 2. The total padding is
    // (out - 1) * 2 + kernel - in; half of it, rounded down, is the result's low part, and an odd
    // one left over adds 256 for the far side. For (20, 10, 5): 18 + 5 - 20 = 3, so 1 + 256.
    EXPECT_EQ(poolingPadding(10, 5, 2), 0);
    EXPECT_EQ(poolingPadding(9, 5, 2), 256);
    EXPECT_EQ(poolingPadding(9, 5, 3), 1);
    EXPECT_EQ(poolingPadding(10, 5, 3), 256);
    EXPECT_EQ(poolingPadding(20, 10, 5), 1 + 256);
    const PoolingShape same = poolingOutputShape(2, 1, 16, 7, 8);
    EXPECT_EQ(same.channels, 16);
    EXPECT_EQ(same.outHeight, 4);
    EXPECT_EQ(same.outWidth, 4);
    EXPECT_EQ(same.padTop, 0);
    EXPECT_EQ(same.padBottomExtra, 1);
    EXPECT_EQ(same.padLeft, 0);
    EXPECT_EQ(same.padRightExtra, 0);
    const PoolingShape same3 = poolingOutputShape(3, 1, 1, 10, 9);
    EXPECT_EQ(same3.padTop, 0);
    EXPECT_EQ(same3.padBottomExtra, 1);
    EXPECT_EQ(same3.padLeft, 1);
    EXPECT_EQ(same3.padRightExtra, 0);
    // Without padding only whole windows count: (10 - 3) / 2 + 1 is 4 after rounding down, the
    // same as for 9.
    EXPECT_EQ(poolingOutputShape(2, 0, 1, 8, 8).outHeight, 4);
    EXPECT_EQ(poolingOutputShape(3, 0, 1, 9, 9).outHeight, 4);
    EXPECT_EQ(poolingOutputShape(3, 0, 1, 9, 10).outWidth, 4);
}

TEST(DenseKernelsTest, MaxPoolingTakesTheWindowInsideTheInput) {
    const uint64_t blocks = alloc::stats().blockCount;
    alloc::beginRun();
    // 3 x 3 x 2, all negative in channel 1.
    DeepTensor in = allocateTensor(3, 3, 2);
    // Channel 0 rises and channel 1 falls, so their maxima sit at opposite corners of a window. As
    // channel 1 is negative throughout, padding counted as zeros would win there and be noticed.
    for (int i = 0; i < 9; ++i) {
        in.data[2 * i] = float(i);
        in.data[2 * i + 1] = -10.0f - i;
    }
    struct Case {
        PoolingLayerRecord record;
        uint32_t rows, cols;
        std::vector<float> want;
    };
    const Case cases[] = {
        // same padding, kernel 2: nothing before, one after; the last row and column windows are cut short
        {{2, 2, 1}, 2, 2, {4, -10, 5, -12, 7, -16, 8, -18}},
        // same padding, kernel 3: one before and one after
        {{3, 2, 1}, 2, 2, {4, -10, 5, -11, 7, -13, 8, -14}},
        // no padding, kernel 3: one window over everything
        {{3, 2, 0}, 1, 1, {8, -10}},
    };
    for (const Case& c : cases) {
        DeepTensor out;
        maxPool2x2(out, c.record, in);
        ASSERT_EQ(out.height, c.rows);
        ASSERT_EQ(out.width, c.cols);
        ASSERT_EQ(out.channels, 2u);
        EXPECT_EQ(std::vector<float>(out.data, out.data + out.elements()), c.want) << int(c.record.kernel);
        // Outputs are given back within the run, or the block count at the end would not match.
        consumeTensor(out);
    }
    // A kernel larger than the unpadded input yields nothing.
    DeepTensor none;
    maxPool2x2(none, {4, 2, 0}, in);
    EXPECT_EQ(none.elements(), 0u);
    consumeTensor(in);
    alloc::endRun();
    EXPECT_EQ(alloc::stats().blockCount, blocks);
}

TEST(DenseKernelsTest, InputNormalisation) {
    const NormalizationParams params{100.0f, 0.5f};
    const float f = -50.0f;
    // A 2 x 3 image with a row step of 5 into 4-wide rows and 12 values.
    const uint8_t image[10] = {0, 100, 255, 9, 9, 10, 20, 30, 9, 9};
    std::vector<float> dst(12, 7.0f);
    normalizeInput(image, dst.data(), 4, 12, 2, 3, 5, params);
    // A value becomes (v - 100) * 0.5, so 255 gives 77.5. Places with no pixel, at the row end and
    // after the last row, get f, the value of a pixel of 0.
    EXPECT_EQ(dst, (std::vector<float>{f, 0, 77.5f, f, -45, -40, -35, f, f, f, f, f}));
    std::vector<float> all(5, 7.0f);
    // With no image rows the whole destination is still filled.
    normalizeInput(image, all.data(), 4, 5, 0, 3, 5, params);
    EXPECT_EQ(all, std::vector<float>(5, f));
    std::vector<float> exact(6, 7.0f);
    normalizeInput(image, exact.data(), 3, 6, 2, 3, 5, params);
    EXPECT_EQ(exact, (std::vector<float>{f, 0, 77.5f, -45, -40, -35}));
}

}  // namespace
}  // namespace ocr
