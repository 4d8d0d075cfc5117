/*
 * Tests histogram counting and the Otsu threshold computed from the counts. Small hand-made images
 * and histograms fix the exact bins, the refused inputs and the choice among equal scores. A
 * rendered, blurred and noisy text image then goes through both steps and is compared with
 * OpenCV's own Otsu threshold.
 */
#include "ocr/result/Histogram.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <opencv2/imgproc.hpp>

namespace ocr {
namespace {

TEST(HistogramTest, CountsSampledPixelsIntoBins) {
    const cv::Mat image = (cv::Mat_<uint8_t>(3, 3) << 0, 100, 7, 255, 255, 255, 8, 100, 248);
    // Starts with leftover values, so the counts below also show that old contents are replaced.
    std::vector<int32_t> histogram{1, 2, 3};
    computeHistogram(histogram, image, 256, 2);  // rows and columns 0 and 2
    ASSERT_EQ(histogram.size(), 256u);
    EXPECT_EQ(histogram[0], 1);
    EXPECT_EQ(histogram[7], 1);
    EXPECT_EQ(histogram[8], 1);
    EXPECT_EQ(histogram[248], 1);
    // The middle row and column hold every 100 and 255, so step 2 must miss them all.
    EXPECT_EQ(histogram[100] + histogram[255], 0);

    computeHistogram(histogram, image, 32, 1);
    ASSERT_EQ(histogram.size(), 32u);
    EXPECT_EQ(histogram[0], 2);   // 0 and 7
    EXPECT_EQ(histogram[1], 1);   // 8
    EXPECT_EQ(histogram[12], 2);  // 100
    EXPECT_EQ(histogram[31], 4);  // 248 and three times 255

    // 24 does not divide the 256 grey values evenly; the refused call leaves an empty histogram,
    // not the previous one.
    computeHistogram(histogram, image, 24, 1);
    EXPECT_TRUE(histogram.empty());
    computeHistogram(histogram, cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(0)), 32, 1);
    EXPECT_TRUE(histogram.empty());
}

TEST(HistogramTest, OtsuEdgeCases) {
    EXPECT_EQ(otsuThreshold({}), 0u);
    EXPECT_EQ(otsuThreshold(std::vector<int32_t>(256, 0)), 0u);
    std::vector<int32_t> single(256, 0);
    single[77] = 500;
    // One occupied bin cannot be split into two classes, so the result is 0.
    EXPECT_EQ(otsuThreshold(single), 0u);

    // Two equal peaks with an empty valley: every valley bin scores the same,
    // and the threshold is the middle of that run.
    std::vector<int32_t> twoPeaks(32, 0);
    twoPeaks[4] = 100;
    twoPeaks[20] = 100;
    // The run is bins 4 to 19, with middle 11.5; times 255 / 32 this is 91.6, cut to 91.
    EXPECT_EQ(otsuThreshold(twoPeaks), static_cast<uint32_t>((4 + 19) * 127.5f / 32));

    std::vector<int32_t> atHundred(256, 0);
    atHundred[100] = 10;
    atHundred[101] = 10;
    // Only bin 100 separates the peaks: 100 * 255 / 256 = 99.6, cut to 99.
    EXPECT_EQ(otsuThreshold(atHundred), 99u);
}

TEST(HistogramTest, OtsuAgreesWithOpenCvOnRenderedText) {
    cv::Mat image(160, 420, CV_8UC1, cv::Scalar(185));
    cv::putText(image, "Ledger 2024", {12, 70}, cv::FONT_HERSHEY_DUPLEX, 1.8, cv::Scalar(55), 4, cv::LINE_AA);
    cv::putText(image, "No. 7731-B", {20, 140}, cv::FONT_HERSHEY_SIMPLEX, 1.6, cv::Scalar(70), 5, cv::LINE_AA);
    cv::GaussianBlur(image, image, {5, 5}, 1.2);
    // Signed 16 bits keep the negative noise values, and the conversion back to 8 bits saturates
    // instead of wrapping.
    cv::Mat noise(image.size(), CV_16SC1);
    cv::RNG rng(12345);
    rng.fill(noise, cv::RNG::NORMAL, 0, 9);
    cv::Mat noisy;
    image.convertTo(noisy, CV_16SC1);
    noisy += noise;
    noisy.convertTo(image, CV_8UC1);

    std::vector<int32_t> histogram;
    computeHistogram(histogram, image, 256, 1);
    const uint32_t ours = otsuThreshold(histogram);
    cv::Mat binary;
    const double reference = cv::threshold(image, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    EXPECT_GT(ours, 70u);
    EXPECT_LT(ours, 175u);
    // Cast to int first, since an unsigned difference would wrap when ours is the smaller.
    EXPECT_LE(std::abs(static_cast<int>(ours) - static_cast<int>(reference)), 1)
        << "ours " << ours << " reference " << reference;
}

}  // namespace
}  // namespace ocr
