/*
 * Checks the summed-area tables that computeIntegralImages builds and the window means and
 * deviations that computeLocalMeanStd reads from them. An image passes through an optional gray
 * converter, is sampled at a given step and summed into a plain and a squared table, and the two
 * tables then go together into the second call. Expected values come from OpenCV, from images
 * whose results can be worked out by hand, or from bruteForce, which walks the pixels of each
 * window. Tests that expect a refusal install a log sink around the call and remove it again,
 * since the sink refers to their local variables.
 */
#include "core/imaging/IntegralImages.h"

#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "TestImages.h"
#include "core/imaging/ImageKernels.h"
#include "core/runtime/Log.h"

namespace integral_images_test {

cv::Mat randomImage(cv::Size size, int type, uint64_t seed) {
    cv::Mat image(size, type);
    cv::RNG rng(seed);
    // The upper bound is exclusive, so 256 lets the full byte range 0 to 255 appear. The fixed
    // seed makes the image the same on every run.
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

// The sample that entered the integral at output (y, x).
double sampleOf(const cv::Mat& integral, int y, int x) {
    // The tables have an extra zero row and column in front, so output (y, x) is stored at (y + 1,
    // x + 1). Subtracting the sums above and to the left removes the corner block twice, hence the
    // last term adds it back.
    return integral.at<double>(y + 1, x + 1) - integral.at<double>(y, x + 1) - integral.at<double>(y + 1, x) +
           integral.at<double>(y, x);
}

TEST(IntegralImagesTest, StepOneEqualsOpenCv) {
    const Ref<mv::PixelConverter> gray = mv::makeGrayConverter();
    const cv::Mat page = testimages::renderTextPage({333, 211});
    cv::Mat pageGray, pageBgra;
    mv::convertToGray(page, pageGray, 28);
    cv::cvtColor(page, pageBgra, cv::COLOR_BGR2BGRA);
    struct Case {
        cv::Mat image;
        cv::Mat gray;  // what the integral sums
    };
    const cv::Mat noise = randomImage({97, 61}, CV_8UC1, 5);
    // The one-channel images must be summed as they are even though a converter is supplied. The
    // three- and four-channel pages must both reach the sums that convertToGray gives with blue
    // weight 28.
    const Case cases[] = {{noise, noise}, {pageGray, pageGray}, {page, pageGray}, {pageBgra, pageGray}};
    for (const auto& c : cases) {
        cv::Mat integral, squared, expected, expectedSquared;
        mv::computeIntegralImages(c.image, gray.get(), 1, integral, squared, nullptr, false, nullptr);
        // An exact match is a fair demand: the sums are whole numbers far below 2^53, so doubles
        // hold them without rounding, whatever the order of the additions.
        cv::integral(c.gray, expected, expectedSquared, CV_64F, CV_64F);
        ASSERT_EQ(integral.type(), CV_64FC1);
        ASSERT_EQ(squared.type(), CV_64FC1);
        EXPECT_EQ(cv::norm(integral, expected, cv::NORM_INF), 0) << c.image.channels();
        EXPECT_EQ(cv::norm(squared, expectedSquared, cv::NORM_INF), 0) << c.image.channels();
    }
}

TEST(IntegralImagesTest, SumsBeyond32BitsStayExact) {
    // 3000 x 3000 white pixels: the sum (2.3e9) passes 2^31, the squared sum 2^32.
    const cv::Mat white(3000, 3000, CV_8UC1, cv::Scalar(255));
    cv::Mat integral, squared;
    mv::computeIntegralImages(white, nullptr, 1, integral, squared, nullptr, false, nullptr);
    EXPECT_EQ(integral.at<double>(3000, 3000), 255.0 * 9e6);
    EXPECT_EQ(squared.at<double>(3000, 3000), 65025.0 * 9e6);

    cv::Mat mean, deviation;
    // A radius of 2000 around (1500, 1500) reaches past all four borders, so the window is clipped
    // to the whole image and the statistics draw on the largest sums in the tables.
    mv::computeLocalMeanStd(integral, squared, 2000, 2000, 2000, 2000, mean, deviation, nullptr);
    EXPECT_EQ(mean.at<uint8_t>(1500, 1500), 255);
    EXPECT_EQ(deviation.at<uint8_t>(1500, 1500), 0);
}

TEST(IntegralImagesTest, SubsamplingAndAlignment) {
    // Pixel (y, x) holds 10 y + x so that every sample names its source.
    cv::Mat image(5, 21, CV_8UC1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 21; ++x) image.at<uint8_t>(y, x) = uint8_t(10 * y + x);
    cv::Mat integral, squared;

    // Step 2 on 7 x 5 pixels gives 3 x 2 samples, and the extra row and column make the table 4 x
    // 3. Samples come from the odd rows and columns: output (1, 2) reads source row 3, column 5,
    // which holds 35.
    mv::computeIntegralImages(image.colRange(0, 7), nullptr, 2, integral, squared, nullptr, false, nullptr);
    ASSERT_EQ(integral.size(), cv::Size(4, 3));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(sampleOf(integral, y, x), 10 * (2 * y + 1) + 2 * x + 1);
    EXPECT_EQ(cv::countNonZero(integral.row(0)) + cv::countNonZero(integral.col(0)), 0);

    // With alignment on, leftover sample columns are dropped. Here 3 columns shrink to 0, which
    // leaves the zero column alone; the rows are not affected, so the height stays 3.
    mv::computeIntegralImages(image.colRange(0, 7), nullptr, 2, integral, squared, nullptr, true, nullptr);
    EXPECT_EQ(integral.size(), cv::Size(1, 3));
    EXPECT_EQ(cv::countNonZero(integral), 0);

    // 21 pixels at step 2 give 10 sample columns, and alignment keeps 8 of them, so the table is 9
    // wide. The last one kept, column 7, reads source column 15.
    mv::computeIntegralImages(image, nullptr, 2, integral, squared, nullptr, true, nullptr);
    ASSERT_EQ(integral.size(), cv::Size(9, 3));
    EXPECT_EQ(sampleOf(integral, 1, 7), 10 * 3 + 15);
    EXPECT_EQ(sampleOf(squared, 1, 7), 45.0 * 45.0);

    int errors = 0;
    // Counts messages at level 4, the level at which a refused call reports. A step of 0 must log
    // once and leave a 1 x 1 table rather than divide by it.
    qzx::setLogSink([&](int level, const std::string&, const std::string&) { errors += level == 4; });
    mv::computeIntegralImages(image, nullptr, 0, integral, squared, nullptr, false, nullptr);
    // The sink captures errors by reference, so it has to be removed before this test returns.
    qzx::setLogSink(nullptr);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(integral.size(), cv::Size(1, 1));
}

TEST(IntegralImagesTest, RegionAndStatistics) {
    cv::Mat image(6, 8, CV_8UC3, cv::Scalar(100, 100, 100));
    image.at<cv::Vec3b>(2, 3) = cv::Vec3b(0, 0, 200);  // chroma 200, gray 60
    image.at<cv::Vec3b>(5, 7) = cv::Vec3b(0, 250, 0);   // outside the region
    mv::IntegralRegion region;
    region.lineCount = 4;
    // Each line is a x + b y + c = 0, spread over the three arrays. The first two read x = 2 and x
    // = 5, and their side flags pick the part to the right of one and to the left of the other.
    // Limits are inclusive, for columns as for firstRow and lastRow.
    region.a = {1, 1, 0, 0};
    region.b = {0, 0, 1, 1};
    region.c = {-2, -5, 0, 0};
    region.sides = {true, false, true, false};  // 2 <= x <= 5; the horizontal lines do not bound x
    region.firstRow = 1;
    region.lastRow = 3;
    // These bounds are wider than the 8 columns of the image, so the lines alone decide which
    // columns are inside.
    region.lowerX = 0;
    region.upperX = 100;
    region.fillValue = 7;

    mv::ImageStatistics statistics;
    statistics.minValue.requested = true;
    statistics.maxValue.requested = true;
    statistics.maxChroma.requested = true;
    statistics.maxLocalMean.value = 33;  // not requested: left alone
    const Ref<mv::PixelConverter> gray = mv::makeGrayConverter();
    cv::Mat integral, squared;
    mv::computeIntegralImages(image, gray.get(), 1, integral, squared, &statistics, false, &region);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = y >= 1 && y <= 3 && x >= 2 && x <= 5;
            // The red pixel gives 77 * 200 >> 8 = 60. Samples outside the region are replaced by
            // the fill value before summing, so the table still covers the full image size.
            const int expected = !inside ? 7 : (y == 2 && x == 3 ? 60 : 100);
            EXPECT_EQ(sampleOf(integral, y, x), expected) << x << "," << y;
        }
    }
    // Filled samples take part in the minimum: the darkest real gray in the region is 60, yet 7 is
    // reported.
    EXPECT_EQ(statistics.minValue.value, 7);
    EXPECT_EQ(statistics.maxValue.value, 100);
    // The green pixel has chroma 250 and gray 147, but it lies outside the region and must raise
    // neither this maximum nor the one for gray.
    EXPECT_EQ(statistics.maxChroma.value, 200);
    EXPECT_EQ(statistics.maxLocalMean.value, 33);

