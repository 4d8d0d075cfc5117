/*
 * Checks the size arithmetic of the document detector and its first layer, a 3 x 3 convolution
 * with stride 2 from one channel to 16. The geometry tests follow a frame to its scaled height,
 * its padded input height and the byte counts derived from them. The convolution tests fill an
 * arena tensor inside an allocator run, convolve it and compare the output with reference() or
 * with sums worked out by hand. Tensors are refreshed before their data is touched and consumed
 * before the run ends.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/runtime/ParallelLoop.h"
#include "ocr/deep/networks/DirectConvolution.h"
#include "ocr/deep/networks/DocumentDetectorNetwork.h"

namespace ocr {
namespace {

namespace alloc = qzx::allocator;

TEST(DocumentDetectorGeometry, FramesGiveTheirInputHeightAndScales) {
    struct Case {
        uint32_t rows, cols, h0, H;
    };
    // The scaled height is rows * 385 / cols rounded down, and the input height is the next 32n +
    // 1 at or above it. 480 x 640 gives 288.75, so 288, then 289; 1920 x 1080 gives 684, then 22 *
    // 32 + 1 = 705.
    for (const Case& c : {Case{480, 640, 288, 289}, Case{1080, 1920, 216, 225}, Case{1920, 1080, 684, 705}}) {
        const DetectorFrameGeometry g = detectorFrameGeometry(c.rows, c.cols);
        EXPECT_EQ(g.scaledHeight, c.h0) << c.rows << "x" << c.cols;
        EXPECT_EQ(g.inputHeight, c.H) << c.rows << "x" << c.cols;
        EXPECT_FLOAT_EQ(g.sx, float(c.cols) / 385.0f);
        // The vertical scale uses the scaled height, not the input height, so the rows added as
        // padding do not distort it.
        EXPECT_FLOAT_EQ(g.sy, float(c.rows) / float(c.h0));
        EXPECT_TRUE(g.usable());
    }
    for (auto [h, H] : {std::pair{289u, 289u}, {290u, 321u}, {32u, 33u}, {1u, 1u}, {0u, 1u}})
        EXPECT_EQ(detectorInputHeight(h), H) << h;
    EXPECT_FALSE(detectorFrameGeometry(1, 640).usable());      // h0 = 0
    EXPECT_FALSE(detectorFrameGeometry(0, 0).usable());
    // 65535 * 385 / 300 is about 84103, while the 50000 rows below give 64166 and still fit.
    EXPECT_FALSE(detectorFrameGeometry(65535, 300).usable());  // input taller than 65535
    EXPECT_TRUE(detectorFrameGeometry(50000, 300).usable());
}

TEST(DocumentDetectorGeometry, InputGeometryOfAnAspect) {
    struct Case {
        uint32_t aspect;
        DetectorInputGeometry g;
    };
    // The high byte is the share of rows and the low byte that of columns: 0x0304 is 3:4, so 288
    // scaled and 289 input rows. The tensor takes 289 * 385 * 4 = 445060 bytes, and the input
    // stage another 288 * 385 = 110880. A column share of 0 falls back to one row.
    for (const Case& c : {Case{0x0304, {289, 385, 445060, 0, 555940}}, Case{0x0910, {225, 385, 346500, 0, 429660}},
                          Case{0x0900, {1, 385, 1540, 0, 1540}}}) {
        const DetectorInputGeometry g = documentDetectorInputGeometry(c.aspect);
        EXPECT_EQ(g.rows, c.g.rows) << std::hex << c.aspect;
        EXPECT_EQ(g.cols, c.g.cols);
        EXPECT_EQ(g.tensorBytes, c.g.tensorBytes);
        EXPECT_EQ(g.reserved, 0u);
        EXPECT_EQ(g.inputStageBytes, c.g.inputStageBytes);
    }
}

TEST(FirstStageLayout, ShapeAndPeakOf289By385) {
    const unsigned saved = qzx::parallelWorkerCount();
    // Height in the low 16 bits, width in the high ones.
    const uint32_t packed = 289u | 385u << 16;
    for (unsigned workers : {1u, 4u, 300u}) {
        qzx::setParallelWorkerCount(workers);
        const FirstStageShape s = firstStageLayout(nullptr, &packed);
        EXPECT_EQ(s.batch, 1u);
        EXPECT_EQ(s.height, 145u);
        EXPECT_EQ(s.width, 193u);
        EXPECT_EQ(s.channels, 16u);
        // 145 * 193 * 16 floats of 4 bytes. The peak adds 13860 bytes per worker, and 300 workers
        // count as 289, the number of input rows.
        EXPECT_EQ(s.outputBytes, 1791040u);
        EXPECT_EQ(s.peakBytes, 1791040u + 13860u * std::min(289u, workers)) << workers;
    }
    qzx::setParallelWorkerCount(saved);
}

TEST(DirectConvolutionStride2, PaddingOfOddAndEvenSizes) {
    EXPECT_EQ(directConvolutionPadding(5), 1);      // one before, one after
    EXPECT_EQ(directConvolutionPadding(4), 0x100);  // none before, one after
    EXPECT_EQ(directConvolutionPadding(385), 1);
    EXPECT_EQ(directConvolutionPadding(1), 1);
}

// out[r][c][o] = max(0, b[o] + sum w[(3ky + kx) 16 + o] in[2r - top + ky][2c - left + kx]),
// with one pixel of padding before an odd size and none before an even one.
std::vector<float> reference(const std::vector<float>& w, const std::vector<float>& in, int rows, int cols) {
    // Adding one before halving gives the output size for both parities: 5 becomes 3 and 4 becomes
    // 2.
    const int ho = (rows + 1) / 2, wo = (cols + 1) / 2, top = rows % 2, left = cols % 2;
    std::vector<float> out(size_t(ho) * wo * 16);
    for (int r = 0; r < ho; ++r)
        for (int c = 0; c < wo; ++c)
            for (int o = 0; o < 16; ++o) {
                // The nine kernel positions fill floats 0 to 143 and the biases start at 160; the
                // floats between are not read here.
                double s = w[160 + o];
                for (int ky = 0; ky < 3; ++ky)
                    for (int kx = 0; kx < 3; ++kx) {
                        const int y = 2 * r - top + ky, x = 2 * c - left + kx;
                        if (y >= 0 && x >= 0 && y < rows && x < cols) s += w[(3 * ky + kx) * 16 + o] * in[y * cols + x];
                    }
                out[(size_t(r) * wo + c) * 16 + o] = float(std::max(0.0, s));
            }
    return out;
}

TEST(DirectConvolutionStride2, MatchesTheReference) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> w(176);
    for (float& v : w) v = d(rng);
    // Covers odd, even and mixed sizes. With a single row only the middle kernel row meets the
    // input.
    for (auto [rows, cols] : {std::pair{5, 5}, {4, 4}, {7, 6}, {1, 9}}) {
        std::vector<float> in(size_t(rows) * cols);
        for (float& v : in) v = d(rng);
        alloc::beginRun();
        DeepTensor x;
        // Structured bindings cannot be captured directly in C++17, so rows and cols are captured
        // as copies.
        allocateUnpinned([&, rows = rows, cols = cols] { x = allocateTensor(rows, cols, 1); });
        x.refresh();
        std::copy(in.begin(), in.end(), x.data);
        DeepTensor y = directConvolutionStride2(w.data(), x);
        ASSERT_EQ(y.height, uint32_t(rows + 1) / 2);
        ASSERT_EQ(y.width, uint32_t(cols + 1) / 2);
        ASSERT_EQ(y.channels, 16u);
        const std::vector<float> want = reference(w, in, rows, cols);
        y.refresh();
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(y.data[i], want[i], 1e-5f) << rows << "x" << cols << " @" << i;
        consumeTensor(y);
        consumeTensor(x);
        alloc::endRun();
    }
}

TEST(DirectConvolutionStride2, EvenInputOriginSeesRowsAndColumnsZeroToTwo) {
    // One weight per kernel position and channel 0: output (0, 0) is the sum of
    // input[ky][kx] x 2^(3 ky + kx) over the 3 x 3 window starting at (0, 0).
    std::vector<float> w(176, 0.0f);
    for (int k = 0; k < 9; ++k) w[k * 16] = float(1 << k);
    alloc::beginRun();
    DeepTensor x;
    allocateUnpinned([&] { x = allocateTensor(4, 4, 1); });
    x.refresh();
    for (int i = 0; i < 16; ++i) x.data[i] = 1.0f;
    x.data[3] = 1000.0f;  // column 3 lies outside the window of (0, 0)
    DeepTensor y = directConvolutionStride2(w.data(), x);
    y.refresh();
    // The nine powers of two add up to 511. Padding before the even size would leave only
    // positions 4, 5, 7 and 8, a sum of 432.
    EXPECT_EQ(y.data[0], 511.0f);
    // (1, 1) sees rows and columns 2, 3 and the padding row and column 4.
    EXPECT_EQ(y.data[(1 * 2 + 1) * 16], 1.0f + 2.0f + 8.0f + 16.0f);
    consumeTensor(y);
    consumeTensor(x);
    alloc::endRun();
}

}  // namespace
}  // namespace ocr
