/*
 * Checks how a character box is cut from a page image, scaled and centred in a white square of dim
 * + 2 × padding pixels a side. Several tests use an all-black page, so the part of the result
 * below 255 shows where the scaled cut landed and how large it is. The others compare pixels
 * directly, to show which image of the set is read, that an unscaled cut is copied exactly, and
 * what comes back when a box or the sizes leave nothing to draw.
 */
#include "ocr/tarvic/models/CharNormalizer.h"

#include <gtest/gtest.h>

#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ocr/result/TarvicImageSet.h"

namespace ocr {
namespace {

// The type parameter lets the same settings drive a derived normalizer, so two types can be
// compared on one box. It needs the five fields set below.
template <class T = CharNormalizer>
std::shared_ptr<T> makeNormalizer(int32_t dim, int32_t padding, float margin, bool squaring = false,
                                  bool processed = false) {
    auto n = std::make_shared<T>();
    n->dim = dim;
    n->padding = padding;
    n->margin = margin;
    n->useSquaring = squaring;
    n->useProcessed = processed;
    return n;
}

/// The bounding rectangle of the pixels below 255 (empty when none).
cv::Rect inkBox(const cv::Mat& image) {
    // Any value below 255 counts as ink, even 254, so a grey edge left by the scaling would widen
    // the box and fail an exact comparison.
    cv::Mat mask = image < 255;
    return cv::boundingRect(mask);
}

TEST(CharNormalizerTest, ThinBoxIsScaledIntoACentredColumnWhoseWidthDependsOnTheType) {
    const cv::Mat page(60, 60, CV_8UC1, cv::Scalar(0));
    const TarvicImageSet images(page, page, page);
    const cv::Rect box(10, 10, 10, 40);

    const auto plain = makeNormalizer(20, 2, 0.0f);
    EXPECT_EQ(plain->outputSize(), 24);
    const cv::Mat a = plain->normalize(images, box);
    ASSERT_EQ(a.size(), cv::Size(24, 24));
    ASSERT_EQ(a.type(), CV_8UC1);
    // 0.5 × 10 = 5 columns, 4 after the parity rule, at 2 + 10 - 2.
    EXPECT_EQ(inkBox(a), cv::Rect(10, 2, 4, 20));
    // The column holds pure black: scaling must not blend in the white around it.
    EXPECT_EQ(cv::countNonZero(a == 0), 4 * 20);

    // This type widens narrow boxes. 0.61861414 is the square root of sin(0.25 × π / 2), so the
    // column gets 0.6186 × 20 = 12.4, that is 12 columns, starting at 2 + 10 - 6 = 6. An aspect of
    // 1 stays 1.
    const auto sine = makeNormalizer<SineCharNormalizer>(20, 2, 0.0f);
    EXPECT_FLOAT_EQ(sine->mapAspect(0.25f), 0.61861414f);
    EXPECT_EQ(plain->mapAspect(0.25f), 0.25f);
    EXPECT_EQ(sine->mapAspect(1.0f), 1.0f);
    const cv::Mat b = sine->normalize(images, box);
    EXPECT_EQ(inkBox(b), cv::Rect(6, 2, 12, 20));
    EXPECT_EQ(cv::countNonZero(b == 0), 12 * 20);
}

TEST(CharNormalizerTest, WideBoxTakesTheParityOnItsHeight) {
    const cv::Mat page(60, 60, CV_8UC1, cv::Scalar(0));
    // 40 × 10 with dim 21: fx = fy = 0.525, so the width is 21 and the height
    // (int)5.25 = 5, which the parity rule keeps odd; dy = 10 - 5 / 2 = 8.
    const auto n = makeNormalizer(21, 0, 0.0f);
    const cv::Mat out = n->normalize(page, cv::Rect(5, 5, 40, 10));
    EXPECT_EQ(inkBox(out), cv::Rect(0, 8, 21, 5));
    const cv::Mat even = makeNormalizer(20, 0, 0.0f)->normalize(page, cv::Rect(5, 5, 40, 12));
    // fy = 0.3 × 20 / 12 = 0.5: dh = 6 (even dim keeps it), dy = 10 - 3 = 7.
    EXPECT_EQ(inkBox(even), cv::Rect(0, 7, 20, 6));
}

TEST(CharNormalizerTest, SquaringWithMarginCutsASquareCentredOnTheBox) {
    // Random pixels make a cut that is shifted or resampled differ from the page, which a plain
    // black page would hide.
    cv::Mat page(80, 80, CV_8UC1);
    cv::randu(page, 0, 256);
    // margin (int)(0.1 × 30) = 3: the cut is 16 × 36 at (17, 17), widened to
    // 36 × 36 at (7, 17); with dim 36 it is copied unscaled.
    const auto n = makeNormalizer(36, 0, 0.1f, true);
    const cv::Mat out = n->normalize(page, cv::Rect(20, 20, 10, 30));
    ASSERT_EQ(out.size(), cv::Size(36, 36));
    EXPECT_EQ(cv::countNonZero(out != page(cv::Rect(7, 17, 36, 36))), 0);
}

TEST(CharNormalizerTest, CutsFromTheProcessedImageOnlyWhenAsked) {
    const cv::Mat gray(40, 40, CV_8UC1, cv::Scalar(10));
    const cv::Mat processed(40, 40, CV_8UC1, cv::Scalar(200));
    const TarvicImageSet images(gray, gray, processed);
    // The box has the size of dim and there is no padding, so the cut fills the square and the
    // centre pixel shows which image it came from.
    const cv::Rect box(5, 5, 20, 20);
    EXPECT_EQ(makeNormalizer(20, 0, 0.0f)->normalize(images, box).at<uint8_t>(10, 10), 10);
    EXPECT_EQ(makeNormalizer(20, 0, 0.0f, false, true)->normalize(images, box).at<uint8_t>(10, 10), 200);
}

TEST(CharNormalizerTest, BoxPartlyOutsideKeepsTheVisiblePartInPlace) {
    const cv::Mat page(40, 40, CV_8UC1, cv::Scalar(0));
    // Scale is 1 here, so a visible part keeps its offset in the box plus the padding: the first
    // visible column is the box's 10th (0-based) and lands at 10 + 1 = 11.
    const auto n = makeNormalizer(20, 1, 0.0f);
    // The left half of the box lies left of the image: it stays white.
    EXPECT_EQ(inkBox(n->normalize(page, cv::Rect(-10, 5, 20, 20))), cv::Rect(11, 1, 10, 20));
    // The lower quarter lies below it.
    EXPECT_EQ(inkBox(n->normalize(page, cv::Rect(10, 25, 20, 20))), cv::Rect(1, 1, 20, 15));
    // The cut is bounded by the run's input image, not only by the source.
    const cv::Mat small(20, 20, CV_8UC1);
    // The box reaches 30 on both axes and page would hold it, but the first image ends at 20, so
    // 10 × 10 pixels remain.
    const TarvicImageSet images(small, page, page);
    EXPECT_EQ(inkBox(n->normalize(images, cv::Rect(10, 10, 20, 20))), cv::Rect(1, 1, 10, 10));
}

TEST(CharNormalizerTest, NothingToCutGivesTheWhiteSquare) {
    const cv::Mat page(40, 40, CV_8UC1, cv::Scalar(0));
    const cv::Mat empty;
    struct Case {
        const char* what;
        std::shared_ptr<CharNormalizer> normalizer;
        const cv::Mat* image;
        cv::Rect box;
    };
    // Margin -1.0 gives (int)(-1.0 × 10) = -10 on both sides, leaving a width of 10 - 20 = -10.
    // Margin 0.5 widens the box at -50 to the range -55 to -35, still left of the image. The 1 ×
    // 30 box scales to 21 / 30 = 0.7, less than one column.
    const Case cases[] = {
        {"zero width", makeNormalizer(20, 2, 0.0f), &page, cv::Rect(5, 5, 0, 10)},
        {"zero height", makeNormalizer(20, 2, 0.0f), &page, cv::Rect(5, 5, 10, 0)},
        {"outside, odd dim, narrow box", makeNormalizer(21, 2, 0.0f), &page, cv::Rect(100, 100, 1, 30)},
        {"outside to the left", makeNormalizer(20, 0, 0.5f), &page, cv::Rect(-50, 5, 10, 10)},
        {"negative margin", makeNormalizer(20, 0, -1.0f), &page, cv::Rect(5, 5, 10, 10)},
        {"empty image", makeNormalizer(20, 0, 0.0f), &empty, cv::Rect(5, 5, 10, 10)},
    };
    for (const Case& c : cases) {
        const cv::Mat out = c.normalizer->normalize(*c.image, c.box);
        // The size is checked first, so that an image without pixels cannot pass as a white one.
        ASSERT_EQ(out.rows, c.normalizer->outputSize()) << c.what;
        EXPECT_EQ(cv::countNonZero(out != 255), 0) << c.what;
    }
}

// Unlike a box with nothing to cut, a dim of 0 or a negative padding yields an empty image, so a
// caller has to expect both outcomes.
TEST(CharNormalizerTest, SizesNoSquareCanHoldGiveNoImage) {
    const cv::Mat page(40, 40, CV_8UC1, cv::Scalar(0));
    EXPECT_TRUE(makeNormalizer(0, 2, 0.0f)->normalize(page, cv::Rect(5, 5, 10, 10)).empty());
    EXPECT_TRUE(makeNormalizer(20, -1, 0.0f)->normalize(page, cv::Rect(5, 5, 10, 10)).empty());
}

}  // namespace
}  // namespace ocr