    region.lineCount = 3;  // too few lines: every row takes the fill value
    mv::computeIntegralImages(image, gray.get(), 1, integral, squared, nullptr, false, &region);
    EXPECT_EQ(integral.at<double>(6, 8), 7.0 * 48);
}

// Mean and deviation straight from the pixels of each window.
void bruteForce(const cv::Mat& image, int rx, int ry, int sx, int sy, cv::Mat& mean, cv::Mat& deviation) {
    mean.create(image.size(), CV_8UC1);
    deviation.create(image.size(), CV_8UC1);
    // Clips the window to the image and gathers count, sum and sum of squares. Near a border n
    // shrinks, so the results are averages over the pixels that exist, with no padding.
    auto window = [&](int x, int y, int hx, int hy, double& n, double& s, double& q) {
        n = s = q = 0;
        for (int v = std::max(y - hy, 0); v < std::min(y + hy + 1, image.rows); ++v)
            for (int u = std::max(x - hx, 0); u < std::min(x + hx + 1, image.cols); ++u) {
                const double p = image.at<uint8_t>(v, u);
                n += 1;
                s += p;
                q += p * p;
            }
    };
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            double n, s, q;
            window(x, y, rx, ry, n, s, q);
            mean.at<uint8_t>(y, x) = uint8_t(std::round(s / n));
            window(x, y, sx, sy, n, s, q);
            // This is the sample deviation, dividing by n - 1, and a single pixel is given 0 to
            // avoid dividing by zero. The floor on s * s / n is needed for an exact match: pixels
            // 10 and 13 give s = 23 and q = 269, 264.5 becomes 264, and the root of 5 rounds to 2.
            // The largest possible result, 180 for the pair 0 and 255, fits in a byte.
            deviation.at<uint8_t>(y, x) =
                n < 2 ? 0 : uint8_t(std::round(std::sqrt((q - std::floor(s * s / n)) / (n - 1))));
        }
}

