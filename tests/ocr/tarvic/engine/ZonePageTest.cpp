// The zone model's page: the paper evened out, the noise smoothed against
// the ink's contrast, the ink stretched to black on white.

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "core/runtime/ResourceBundle.h"
#include "ocr/tarvic/engine/AdvancedImageProcessor.h"
#include "ocr/tarvic/engine/TarvicEngine.h"
#include "ocr/tarvic/engine/TarvicSegmenter.h"
#include "ocr/tarvic/engine/ZonePage.h"

namespace ocr {
namespace {

/// Paper of `paper` with two ink bars of `depth` below it, 8 × 16 pixels
/// each; with `falloff`, the paper and the ink darken linearly from the
/// left edge to `falloff` less at the right edge.
cv::Mat barsPage(double paper, double depth, double falloff = 0) {
    cv::Mat page(48, 96, CV_8UC1);
    for (int y = 0; y < page.rows; ++y) {
        for (int x = 0; x < page.cols; ++x) {
            const bool ink = y >= 16 && y < 32 && ((x >= 16 && x < 24) || (x >= 72 && x < 80));
            const double light = 1.0 - falloff * double(x) / double(page.cols - 1);
            page.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>((ink ? paper - depth : paper) * light);
        }
    }
    return page;
}

TEST(ZonePageTest, SmoothingFollowsTheNoiseAgainstTheInksDepth) {
    struct Case {
        int32_t noise, inkDepth;
        double sigma;
    };
    for (const Case& c : {Case{0, 20, 0.0}, Case{5, 20, 0.5}, Case{10, 20, 1.0}, Case{15, 20, 1.5},
                          Case{20, 20, 2.0}, Case{30, 10, 2.0}, Case{10, 0, 0.0}}) {
        EXPECT_DOUBLE_EQ(zoneSmoothing(c.noise, c.inkDepth), c.sigma) << c.noise << " " << c.inkDepth;
    }
    // Other gains, the cap the same.
    EXPECT_DOUBLE_EQ(zoneSmoothing(10, 20, 1.5), 0.75);
    EXPECT_DOUBLE_EQ(zoneSmoothing(10, 20, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(zoneSmoothing(30, 10, 1.0), 2.0);
    // The engine reads a zone at 1.5, then at 1, then at the archive's 2.
    EXPECT_EQ(std::vector<double>(std::begin(kZoneReadingGains), std::end(kZoneReadingGains)),
              (std::vector<double>{1.5, 1.0, 2.0}));
}

TEST(ZonePageTest, InkComesOutBlackOnWhitePaper) {
    ZoneLevels levels;
    const cv::Mat out = zonePage(barsPage(200, 80), &levels);
    EXPECT_EQ(levels.noise, 0);
    // Measured at half size, smoothed: less than the bars' 80.
    EXPECT_EQ(levels.inkDepth, 56);
    EXPECT_EQ(levels.smoothing, 0.0);
    EXPECT_EQ(out.at<uint8_t>(4, 48), 255) << "paper";
    EXPECT_EQ(out.at<uint8_t>(24, 20), 0) << "the middle of a bar";
    EXPECT_EQ(out.at<uint8_t>(24, 76), 0) << "the middle of the other bar";
}

TEST(ZonePageTest, LightPrintOnADarkGroundIsTurnedDarkFirst) {
    const cv::Mat dark = barsPage(200, 80);
    cv::Mat light;
    cv::bitwise_not(dark, light);
    ZoneLevels fromDark, fromLight;
    const cv::Mat expected = zonePage(dark, &fromDark);
    const cv::Mat out = zonePage(light, &fromLight);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(fromLight.inkDepth, fromDark.inkDepth);
    EXPECT_EQ(light.at<uint8_t>(24, 20), 135) << "the page given is left as it was";
}

TEST(ZonePageTest, LightFallingOffIsTakenOut) {
    // The paper at the right edge (140) is darker than the ink at the left
    // one (160): no single threshold of the page splits them.
    const cv::Mat page = barsPage(200, 40, 0.3);
    ASSERT_LT(page.at<uint8_t>(4, 95), page.at<uint8_t>(24, 20));
    ZoneLevels levels;
    const cv::Mat out = zonePage(page, &levels);
    EXPECT_EQ(levels.inkDepth, 24);
    EXPECT_EQ(out.at<uint8_t>(24, 20), 0);
    EXPECT_EQ(out.at<uint8_t>(24, 76), 0);
    for (int x : {4, 24, 48, 72}) EXPECT_GE(out.at<uint8_t>(4, x), 250) << "paper at " << x;
}

TEST(ZonePageTest, NoisyFaintPageIsSmoothed) {
    // Noise of sigma 20 over ink 30 levels deep.
    cv::Mat page = barsPage(180, 30);
    cv::Mat noise(page.size(), CV_32F);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::NORMAL, 0, 20);
    cv::Mat noisy;
    page.convertTo(noisy, CV_32F);
    cv::Mat(noisy + noise).convertTo(page, CV_8U);
    ZoneLevels levels;
    const cv::Mat out = zonePage(page, &levels);
    EXPECT_EQ(levels.noise, 19);
    EXPECT_EQ(levels.inkDepth, 25);
    EXPECT_DOUBLE_EQ(levels.smoothing, zoneSmoothing(levels.noise, levels.inkDepth));
    EXPECT_DOUBLE_EQ(levels.smoothing, 1.52);
    // Read with less smoothing, the page's levels stay.
    ZoneLevels less;
    const cv::Mat lessSmoothed = zonePage(page, &less, 1.0);
    EXPECT_EQ(less.inkDepth, 25);
    EXPECT_DOUBLE_EQ(less.smoothing, 0.76);
    EXPECT_GT(cv::norm(lessSmoothed, out, cv::NORM_L1), 0.0);
    // The bars stand out of the paper on the smoothed page.
    EXPECT_LT(cv::mean(out(cv::Rect(18, 18, 4, 12)))[0], 40);
    EXPECT_GT(cv::mean(out(cv::Rect(40, 4, 20, 8)))[0], 200);
}

TEST(ZonePageTest, PagesWithoutInkOrTooSmallComeBackAsTheyAre) {
    ZoneLevels levels;
    const cv::Mat blank(40, 60, CV_8UC1, cv::Scalar(190));
    cv::Mat out = zonePage(blank, &levels);
    EXPECT_EQ(levels.inkDepth, 0);
    EXPECT_EQ(cv::norm(out, blank, cv::NORM_INF), 0.0);
    EXPECT_NE(out.data, blank.data) << "a copy";

    const cv::Mat small = barsPage(200, 80)(cv::Rect(14, 14, 7, 7)).clone();
    out = zonePage(small, &levels);
    EXPECT_EQ(levels.inkDepth, 0);
    EXPECT_EQ(cv::norm(out, small, cv::NORM_INF), 0.0);

    const cv::Mat colour(40, 60, CV_8UC3, cv::Scalar(10, 20, 30));
    out = zonePage(colour);
    EXPECT_EQ(out.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(out, colour, cv::NORM_INF), 0.0);
}

TEST(ZonePageTest, FaintestInkThatIsStretched) {
    // Bars 6 levels deep measure 4 (kZoneMinInkDepth) and are stretched.
    ZoneLevels levels;
    const cv::Mat faint = barsPage(200, 6);
    cv::Mat out = zonePage(faint, &levels);
    EXPECT_EQ(levels.inkDepth, 4);
    EXPECT_EQ(out.at<uint8_t>(24, 20), 0);
    EXPECT_EQ(out.at<uint8_t>(4, 48), 255);

    // Measured 3 (bars 6 levels deep under light falling off by a fifth)
    // and 2: the pages stay as they are.
    for (const auto& [fainter, depth] : {std::pair{barsPage(200, 6, 0.2), 3}, std::pair{barsPage(200, 5), 2}}) {
        out = zonePage(fainter, &levels);
        EXPECT_EQ(levels.inkDepth, depth);
        EXPECT_EQ(cv::norm(out, fainter, cv::NORM_INF), 0.0) << depth;
    }
}

TEST(ZonePageTest, NoisyZonePagesAreSegmentedDarker) {
    // Ink at 40 and paper at 220, every other column `swing` levels lighter
    // and darker: the median neighbour step is twice the swing. From a step
    // of 10 on, the zone model's threshold is 0.85 of the printed models'.
    for (const auto& [swing, darker] : {std::pair{4, false}, std::pair{5, true}, std::pair{6, true}}) {
        cv::Mat page(40, 64, CV_8UC1);
        for (int y = 0; y < page.rows; ++y) {
            for (int x = 0; x < page.cols; ++x) page.at<uint8_t>(y, x) = uint8_t((x < 32 ? 40 : 220) + (x % 2 ? swing : -swing));
        }
        ASSERT_EQ(noiseStep(page), 2 * swing);
        const TarvicImageSet images(page, page, page);
        TarvicEngineOptions printed, zone;
        zone.documentType_ = 11;
        const int32_t t = segmentationThreshold(images, printed);
        ASSERT_GT(t, 50) << swing;
        EXPECT_EQ(segmentationThreshold(images, zone), darker ? int32_t(double(t) * 0.85) : t) << swing;
    }
}

class ShownImage : public OcrEngineDelegate {
public:
    void showImage(const cv::Mat& image) override { shown = image.clone(); }
    cv::Mat shown;
};

TEST(ZonePageTest, OnlyTheZoneModelReadsTheRewrittenPage) {
    // The zone model reads the rewritten page in place of the advanced
    // image processing; printed models read their pages as before.
    qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
    TarvicEngine engine;
    const cv::Mat page = barsPage(200, 40, 0.3);
    for (bool advanced : {false, true}) {
        for (uint8_t type : {uint8_t(11), uint8_t(14), uint8_t(15)}) {
            TarvicEngineOptions options;
            options.documentType_ = type;
            options.advancedImageProcessingEnabled_ = advanced;
            ShownImage delegate;
            engine.recognize(page, options, delegate);
            cv::Mat expected = page;
            if (type == 11) {
                expected = zonePage(page);
            } else if (advanced) {
                TarvicImageSet images(page, page, page);
                OcrEngineDelegate plain;
                ASSERT_TRUE(AdvancedImageProcessor::process(images, options, &plain));
                expected = images.processedImage_;
            }
            ASSERT_EQ(delegate.shown.size(), page.size());
            EXPECT_EQ(cv::norm(delegate.shown, expected, cv::NORM_INF), 0.0) << int(type) << " " << advanced;
        }
    }
    qzx::setResourcesBundlePath("");
}

}  // namespace
}  // namespace ocr
