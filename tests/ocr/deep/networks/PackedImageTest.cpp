// The image word the network passes take. Both network headers are included:
// plain int sizes must pack without naming a type.

#include "ocr/deep/networks/PackedImage.h"

#include <gtest/gtest.h>

#include "ocr/deep/networks/DocumentDetectorNetwork.h"
#include "ocr/deep/networks/OcrNetworkPass.h"

namespace ocr {
namespace {

TEST(PackedImage, PlainIntsPackRowsColsAndStepSixteenBitsEach) {
    const int rows = 480, cols = 640, step = 704;
    EXPECT_EQ(packImage(rows, cols, step), 0x02C0'0280'01E0ull);
    EXPECT_EQ(packImage(rows, cols), 0x0000'0280'01E0ull);
    // Each field keeps its low 16 bits only.
    EXPECT_EQ(packImage(0x1'0005, 0x2'0006, 0x3'0007), 0x0007'0006'0005ull);
    static_assert(packImage(1, 2, 3) == 0x0003'0002'0001ull);
}

TEST(PackedImage, UnpackingGivesTheSizesAndReadsStepZeroAsCols) {
    const PackedImage withStep = unpackImage(packImage(480, 640, 704) | 0xABCD'0000'0000'0000ull);
    EXPECT_EQ(withStep.rows, 480u);
    EXPECT_EQ(withStep.cols, 640u);
    EXPECT_EQ(withStep.step, 704u);
    const PackedImage noStep = unpackImage(packImage(65535, 385));
    EXPECT_EQ(noStep.rows, 65535u);
    EXPECT_EQ(noStep.cols, 385u);
    EXPECT_EQ(noStep.step, 385u);
}

}  // namespace
}  // namespace ocr
