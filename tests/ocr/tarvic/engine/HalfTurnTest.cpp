// Turning pages and working results by a half turn.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "ocr/tarvic/engine/HalfTurn.h"

namespace ocr {
namespace {

// Writes through the data pointer as one flat run, which relies on a freshly allocated Mat being
// continuous. Values wrap after 255, so pixels are distinct only while rows * cols stays at or
// below 256.
cv::Mat numbered(int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC1);
    for (int i = 0; i < rows * cols; ++i) m.data[i] = uint8_t(i);
    return m;
}

TEST(HalfTurnTest, GrayPixelsSwapOncePerPair) {
    // Odd pixel counts such as 3 x 5 leave a centre pixel that must stay put; in even ones such as
    // 4 x 4 each pixel has a partner.
    for (const auto& [rows, cols] : {std::pair{3, 5}, {4, 4}, {1, 6}, {1, 1}, {5, 1}}) {
        cv::Mat m = numbered(rows, cols);
        cv::Mat expected;
        // The reference is made first, because the turn overwrites m in place.
        cv::flip(m, expected, -1);
        turnGrayHalfTurn(m);
        EXPECT_EQ(cv::norm(m, expected, cv::NORM_INF), 0.0) << rows << "x" << cols;
    }
}

TEST(HalfTurnTest, ResultBoxesRunsAndOrderTurn) {
    TarvicResult result;
    for (int b = 0; b < 2; ++b) {
        TarvicBlock& block = result.blocks_.emplace_back();
        TarvicLine& line = block.lines_.emplace_back();
        line.block_ = &block;
        for (int x : {10, 30}) {
            TarvicChar& c = line.chars_.emplace_back();
            c.line_ = &line;
            // Block 0 holds 'a' at x 10 and 'b' at 30, block 1 'c' at 50 and 'd' at 70.
            c.box_ = cv::Rect(x + 40 * b, 20, 5, 8);
            c.value_ = 'a' + b * 2 + (x == 30);
            c.shape_ = TarvicShapeRef(new TarvicShape({{x + 40 * b, x + 40 * b + 4, 20}}));
        }
    }
    result.calculateBox();
    turnResultHalfTurn(result, 100, 50);
    std::string order;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            for (const TarvicChar& c : line.chars_) order += char(c.value_);
        }
    }
    EXPECT_EQ(order, "dcba");
    const TarvicChar& last = result.blocks_.back().lines_.back().chars_.back();
    EXPECT_EQ(last.box_, cv::Rect(85, 22, 5, 8));  // x 10, width 5 on a page 100 wide
    // Run ends are inclusive, so 10..14 becomes 99 - 14 = 85 to 99 - 10 = 89, and row 20 becomes
    // 49 - 20 = 29.
    EXPECT_EQ(last.shape_->runs_.front(), (TarvicRun{85, 89, 29}));
    // Before the turn the box spans x 10 to 75, hence the width 65 and the new left edge 25.
    EXPECT_EQ(result.box_, cv::Rect(100 - 10 - 65, 22, 65, 8));
}

TEST(HalfTurnTest, ImagesTurnWithoutTouchingTheCallersPixels) {
    // A grey input: image and grey share the turned copy, processed follows.
    const cv::Mat input = numbered(3, 4);
    const cv::Mat original = input.clone();
    TarvicImageSet gray(input, input, input);
    turnImagesHalfTurn(gray);
    EXPECT_EQ(cv::norm(input, original, cv::NORM_INF), 0.0);
    EXPECT_EQ(gray.grayImage_.data, gray.image_.data);
    EXPECT_EQ(gray.processedImage_.data, gray.image_.data);
    // The last of the twelve pixels, numbered 11, arrives in the first corner.
    EXPECT_EQ(gray.image_.at<uint8_t>(0, 0), 11);

    // Colour pixels keep their channel order; a separate processed image is
    // turned in place.
    cv::Mat colour(1, 2, CV_8UC3);
    colour.at<cv::Vec3b>(0, 0) = {1, 2, 3};
    colour.at<cv::Vec3b>(0, 1) = {4, 5, 6};
    cv::Mat grey = numbered(1, 2);
    cv::Mat processed = numbered(1, 2);
    TarvicImageSet set(colour, grey, processed);
    turnImagesHalfTurn(set);
    EXPECT_EQ(set.image_.at<cv::Vec3b>(0, 0), cv::Vec3b(4, 5, 6));
    EXPECT_EQ(colour.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
    // Read through the local Mat, which shares its pixels with the set.
    EXPECT_EQ(processed.at<uint8_t>(0, 0), 1);

    // Other element types turn with a flip about both axes.
    cv::Mat wide(2, 2, CV_16UC1);
    // 1000 needs both bytes, so reversing the data byte by byte would give another value.
    wide.at<uint16_t>(0, 0) = 1000;
    TarvicImageSet sixteen(wide, cv::Mat(), cv::Mat());
    turnImagesHalfTurn(sixteen);
    EXPECT_EQ(sixteen.image_.at<uint16_t>(1, 1), 1000);
}

}  // namespace
}  // namespace ocr
