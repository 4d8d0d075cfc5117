#include "core/imaging/FrameQualityEstimator.h"

#include <gtest/gtest.h>

#include <atomic>

#include <opencv2/imgproc.hpp>

#include "TestImages.h"
#include "core/runtime/Log.h"

namespace {

using fq::FrameQualityEstimator;

TEST(FrameQualityEstimatorTest, ProfilePositionsAreDensestAtTheCentre) {
    const std::vector<float> columns = fq::makeProfilePositions(28);
    const std::vector<float> rows = fq::makeProfilePositions(20);
    ASSERT_EQ(columns.size(), 22u);
    ASSERT_EQ(rows.size(), 16u);
    for (const auto* list : {&columns, &rows}) {
        const size_t n = list->size();
        for (size_t i = 0; i < n; ++i) {
            EXPECT_NEAR((*list)[i] + (*list)[n - 1 - i], 1.0f, 1e-5f);  // symmetric about the centre
            if (i + 1 < n) {
                EXPECT_LT((*list)[i], (*list)[i + 1]);
            }
        }
        // Gaps grow from the centre outwards.
        EXPECT_LT((*list)[n / 2] - (*list)[n / 2 - 1], (*list)[1] - (*list)[0]);
    }
    EXPECT_NEAR(columns.front(), 0.07f, 0.01f);
    EXPECT_NEAR(rows.front(), 0.08f, 0.01f);
}

TEST(FrameQualityEstimatorTest, ConstantImagesScoreZero) {
    for (int channels : {1, 3, 4}) {
        for (cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720), cv::Size(320, 240), cv::Size(1, 1)}) {
            const cv::Mat image(size, CV_8UC(channels), cv::Scalar(40, 90, 200, 255));
            EXPECT_EQ(FrameQualityEstimator::computeQuality(image, false), 0.0) << size << " x" << channels;
        }
    }
}

// Columns alternating between two levels at a spacing of `period` pixels: the
// horizontal lines read e = +-2 (high - low) at every sample, the vertical ones 0.
cv::Mat columnStripes(cv::Size size, int period, uint8_t low, uint8_t high) {
    cv::Mat image(size, CV_8UC1);
    for (int x = 0; x < size.width; ++x) image.col(x).setTo((x / period) % 2 ? high : low);
    return image;
}

// Mean of e squared for 16 horizontal lines of 638 energies and 22 vertical
// lines of 478 zero energies: the line lengths of a 640 x 480 reference.
double referenceMean(double e) { return 16.0 * 638.0 * e * e / (16.0 * 638.0 + 22.0 * 478.0); }

TEST(FrameQualityEstimatorTest, ScoreNormalisesToTheReferenceSize) {
    // 640 x 480: area 1, unit scales.
    EXPECT_DOUBLE_EQ(FrameQualityEstimator::computeQuality(columnStripes({640, 480}, 1, 0, 255), false),
                     referenceMean(510));
    // 320 x 240: all samples used (17 % more lines' worth of pixels), mean times the area 0.25.
    const double small = FrameQualityEstimator::computeQuality(columnStripes({320, 240}, 1, 0, 255), false);
    EXPECT_DOUBLE_EQ(small, 0.25 * 16.0 * 318.0 * 510.0 * 510.0 / (16.0 * 318.0 + 22.0 * 238.0));
    // 2560 x 1920: both scales 4.0, lines read every fourth pixel; area 16 is
    // capped at 10.
    EXPECT_DOUBLE_EQ(FrameQualityEstimator::computeQuality(columnStripes({2560, 1920}, 4, 0, 255), false),
                     referenceMean(510) / 10.0);
    // 1280 x 720: row scale 1.5, column scale 2.0. The first 28 profiles take
    // the row scale: the 22 vertical lines (zero energy, 478 each) and the
    // first 6 horizontal ones, which read columns 0, 1, 3, 4, 6, 7, ... of
    // stripes two pixels wide (852 energies summing to 138503250); the other
    // 10 horizontal lines read every second column (638 energies summing to
    // 165943800). Area 3.
    const cv::Mat wide = columnStripes({1280, 720}, 2, 0, 255);
    EXPECT_DOUBLE_EQ(FrameQualityEstimator::computeQuality(wide, false),
                     (6.0 * 138503250.0 + 10.0 * 165943800.0) / (22.0 * 478.0 + 6.0 * 852.0 + 10.0 * 638.0) / 3.0);
    // A video-range luma plane: 16 maps to 0 and 235 to 256.
    EXPECT_DOUBLE_EQ(FrameQualityEstimator::computeQuality(columnStripes({640, 480}, 1, 16, 235), true),
                     referenceMean(512));
}

TEST(FrameQualityEstimatorTest, ColourImagesAreSampledThroughTheGrayConverter) {
    cv::Mat stripes = columnStripes({640, 480}, 1, 0, 255), bgr, bgra;
    cv::cvtColor(stripes, bgr, cv::COLOR_GRAY2BGR);
    cv::cvtColor(stripes, bgra, cv::COLOR_GRAY2BGRA);
    // The gray converter maps white to 255 and black to 0.
    EXPECT_DOUBLE_EQ(FrameQualityEstimator::computeQuality(bgr, false), referenceMean(510));
    EXPECT_DOUBLE_EQ(FrameQualityEstimator::computeQuality(bgra, false), referenceMean(510));
    // Pure blue stripes convert to 27: e = 54.
    bgr.setTo(cv::Scalar(255, 0, 0), stripes);
    EXPECT_DOUBLE_EQ(FrameQualityEstimator::computeQuality(bgr, false), referenceMean(54));
}

TEST(FrameQualityEstimatorTest, SharpTextScoresAboveItsBlurredCopies) {
    const cv::Mat page = testimages::renderTextPage({1280, 720});
    double previous = FrameQualityEstimator::computeQuality(page, false);
    EXPECT_GT(previous, 60.0);  // a sharp page passes every gate
    for (double sigma : {1.0, 2.0, 4.0}) {
        cv::Mat blurred;
        cv::GaussianBlur(page, blurred, cv::Size(), sigma);
        const double score = FrameQualityEstimator::computeQuality(blurred, false);
        EXPECT_LT(score, previous) << "sigma " << sigma;
        EXPECT_GT(score, 0.0);
        previous = score;
    }
}

TEST(FrameQualityEstimatorTest, UnreadableLayoutsLogPerProfileAndScoreZero) {
    std::atomic<int> errors{0};  // the profiles log from the loop's jobs
    qzx::setLogSink([&](int level, const std::string&, const std::string& message) {
        if (level == 4 && message == "Brenner quality size: pixels vector doesn't have any values!") ++errors;
    });
    const double score = FrameQualityEstimator::computeQuality(cv::Mat(480, 640, CV_8UC2, cv::Scalar(0, 255)), false);
    qzx::setLogSink(nullptr);
    EXPECT_EQ(score, 0.0);
    EXPECT_EQ(errors, 38);
}

}  // namespace
