/*
 * Checks the steps that turn stored half-precision weights into the floats the Winograd
 * convolution reads. The scalar and array conversions are tested first, then the 8 x 3 matrix G,
 * and last the whole conversion, which transforms 3 x 3 kernels to 8 x 8 and packs them by groups
 * of four outputs. Kernels with a single tap keep the expected values simple, since each becomes a
 * product of two entries of G. Buffers are prefilled with marker values so that a write outside
 * the intended places shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/runtime/Allocator.h"
#include "ocr/deep/WeightConversion.h"

namespace ocr {
namespace {

TEST(WeightConversionTest, HalfToFloatIsExact) {
    struct Case {
        uint16_t half;
        float value;
    };
    // The table holds the edges of the format: the smallest and largest subnormal (0x0001,
    // 0x03FF), the smallest normal (0x0400), the largest finite value (0x7BFF), both infinities
    // and both zeros.
    const Case cases[] = {
        {0x3C00, 1.0f},       {0xC000, -2.0f},          {0x7C00, INFINITY},    {0xFC00, -INFINITY},
        {0x0001, 0x1p-24f},   {0x03FF, 1023 * 0x1p-24f}, {0x0400, 0x1p-14f},   {0x7BFF, 65504.0f},
        {0x8000, -0.0f},      {0x3555, 0x1.554p-2f},    {0x0000, 0.0f},
    };
    // Seven values go one by one, nine as eight at once and one more.
    for (uint32_t n : {1u, 7u, 9u, 11u}) {
        std::vector<uint16_t> src;
        std::vector<float> want;
        for (uint32_t i = 0; i < n; ++i) {
            src.push_back(cases[i % std::size(cases)].half);
            want.push_back(cases[i % std::size(cases)].value);
        }
        std::vector<float> dst(n + 1, 42.0f);
        // The return value points just past the last half read, so a caller can go on from there
        // in a longer stream.
        EXPECT_EQ(halfToFloat(src.data(), n, dst.data()), src.data() + n);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(dst[i], want[i]) << n << " " << i;
            // -0.0f equals 0.0f in a comparison, so a lost sign on 0x8000 would show only here.
            EXPECT_EQ(std::signbit(dst[i]), std::signbit(want[i]));
        }
        EXPECT_EQ(dst[n], 42.0f);  // nothing written past the count
    }
    EXPECT_TRUE(std::isnan(halfToFloat(uint16_t{0x7E00})));
    EXPECT_TRUE(std::isnan(halfToFloat(uint16_t{0xFC01})));
    float untouched = 5.0f;
    halfToFloat(nullptr, 0, &untouched);
    EXPECT_EQ(untouched, 5.0f);
}

TEST(WeightConversionTest, FloatToHalfRoundsToNearestEven) {
    EXPECT_EQ(floatToHalf(1.0f), 0x3C00);
    EXPECT_EQ(floatToHalf(-2.0f), 0xC000);
    EXPECT_EQ(floatToHalf(65504.0f), 0x7BFF);
    EXPECT_EQ(floatToHalf(65520.0f), 0x7C00);  // halfway to the next binade rounds up to infinity
    EXPECT_EQ(floatToHalf(0x1p-24f), 0x0001);
    EXPECT_EQ(floatToHalf(0x1p-25f), 0x0000);   // a tie goes to even
    // This is 1.5 units of the smallest subnormal, a tie between 1 and 2 that goes to the even 2.
    EXPECT_EQ(floatToHalf(0x1.8p-24f), 0x0002);
    // Another tie, between 0x3C00 and 0x3C01: the even one is below. The next line ties between
    // 0x3C01 and 0x3C02, where the even one is above.
    EXPECT_EQ(floatToHalf(1.0f + 0x1p-11f), 0x3C00);
    EXPECT_EQ(floatToHalf(1.0f + 0x1.8p-10f), 0x3C02);
    EXPECT_EQ(floatToHalf(INFINITY), 0x7C00);
    EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(NAN))));
    // Finite halves from zero up, subnormals included, must survive the round trip; the step of 37
    // only thins them out.
    for (uint32_t h = 0; h < 0x7C00; h += 37) EXPECT_EQ(floatToHalf(halfToFloat(uint16_t(h))), h);
}

TEST(WeightConversionTest, KernelTransformMatrix) {
    const auto& G = winogradMatrixG();
    const float want[8][3] = {{1, 0, 0},
                              {-2.0f / 9, -2.0f / 9, -2.0f / 9},
                              {-2.0f / 9, 2.0f / 9, -2.0f / 9},
                              {1.0f / 90, 1.0f / 45, 2.0f / 45},
                              {1.0f / 90, -1.0f / 45, 2.0f / 45},
                              {32.0f / 45, 16.0f / 45, 8.0f / 45},
                              {32.0f / 45, -16.0f / 45, 8.0f / 45},
                              {0, 0, 1}};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(G[r][c], want[r][c]) << r << "," << c;
}

// Reads U[r][c] of output o and input i from a packed kernel item.
float packed(const std::vector<float>& item, uint32_t in, uint32_t o, uint32_t i, int r, int c) {
    // Outputs go in groups of four and the 64 positions in runs of four, with the inputs between
    // them. For in = 2, o = 4, i = 1, r = c = 1: p = 9, (16 + 2) * 2 + 1 = 37, 37 * 4 + 0 = 148,
    // 148 * 4 + 1 = 593.
    const uint32_t p = 8 * r + c;
    return item[(((o / 4 * 16 + p / 4) * in + i) * 4 + o % 4) * 4 + p % 4];
}

TEST(WeightConversionTest, SingleTapKernelsTransformAndPack) {
    const auto& G = winogradMatrixG();
    const uint64_t blocksBefore = qzx::allocator::stats().blockCount;
    // out = 5, in = 2: tap (1, 1) of (input 1, output 4); tap (0, 0) of (input 0, output 1).
    const uint32_t out = 5, in = 2;
    std::vector<uint16_t> kernels(9 * in * out, 0), biases = {0x3C00, 0xC000, 0, 0, 0x3800};
    // The source order is tap row, tap column, input, output, so this sets index (4 * 2 + 1) * 5 +
    // 4 = 49.
    kernels[((3 * 1 + 1) * in + 1) * out + 4] = 0x3C00;
    kernels[((3 * 0 + 0) * in + 0) * out + 1] = 0x3C00;
    // The biases follow directly after the kernel floats in the same item.
    std::vector<float> item(winogradKernelFloats(out, in) + out, -7.0f);
    convertWinogradWeights(out, in, kernels.data(), biases.data(), item.data(), item.data() + winogradKernelFloats(out, in));
    EXPECT_EQ(qzx::allocator::stats().blockCount, blocksBefore);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const float centre = packed(item, in, 4, 1, r, c);
            EXPECT_FLOAT_EQ(centre, G[r][1] * G[c][1]) << r << "," << c;
            // The middle column of G is 0 in its first and last row, so a centre tap leaves the
            // border of the 8 x 8 result empty.
            if (r == 0 || c == 0 || r == 7 || c == 7) {
                EXPECT_EQ(centre, 0.0f);
            }
            EXPECT_FLOAT_EQ(packed(item, in, 1, 0, r, c), G[r][0] * G[c][0]);
            EXPECT_EQ(packed(item, in, 1, 1, r, c), 0.0f);
            EXPECT_EQ(packed(item, in, 4, 0, r, c), 0.0f);
        }
    EXPECT_NEAR(packed(item, in, 4, 1, 1, 1), 4.0f / 81, 1e-8);
    EXPECT_EQ(packed(item, in, 1, 0, 0, 0), 1.0f);
    // The missing outputs 5..7 of the last group are not written.
    for (uint32_t i = 0; i < in; ++i)
        for (uint32_t o = 5; o < 8; ++o) EXPECT_EQ(packed(item, in, o, i, 3, 3), -7.0f);
    const float* bias = item.data() + winogradKernelFloats(out, in);
    EXPECT_EQ(bias[0], 1.0f);
    EXPECT_EQ(bias[1], -2.0f);
    EXPECT_EQ(bias[4], 0.5f);
    // One output still takes a full group of four.
    EXPECT_EQ(winogradKernelFloats(1, 3), 4u * 3 * 64);
}

}  // namespace
}  // namespace ocr
