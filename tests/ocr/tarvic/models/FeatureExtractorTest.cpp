/*
 * Checks the numbers that feature extractors compute from a character box, down to
 * single-precision rounding where the order of operations matters. Small hand-made images give
 * values that can be worked out by hand; random pages are used for the rule that flipped reading
 * equals reading the turned image. Extractors that normalise first cut the box to a square of
 * fixed side, then derive features from it, while the PCA extractor wraps another extractor and
 * projects its output. Results are appended to a caller's list, and input that does not fit must
 * leave that list unchanged.
 */
#include "ocr/tarvic/models/FeatureExtractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <opencv2/core.hpp>

#include "ModelTestSupport.h"
#include "ocr/result/TarvicImageSet.h"

namespace ocr {
namespace {

// When the side equals the box side and the padding is 0, the pixels reach the extractor unscaled,
// which the exact comparisons below rely on.
std::unique_ptr<CharNormalizer> normalizerOf(int32_t dim, int32_t padding) {
    auto n = std::make_unique<CharNormalizer>();
    n->dim = dim;
    n->padding = padding;
    return n;
}

// The direction count goes through its setter because the number of bins is derived from it: 1
// gives 8 bins and 2 gives 4.
std::unique_ptr<DirectionHistogramFeatures> histogram(int32_t dim, int32_t padding, int32_t blockDim,
                                                      int32_t directions) {
    auto f = std::make_unique<DirectionHistogramFeatures>();
    f->normalizer = normalizerOf(dim, padding);
    f->blockDim = blockDim;
    f->setDirections(directions);
    return f;
}

// Takes exactly nine values, row by row. The matrix is not cleared first, so fewer would leave
// pixels unset, and the copy has no bound of its own.
cv::Mat pixels3x3(std::initializer_list<uint8_t> values) {
    cv::Mat m(3, 3, CV_8UC1);
    std::copy(values.begin(), values.end(), m.begin<uint8_t>());
    return m;
}

// One inner pixel (dim 3, no padding, the 3 × 3 box copied unscaled) so that
// every step of the gradient, angle, sine and bin arithmetic shows in the
// values. The expected values come from an independent single-precision
// reference with exactly rounded fused operations.
TEST(DirectionHistogramFeaturesTest, OnePixelGradientGivesTheReferenceValues) {
    struct Case {
        const char* what;
        cv::Mat image;
        int32_t directions;
        bool flipped;
        std::vector<float> expected;
    };
    // The gradients use weights 1, 2, 1, with gx as right minus left and gy as top minus bottom.
    // Here gx = 4 × 255 = 1020. In the mixed image gx = 600 - 180 = 420 and gy = 440 - 400 = 40.
    const cv::Mat edge = pixels3x3({0, 255, 255, 0, 255, 255, 0, 255, 255});
    const cv::Mat diagonal = pixels3x3({255, 255, 255, 0, 255, 255, 0, 0, 255});
    const cv::Mat mixed = pixels3x3({10, 200, 30, 40, 50, 250, 90, 120, 70});
    const Case cases[] = {
        // gx 1020, gy 0: angle 0, all of it in bin 0 (sqrt 1020).
        {"edge 4", edge, 2, false, {31.937437f, 0, 0, 0}},
        {"edge 4 flipped", edge, 2, true, {0, 0, 31.937437f, 0}},
        {"edge 8 flipped", edge, 1, true, {0, 0, 0, 0, 31.937437f, 0, 0, 0}},
        // gx = gy = 765: angle π/4.
        {"diagonal 4", diagonal, 2, false, {27.672432f, 27.672432f, 0, 0}},
        {"diagonal 8", diagonal, 1, false, {0, 32.891842f, 0, 0, 0, 0, 0, 0}},
        {"diagonal 8 flipped", diagonal, 1, true, {0, 0, 0, 0, 0, 32.891846f, 0.0094861872f, 0}},
        // gx 420, gy 40: angle 0.13659096.
        {"mixed 4", mixed, 2, false, {20.444996f, 7.5511165f, 0, 0}},
        {"mixed 8", mixed, 1, false, {18.999435f, 8.9798422f, 0, 0, 0, 0, 0, 0}},
        {"mixed 8 flipped", mixed, 1, true, {0, 0, 0, 0, 18.999435f, 8.9798422f, 0, 0}},
    };
    for (const Case& c : cases) {
        // With one block of one pixel, the feature list is simply the bins of that pixel. Flipping
        // moves the weight by half the bins, from 0 to 2 of 4 or from 0 to 4 of 8.
        const auto f = histogram(3, 0, 1, c.directions);
        const std::vector<float> features = extractCharFeatures(*f, c.image, cv::Rect(0, 0, 3, 3), c.flipped);
        // Must stop the test on a mismatch, as the loop below indexes the expected values by the
        // actual size.
        ASSERT_EQ(features.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < features.size(); ++i) EXPECT_FLOAT_EQ(features[i], c.expected[i]) << c.what << " " << i;
    }
}

TEST(DirectionHistogramFeaturesTest, BlocksTileTheInnerPixels) {
    const cv::Mat white(40, 40, CV_8UC1, cv::Scalar(255));
    // dim 20, padding 1: N - 2 = 20, four blocks of 5 per side.
    for (const auto& [directions, count] : {std::pair{2, 64u}, std::pair{1, 128u}}) {
        // Sixteen blocks times 4 bins give 64 values, times 8 bins give 128. A white page has no
        // gradient, so each value is exactly 0.
        const auto f = histogram(20, 1, 5, directions);
        const std::vector<float> features = extractCharFeatures(*f, white, cv::Rect(5, 5, 20, 20), false);
        ASSERT_EQ(features.size(), count);
        for (float v : features) EXPECT_EQ(v, 0.0f);
    }
    // A side that does not tile leaves the list as it was.
    const auto bad = histogram(20, 1, 6, 2);
    // The marker value shows that a refused extraction neither appends nor clears: 20 is not a
    // multiple of 6.
    std::vector<float> features = {7.0f};
    bad->extract(features, TarvicImageSet(white, white, white), cv::Rect(5, 5, 20, 20), false);
    EXPECT_EQ(features, std::vector<float>{7.0f});
}

TEST(DirectionHistogramFeaturesTest, FlippedFeaturesAreThoseOfTheImageTurnedByAHalfTurn) {
    // A fixed seed keeps the pages the same from run to run.
    cv::RNG rng(23);
    for (int trial = 0; trial < 6; ++trial) {
        cv::Mat page(37, 41, CV_8UC1);
        // The upper bound is exclusive, so 256 yields the full range 0 to 255.
        rng.fill(page, cv::RNG::UNIFORM, 0, 256);
        cv::Mat turned;
        // A negative flip code mirrors both axes, which is a turn by 180 degrees.
        cv::flip(page, turned, -1);
        const cv::Rect box(3 + trial, 2 + trial / 2, 20, 20);
        // The far corner of the box becomes its near corner. In trial 0 the box at (3, 2) moves to
        // (41 - 3 - 20, 37 - 2 - 20) = (18, 15).
        const cv::Rect turnedBox(page.cols - box.x - box.width, page.rows - box.y - box.height, 20, 20);
        const auto f = histogram(20, 1, 5, trial % 2 == 0 ? 1 : 2);
        const std::vector<float> flipped = extractCharFeatures(*f, page, box, true);
        const std::vector<float> upright = extractCharFeatures(*f, turned, turnedBox, false);
        ASSERT_EQ(flipped.size(), upright.size());
        for (size_t i = 0; i < flipped.size(); ++i) {
            // The tolerance is relative for values above 1 and absolute below, since the two ways
            // round sum the same terms in a different order and may round differently.
            EXPECT_NEAR(flipped[i], upright[i], 1e-5f * std::max(1.0f, std::abs(upright[i]))) << trial << " " << i;
        }
    }
}

TEST(MinMaxFeaturesTest, PixelsAreScaledIntoTheRangeInReadingOrder) {
    MinMaxFeatures f;
    f.normalizer = normalizerOf(2, 0);
    f.min = -1.0f;
    f.max = 1.0f;
    // The scale factor is slightly more than 1/255, so white comes out just above the upper end of
    // the range, at 1.0000001; the result is not clamped.
    const cv::Mat image = (cv::Mat_<uint8_t>(2, 2) << 255, 0, 128, 51);
    const std::vector<float> upright = extractCharFeatures(f, image, cv::Rect(0, 0, 2, 2), false);
    // fma(2 × 0.003921569, pixel, -1).
    EXPECT_EQ(upright, (std::vector<float>{1.0000001f, -1.0f, 0.0039216280f, -0.59999996f}));
    const std::vector<float> flipped = extractCharFeatures(f, image, cv::Rect(0, 0, 2, 2), true);
    EXPECT_EQ(flipped, (std::vector<float>{upright[3], upright[2], upright[1], upright[0]}));
}

TEST(PlainFeaturesTest, BoxPixelsInReadingOrderClippedToTheImage) {
    PlainFeatures f;
    // The box at (1, 0) of size 3 × 2 covers 2 3 4 and 6 7 8. The one at (2, 1) reaches past the
    // edges and shrinks to 2 × 2, so the feature count depends on the clipping; a box wholly
    // outside gives none.
    const cv::Mat image = (cv::Mat_<uint8_t>(3, 4) << 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    EXPECT_EQ(extractCharFeatures(f, image, cv::Rect(1, 0, 3, 2), false), (std::vector<float>{2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(extractCharFeatures(f, image, cv::Rect(1, 0, 3, 2), true), (std::vector<float>{8, 7, 6, 4, 3, 2}));
    EXPECT_EQ(extractCharFeatures(f, image, cv::Rect(2, 1, 5, 5), false), (std::vector<float>{7, 8, 11, 12}));
    EXPECT_TRUE(extractCharFeatures(f, image, cv::Rect(5, 5, 2, 2), false).empty());
    // Only the processed image is read.
    const cv::Mat other(3, 4, CV_8UC1, cv::Scalar(99));
    // The processed image is the third argument of the image set, so the first pixel must read 1
    // and not 99.
    std::vector<float> features;
    f.extract(features, TarvicImageSet(other, other, image), cv::Rect(0, 0, 1, 1), false);
    EXPECT_EQ(features, std::vector<float>{1});
}

TEST(PcaFeaturesTest, ProjectsTheCentredInnerFeatures) {
    PcaFeatures f;
    f.featureExtractor = std::make_unique<PlainFeatures>();
    f.dimIn = 3;
    f.dimOut = 2;
    f.mean = {1.0f, 2.0f, 3.0f};
    // Stored row by row, one row of input weights per output: (1, 0.5, -2) and then (0, 3, 0.25).
    f.pca = {1.0f, 0.5f, -2.0f, 0.0f, 3.0f, 0.25f};
    const cv::Mat image = (cv::Mat_<uint8_t>(1, 3) << 5, 10, 20);
    // c = (4, 8, 17): (4 + 4 - 34, 24 + 4.25).
    EXPECT_EQ(extractCharFeatures(f, image, cv::Rect(0, 0, 3, 1), false), (std::vector<float>{-26.0f, 28.25f}));
    // Flipped goes to the inner extractor: c = (19, 8, 2).
    EXPECT_EQ(extractCharFeatures(f, image, cv::Rect(0, 0, 3, 1), true), (std::vector<float>{19.0f, 24.5f}));

    // Accumulated from 0 in order by fused multiply-add: 1e8 + 1 - 1e8 = 0 in
    // single precision, where a sum in another order would give 1.
    PcaFeatures order;
    order.dimIn = 3;
    order.dimOut = 1;
    order.mean = {0, 0, 0};
    order.pca = {1.0f, 1.0f, -1.0f};
    std::vector<float> out;
    // Neighbouring floats near 1e8 are 8 apart, so adding 1 is lost at once and the subtraction
    // leaves 0. The projection is called directly and needs no inner extractor.
    order.project(out, {1e8f, 1.0f, 1e8f});
    EXPECT_EQ(out, std::vector<float>{0.0f});

    // Has to exist before the call whose warning it records. Two inputs for a projection of three
    // add nothing to the output and log one warning.
    testing::LogCapture log;
    std::vector<float> kept = {42.0f};
    f.project(kept, {1.0f, 2.0f});
    EXPECT_EQ(kept, std::vector<float>{42.0f});
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "44:invalid PCA input dim 2, should be 3");
    EXPECT_EQ(log.levels[0], qzx::kLogWarning);
}

}  // namespace
}  // namespace ocr
