/*
 * Checks the glare measurement from its parts up to whole images: first the rules for threshold
 * and weight, then the pixel product, then the ratio of glare pixels on synthetic pictures. The
 * ratio can be asked for with thresholds derived from the image itself or handed in by the caller,
 * and both routes are covered. Inputs are uniform fills, seeded noise with white patches and a
 * rendered text page, so expected shares follow from pixel counts. The last test fixes what
 * unsupported formats return.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "core/imaging/GlareAnalysis.h"
#include "tests/core/imaging/GeometryTestImages.h"

namespace {

TEST(GlareAnalysis, ThresholdAndWeightRules) {
    EXPECT_FLOAT_EQ(mv::glareThreshold(128.0f, 0.0f), 185.0f);
    EXPECT_FLOAT_EQ(mv::glareThreshold(128.0f, 50.0f), 200.0f);
    EXPECT_NEAR(mv::glareThreshold(160.0f, 0.0f), 8.0f * std::log(10.0f) + 190.0f, 1e-4);  // the jump at 160
    EXPECT_FLOAT_EQ(mv::glareThreshold(240.0f, 0.0f), 241.0f);                           // at least m + 1
    // The cap is applied after the m + 1 floor: a mean of 255 would give 256, yet 245 is returned.
    EXPECT_FLOAT_EQ(mv::glareThreshold(255.0f, 0.0f), 245.0f);                           // never above 245
    EXPECT_FLOAT_EQ(mv::glareThreshold(100.0f, 200.0f), 245.0f);

    struct Case {
        float minMean, maxMean, weight;
    };
    // A minimum-channel mean up to 90 or a maximum-channel mean from 200 gives full weight on its
    // own, and the stronger side wins: {100, 210} yields 1 although 100 alone yields about 0.5. A
    // NaN minimum also yields 1.
    const Case cases[] = {
        {80, 150, 1.0f},    {100, 210, 1.0f}, {NAN, 150, 1.0f}, {90, 150, 1.0f},
        {100, 150, 0.5004f}, {110, 150, 0.0f}, {120, 170, 0.0f}, {120, 190, 0.5f}, {120, 200, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(mv::glareSaturationWeight(c.minMean, c.maxMean), c.weight, 2e-3) << c.minMean << " " << c.maxMean;
}

TEST(GlareAnalysis, MultiplyNormalized) {
    const cv::Mat a = (cv::Mat_<uint8_t>(1, 4) << 255, 128, 100, 0);
    const cv::Mat b = (cv::Mat_<uint8_t>(1, 4) << 255, 255, 100, 255);
    // Products are divided by 255 and rounded: 100 * 100 / 255 = 39.2 becomes 39. Mismatched sizes
    // return an empty matrix instead of throwing.
    const cv::Mat expected = (cv::Mat_<uint8_t>(1, 4) << 255, 128, 39, 0);
    EXPECT_EQ(cv::norm(mv::multiplyNormalized(a, b), expected, cv::NORM_INF), 0.0);
    EXPECT_TRUE(mv::multiplyNormalized(a, cv::Mat(1, 3, CV_8UC1)).empty());
}

TEST(GlareAnalysis, UniformImages) {
    const cv::Mat white(60, 80, CV_8UC3, cv::Scalar::all(255));
    const cv::Mat grey(60, 80, CV_8UC3, cv::Scalar::all(128));
    EXPECT_EQ(mv::estimateGlareRatio(white), 1.0f);
    EXPECT_EQ(mv::estimateGlareRatio(grey), 0.0f);

    const mv::GlareThresholds w = mv::computeGlareThresholds(white);
    EXPECT_FLOAT_EQ(w.threshold, 245.0f);
    EXPECT_FLOAT_EQ(w.weight, 1.0f);  // maximum-channel mean above 200
    const mv::GlareThresholds g = mv::computeGlareThresholds(grey);
    EXPECT_FLOAT_EQ(g.threshold, 185.0f);
    EXPECT_FLOAT_EQ(g.weight, 0.0f);  // 128 and 128: neither dark nor bright

    // The fourth channel is never read.
    cv::Mat greyBgra;
    cv::cvtColor(grey, greyBgra, cv::COLOR_BGR2BGRA);
    greyBgra.setTo(cv::Scalar(128, 128, 128, 255));
    // If alpha counted, its 255 would raise the maximum-channel mean from 128 to 255 and the
    // weight from 0 to 1.
    const mv::GlareThresholds g4 = mv::computeGlareThresholds(greyBgra);
    EXPECT_EQ(g4.threshold, g.threshold);
    EXPECT_EQ(g4.weight, g.weight);
}

TEST(GlareAnalysis, SaturatedPatchGivesItsAreaShare) {
    struct Case {
        cv::Scalar background;
        cv::Rect patch;
    };
    const cv::Size size(200, 150);
    const Case cases[] = {
        {cv::Scalar(100, 100, 100), {20, 30, 60, 50}},   // 10 %
        {cv::Scalar(150, 60, 40), {100, 20, 90, 100}},   // a blue card, 30 %
        {cv::Scalar(60, 150, 200), {0, 0, 200, 15}},     // a beige card, 10 % along the border
    };
    for (const Case& c : cases) {
        cv::Mat image(size, CV_8UC3, c.background);
        // The fixed seed keeps the noise repeatable. The patch must be painted after it to stay at
        // exactly 255.
        cv::RNG(29).fill(image, cv::RNG::NORMAL, c.background, cv::Scalar::all(6));
        image(c.patch).setTo(cv::Scalar::all(255));
        const double share = c.patch.area() / static_cast<double>(size.area());
        // The tolerance of 0.01 allows 300 of the 30000 pixels to differ, for instance along the
        // patch edges.
        EXPECT_NEAR(mv::estimateGlareRatio(image), share, 0.01) << c.background;

        cv::Mat bgra;
        cv::cvtColor(image, bgra, cv::COLOR_BGR2BGRA);
        EXPECT_EQ(mv::estimateGlareRatio(bgra), mv::estimateGlareRatio(image));

        // Values derived once on the whole image apply to its parts.
        const mv::GlareThresholds t = mv::computeGlareThresholds(image);
        EXPECT_NEAR(mv::estimateGlareRatio(image(c.patch), t.threshold, t.weight), 1.0, 1e-6);
    }
}

TEST(GlareAnalysis, IsolatedPixelsAndThresholdsHandedIn) {
    cv::Mat dark(50, 50, CV_8UC3, cv::Scalar(30, 40, 35));
    // One pixel of 2500 would be a share of 0.0004, so the exact zero below requires its complete
    // removal.
    dark.at<cv::Vec3b>(20, 20) = cv::Vec3b(255, 255, 255);
    EXPECT_EQ(mv::estimateGlareRatio(dark), 0.0f);  // the median removes it

    cv::Mat bright(50, 50, CV_8UC3, cv::Scalar::all(250));
    // With weight 0 the threshold decides: 250 lies below 254 but above 200.
    EXPECT_EQ(mv::estimateGlareRatio(bright, 254.0f, 0.0f), 0.0f);
    EXPECT_EQ(mv::estimateGlareRatio(bright, 200.0f, 0.0f), 1.0f);
    EXPECT_EQ(mv::measureGlareRatio(bright, -1.0f, 0.0f), 1.0f);

    // A page of dark text on white paper: the paper is not glare.
    const geometry_test::Page page = geometry_test::renderTextPage({400, 300}, 0.8, 2, 3, 200, 20);
    cv::Mat pageBgr;
    // The conversion is essential, since a single-channel page would score 0 whatever it showed.
    cv::cvtColor(page.gray, pageBgr, cv::COLOR_GRAY2BGR);
    EXPECT_LT(mv::estimateGlareRatio(pageBgr), 0.01f);
}

TEST(GlareAnalysis, RefusesOtherImagesWithoutFailing) {
    // Starting from 0 shows that the call writes both outputs even for a refused image.
    float threshold = 0, weight = 0;
    mv::computeGlareThresholds(cv::Mat(10, 10, CV_8UC1, cv::Scalar(255)), threshold, weight);
    EXPECT_EQ(threshold, 245.0f);
    EXPECT_EQ(weight, 1.0f);
    EXPECT_EQ(mv::estimateGlareRatio(cv::Mat(10, 10, CV_8UC1, cv::Scalar(255))), 0.0f);
    EXPECT_EQ(mv::estimateGlareRatio(cv::Mat()), 0.0f);
    EXPECT_EQ(mv::estimateGlareRatio(cv::Mat(10, 10, CV_32FC3, cv::Scalar::all(1))), 0.0f);
    // Unlike estimateGlareRatio, which accepts BGRA, this function takes no four-channel input, so
    // even pure white gives 0.
    EXPECT_EQ(mv::measureGlareRatio(cv::Mat(10, 10, CV_8UC4, cv::Scalar::all(255))), 0.0f);
}

}  // namespace