TEST(IntegralImagesTest, LocalMeanAndDeviationMatchTheirWindows) {
    const cv::Mat page = testimages::renderTextPage({300, 120});
    cv::Mat pageGray;
    mv::convertToGray(page, pageGray, 28);
    struct Case {
        cv::Mat image;
        int rx, ry, sx, sy;
    };
    // The radii for the mean (rx, ry) and for the deviation (sx, sy) differ in some cases, so
    // swapping the pairs or the axes would show up.
    const Case cases[] = {
        {randomImage({23, 17}, CV_8UC1, 9), 2, 3, 1, 2},
        {randomImage({23, 17}, CV_8UC1, 9), 0, 0, 0, 0},  // single-pixel windows: deviation 0
        {randomImage({5, 40}, CV_8UC1, 4), 9, 1, 3, 30},  // windows larger than the image
        {pageGray, 7, 7, 4, 4},
    };
    for (const auto& c : cases) {
        cv::Mat integral, squared, mean, deviation, expectedMean, expectedDeviation;
        mv::computeIntegralImages(c.image, nullptr, 1, integral, squared, nullptr, false, nullptr);
        mv::computeLocalMeanStd(integral, squared, c.rx, c.ry, c.sx, c.sy, mean, deviation, nullptr);
        bruteForce(c.image, c.rx, c.ry, c.sx, c.sy, expectedMean, expectedDeviation);
        EXPECT_EQ(cv::norm(mean, expectedMean, cv::NORM_INF), 0) << c.image.size();
        EXPECT_EQ(cv::norm(deviation, expectedDeviation, cv::NORM_INF), 0) << c.image.size();
        if (c.sx == 0 && c.sy == 0) {
            EXPECT_EQ(cv::countNonZero(deviation), 0);
        }
    }

    // Every window of a flat image has q equal to s * s / n, so the deviation must be exactly 0,
    // also where clipping changes n at the borders.
    const cv::Mat flat(30, 40, CV_8UC1, cv::Scalar(77));
    cv::Mat integral, squared, mean, deviation;
    mv::computeIntegralImages(flat, nullptr, 1, integral, squared, nullptr, false, nullptr);
    mv::computeLocalMeanStd(integral, squared, 3, 3, 3, 3, mean, deviation, nullptr);
    EXPECT_EQ(cv::countNonZero(mean != 77), 0);
    EXPECT_EQ(cv::countNonZero(deviation), 0);
}

