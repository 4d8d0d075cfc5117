#include "core/imaging/ImageKernels.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "TestImages.h"

namespace {

// (B * blueWeight + 151 G + 77 R) >> 8 clamped, computed with OpenCV arithmetic.
cv::Mat referenceGray(const cv::Mat& bgr, int blueWeight) {
    std::vector<cv::Mat> planes;
    cv::split(bgr, planes);
    cv::Mat b, g, r;
    planes[0].convertTo(b, CV_32S);
    planes[1].convertTo(g, CV_32S);
    planes[2].convertTo(r, CV_32S);
    cv::Mat sum = b * blueWeight + g * 151 + r * 77, gray(bgr.size(), CV_8UC1);
    for (int y = 0; y < sum.rows; ++y)
        for (int x = 0; x < sum.cols; ++x) gray.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(sum.at<int>(y, x) >> 8);
    return gray;
}

cv::Mat randomImage(cv::Size size, int type, uint64_t seed) {
    cv::Mat image(size, type);
    cv::RNG rng(seed);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

TEST(ImageKernelsTest, GrayConversionOfSinglePixels) {
    struct Case {
        cv::Vec3b bgr;
        int blueWeight;
        int gray;
        int saturated;
    };
    const Case cases[] = {
        {{255, 255, 255}, 28, 255, 252},  // saturation: 253 * 255 >> 8
        {{255, 0, 0}, 28, 27, 255},    // saturation: 255 + (17 * 255 >> 8)
        {{0, 0, 255}, 28, 76, 255},    // saturation: 255 + 52, clamped
        {{100, 100, 100}, 28, 100, 98},
        {{255, 255, 255}, 40, 255, 252},  // weights above 256 clamp
        {{200, 10, 10}, 0, 8, 190 + 22},
    };
    for (const auto& c : cases) {
        for (int channels : {3, 4}) {
            const cv::Mat pixel(1, 1, CV_8UC(channels), cv::Scalar(c.bgr[0], c.bgr[1], c.bgr[2], 7));
            cv::Mat gray, saturated;
            mv::convertToGray(pixel, gray, c.blueWeight);
            mv::convertToGrayWithSaturation(pixel, saturated);
            EXPECT_EQ(gray.at<uint8_t>(0, 0), c.gray) << cv::Mat(c.bgr) << " w" << c.blueWeight;
            EXPECT_EQ(saturated.at<uint8_t>(0, 0), c.saturated) << cv::Mat(c.bgr);
        }
    }
}

TEST(ImageKernelsTest, GrayConversionCoversEveryColumn) {
    // Widths around the vector width, a region view with padded rows, and a
    // weight that needs the wide path.
    for (int width : {1, 7, 12, 15, 16, 17, 33, 1283}) {
        for (int blueWeight : {28, 0, 60}) {
            const cv::Mat bgr = randomImage({width, 5}, CV_8UC3, width * 31 + blueWeight);
            cv::Mat bgra, gray3, gray4;
            cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
            mv::convertToGray(bgr, gray3, blueWeight);
            mv::convertToGray(bgra, gray4, blueWeight);
            const cv::Mat expected = referenceGray(bgr, blueWeight);
            ASSERT_EQ(gray4.size(), bgr.size()) << width;
            EXPECT_EQ(cv::norm(gray3, expected, cv::NORM_INF), 0) << width << " w" << blueWeight;
            EXPECT_EQ(cv::norm(gray4, expected, cv::NORM_INF), 0) << width << " w" << blueWeight;
        }
    }
    const cv::Mat page = testimages::renderTextPage({1283, 400});
    cv::Mat view = page(cv::Rect(3, 5, 1001, 301)), gray, green, expectedGreen;
    mv::convertToGray(view, gray, 28);
    EXPECT_EQ(cv::norm(gray, referenceGray(view, 28), cv::NORM_INF), 0);
    mv::extractGreenChannel(view, green);
    cv::extractChannel(view, expectedGreen, 1);
    EXPECT_EQ(cv::norm(green, expectedGreen, cv::NORM_INF), 0);

    // Converting into the source matrix itself is safe.
    cv::Mat inPlace = page.clone();
    mv::convertToGray(inPlace, inPlace, 28);
    EXPECT_EQ(cv::norm(inPlace, referenceGray(page, 28), cv::NORM_INF), 0);
}

TEST(ImageKernelsTest, LowContrastBlocksAreCleared) {
    // 45 x 50 image, blocks of 10: a textured block at block (1, 2), flat elsewhere.
    cv::Mat src(45, 50, CV_8UC1, cv::Scalar(120));
    randomImage({10, 10}, CV_8UC1, 3).copyTo(src(cv::Rect(20, 10, 10, 10)));
    src.at<uint8_t>(10, 20) = 0;
    src.at<uint8_t>(11, 21) = 255;
    cv::Mat mask(src.size(), CV_8UC1, cv::Scalar(255));
    mv::clearLowContrastBlocks(src, mask, 10, 15);

    // Block columns overlap their left neighbour's last column and their right
    // neighbour's first: blocks (1, 1) and (1, 3) see the texture too.
    for (int by = 0; by < 4; ++by) {
        for (int bx = 0; bx < 5; ++bx) {
            const bool kept = by == 1 && bx >= 1 && bx <= 3;
            const int x1 = std::min(bx * 10 + 10, 49);
            const cv::Mat block = mask(cv::Range(by * 10, by * 10 + 10), cv::Range(bx * 10, x1));
            EXPECT_EQ(cv::countNonZero(block), kept ? block.total() : 0) << by << "," << bx;
        }
    }
    // Never cleared: the last column and the rows of the last partial block row.
    EXPECT_EQ(cv::countNonZero(mask.col(49)), 45);
    EXPECT_EQ(cv::countNonZero(mask.rowRange(40, 45)), 5 * 50);
}

TEST(ImageKernelsTest, MaskedKernels) {
    const cv::Mat src = randomImage({23, 19}, CV_8UC1, 11);
    cv::Mat mask(src.size(), CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 12, 19)).setTo(1);  // left part only, borders included

    cv::Mat blurred, magnitude, sobelX, sobelY;
    mv::maskedBoxBlur3x3(src, mask, blurred);
    mv::maskedSobelMagnitude(src, mask, magnitude);
    cv::Sobel(src, sobelX, CV_32F, 1, 0, 3);
    cv::Sobel(src, sobelY, CV_32F, 0, 1, 3);
    ASSERT_EQ(magnitude.type(), CV_32FC1);
    for (int y = 0; y < src.rows; ++y) {
        for (int x = 0; x < src.cols; ++x) {
            const bool border = y == 0 || x == 0 || y == src.rows - 1 || x == src.cols - 1;
            const bool inside = !border && mask.at<uint8_t>(y, x);
            int sum = 0;
            if (inside)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += src.at<uint8_t>(y + dy, x + dx);
            EXPECT_EQ(blurred.at<uint8_t>(y, x), inside ? sum / 9 : src.at<uint8_t>(y, x)) << x << "," << y;
            const float gx = sobelX.at<float>(y, x), gy = sobelY.at<float>(y, x);
            EXPECT_FLOAT_EQ(magnitude.at<float>(y, x), inside ? std::sqrt(gx * gx + gy * gy) : 0.0f) << x << "," << y;
        }
    }
}

TEST(ImageKernelsTest, GradientDirectionBins) {
    // The middle row holds a step; the row below can tilt the gradient just
    // below the zero angle.
    struct Case {
        int bottomRight;  // d[x + 1]
        int middleRight;  // m[x + 1]
        int middleLeft;   // m[x - 1]
        int expected;
    };
    const Case cases[] = {
        {0, 255, 0, 1},   // gx > 0, gy = 0: angle 0
        {1, 255, 0, 32},  // gy = -1: angle just below 2 pi
        {0, 0, 255, 17},  // gx < 0: angle pi
        {0, 0, 0, 1},     // no gradient: atan2(0, 0) = 0
    };
    for (const auto& c : cases) {
        cv::Mat src(3, 3, CV_8UC1, cv::Scalar(0));
        src.at<uint8_t>(2, 2) = uint8_t(c.bottomRight);
        src.at<uint8_t>(1, 2) = uint8_t(c.middleRight);
        src.at<uint8_t>(1, 0) = uint8_t(c.middleLeft);
        cv::Mat mask(3, 3, CV_8UC1, cv::Scalar(1)), bins;
        mv::maskedGradientDirection(src, mask, 32, bins);
        EXPECT_EQ(bins.at<uint8_t>(1, 1), c.expected) << c.bottomRight << " " << c.middleRight;
        EXPECT_EQ(cv::countNonZero(bins), bins.at<uint8_t>(1, 1) ? 1 : 0);  // borders stay 0
        mask.at<uint8_t>(1, 1) = 0;
        mv::maskedGradientDirection(src, mask, 32, bins);
        EXPECT_EQ(bins.at<uint8_t>(1, 1), 0);
    }
}

// An image of 100 pixels: `counts` pixels of each level, in row order.
cv::Mat levels(std::initializer_list<std::pair<int, int>> counts) {
    cv::Mat image(10, 10, CV_8UC1);
    int i = 0;
    for (const auto& [level, count] : counts)
        for (int k = 0; k < count; ++k, ++i) image.at<uint8_t>(i / 10, i % 10) = static_cast<uint8_t>(level);
    return image;
}

TEST(ImageKernelsTest, LightOnDarkFromTheMedianAndThePercentiles) {
    struct Case {
        cv::Mat image;
        bool lightOnDark;
    };
    const Case cases[] = {
        {levels({{40, 30}, {200, 70}}), false},          // dark ink on a light ground
        {levels({{40, 70}, {200, 30}}), true},           // light ink on a dark ground
        {levels({{100, 70}, {123, 30}}), false},         // 23 levels: too flat to tell
        {levels({{100, 70}, {124, 30}}), true},          // 24 levels
        {levels({{0, 10}, {29, 50}, {90, 40}}), true},   // median below a third of 0..90
        {levels({{0, 10}, {30, 50}, {90, 40}}), false},  // median at a third
        {levels({{40, 96}, {200, 4}}), true},            // sparse light print: 4 %
        {levels({{40, 99}, {200, 1}}), true},            // the 99th percentile reaches 1 %
        {levels({{40, 4}, {200, 96}}), false},           // sparse dark print
        {randomImage({64, 64}, CV_8UC1, 7), false},      // no ground at either end
        {cv::Mat(10, 10, CV_8UC1, cv::Scalar(0)), false},
        {cv::Mat(), false},
        {cv::Mat(10, 10, CV_8UC3, cv::Scalar(0)), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(mv::isLightOnDark(cases[i].image), cases[i].lightOnDark) << i;
}

}  // namespace