TEST(IntegralImagesTest, LocalStatisticsLeaveOutTheMarginForTheLargestDeviation) {
    // 50 x 50 flat image with a noisy band in the left margin (x < 5) and a
    // milder one in the middle.
    cv::Mat image(50, 50, CV_8UC1, cv::Scalar(100));
    randomImage({3, 50}, CV_8UC1, 1).copyTo(image.colRange(0, 3));
    // A 3 x 3 window at the end of this band holds four pixels of 120 and five of 100. Then s =
    // 980 and q = 107600, the floored term is 106711, and the root of 889 / 8 rounds to 11, the
    // largest deviation inside the margin.
    image(cv::Rect(24, 20, 2, 10)).setTo(120);
    cv::Mat integral, squared, mean, deviation;
    mv::computeIntegralImages(image, nullptr, 1, integral, squared, nullptr, false, nullptr);
    mv::ImageStatistics statistics;
    statistics.minLocalMean.requested = statistics.maxLocalMean.requested = true;
    statistics.minLocalDeviation.requested = statistics.maxLocalDeviation.requested = true;
    mv::computeLocalMeanStd(integral, squared, 1, 1, 1, 1, mean, deviation, &statistics);

    double minMean, maxMean, minDev, maxDev;
    cv::minMaxLoc(mean, &minMean, &maxMean);
    cv::minMaxLoc(deviation, &minDev, &maxDev);
    // The largest deviation is taken without a 5-pixel margin on each side of this 50 x 50 image.
    // Both mean limits are compared with the full output instead.
    const cv::Mat inner = deviation(cv::Rect(5, 5, 40, 40));
    double innerMax;
    cv::minMaxLoc(inner, nullptr, &innerMax);
    EXPECT_EQ(statistics.minLocalMean.value, minMean);
    EXPECT_EQ(statistics.maxLocalMean.value, maxMean);
    EXPECT_EQ(statistics.minLocalDeviation.value, 0);
    EXPECT_EQ(statistics.maxLocalDeviation.value, innerMax);
    // Guards the test itself: the margin must hold a larger deviation than the inside, or ignoring
    // the margin would make no difference to the result.
    EXPECT_GT(maxDev, innerMax);
    EXPECT_GT(innerMax, 0);
}

TEST(IntegralImagesTest, MismatchedIntegralsAreRefused) {
    std::vector<std::string> messages;
    qzx::setLogSink([&](int level, const std::string&, const std::string& message) {
        if (level == 4) messages.push_back(message);
    });
    // Filled with 9 so that a refused call that still wrote to its output would be noticed.
    cv::Mat mean(2, 2, CV_8UC1, cv::Scalar(9)), deviation;
    mv::computeLocalMeanStd(cv::Mat::zeros(4, 4, CV_64FC2), cv::Mat::zeros(4, 4, CV_64FC1), 1, 1, 1, 1, mean,
                            deviation, nullptr);
    mv::computeLocalMeanStd(cv::Mat::zeros(4, 4, CV_64FC1), cv::Mat::zeros(4, 5, CV_64FC1), 1, 1, 1, 1, mean,
                            deviation, nullptr);
    qzx::setLogSink(nullptr);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Either integral or squared integral image is not 1-channel image");
    EXPECT_EQ(messages[1], "Integral and square integral image size mismatch!");
    EXPECT_EQ(mean.at<uint8_t>(1, 1), 9);  // outputs untouched

    // An integral of a single row or column gives 1 x 1 outputs.
    mv::computeLocalMeanStd(cv::Mat::zeros(1, 5, CV_64FC1), cv::Mat::zeros(1, 5, CV_64FC1), 1, 1, 1, 1, mean,
                            deviation, nullptr);
    // One table row stands for zero image rows, yet the outputs are 1 x 1 and not empty.
    EXPECT_EQ(mean.size(), cv::Size(1, 1));
    EXPECT_EQ(deviation.size(), cv::Size(1, 1));
}

}  // namespace integral_images_test
