/*
 * Checks how the mean colour of an image turns into correction factors per channel, and how these
 * reach a gray converter. An analysis samples the image at a given step and yields means, damped
 * factors, a luma value and a contrast stretch scale; the result is then passed to
 * channelMultipliers or applyToConverter. The histogram analyzer and the glare analyzer share the
 * factor arithmetic but differ in the pixel count and in stretching. Images without three or four
 * channels give a null result, an error code and a log message.
 */
#include "core/imaging/WhiteBalanceAnalyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/Log.h"

namespace {

// The fourth value is alpha for four-channel images; OpenCV ignores it when there are three.
cv::Mat solid(cv::Size size, int b, int g, int r, int channels = 3) {
    return cv::Mat(size, CV_8UC(channels), cv::Scalar(b, g, r, 255));
}

TEST(WhiteBalanceAnalyzerTest, WorkedExampleFactorsAndMultipliers) {
    // Both analyzers derive the same factors from the same means.
    mv::WhiteBalanceAnalyzer histogramAnalyzer(0.01f);
    mv::GlareAnalyzer glareAnalyzer;
    // The cast gives both list elements the same pointer type, without which the list's type could
    // not be deduced.
    for (mv::WhiteBalanceAnalyzer* analyzer : {&histogramAnalyzer, static_cast<mv::WhiteBalanceAnalyzer*>(&glareAnalyzer)}) {
        for (int channels : {3, 4}) {
            int error = -1;
            const WhiteBalanceAnalysisResult* result = analyzer->analyze(solid({40, 30}, 50, 100, 150, channels), 2, error);
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(error, 0);
            EXPECT_EQ(result->meanR_, 150);
            EXPECT_EQ(result->meanG_, 100);
            EXPECT_EQ(result->meanB_, 50);
            // Gray is (50 + 100 + 150) / 3 = 100, so the ratios gray / mean are 2/3 for red, 1 for
            // green and 2 for blue. Blue is furthest from 1, by 1.0, and is damped to 0.4, so k =
            // 0.4. Red becomes 1 - 0.4 / 3 = 13/15 and blue 1 + 0.4 = 1.4.
            EXPECT_NEAR(result->factorR_, 13.0 / 15.0, 1e-6);
            EXPECT_NEAR(result->factorG_, 1.0, 1e-7);
            EXPECT_NEAR(result->factorB_, 1.4, 1e-6);
            // The weighted sum is 28050, and the integer shift drops the fraction: 109, not
            // 109.57.
            EXPECT_FLOAT_EQ(result->meanLuma_, (28 * 50 + 151 * 100 + 77 * 150) >> 8);

            mv::ChannelMultipliers m;
            analyzer->channelMultipliers(*result, {1.0f, 1.0f, 1.0f}, m);
            // Integer multipliers are in units of 1/256, rounded: 1.4 * 256 = 358.4 gives 358 and
            // 13/15 * 256 = 221.9 gives 222.
            EXPECT_EQ(m.bInt, 358);
            EXPECT_EQ(m.gInt, 256);
            EXPECT_EQ(m.rInt, 222);
            // The extra gains come in the order blue, green, red and multiply the factors: 1.4 *
            // 0.5 = 0.7 for blue.
            analyzer->channelMultipliers(*result, {0.5f, 2.0f, 1.0f}, m);
            EXPECT_EQ(m.bInt, 179);
            EXPECT_EQ(m.gInt, 512);
            EXPECT_FLOAT_EQ(m.b, 0.7f);
        }
    }
    // Step 2 over a 40 x 30 image samples 20 x 15 pixels; the glare analyzer keeps no count.
    int error;
    EXPECT_EQ(histogramAnalyzer.analyze(solid({40, 30}, 1, 2, 3), 2, error)->pixelCount_, 300u);
    // Odd sizes round up, because column 40 and row 30 are still sampled.
    EXPECT_EQ(histogramAnalyzer.analyze(solid({41, 31}, 1, 2, 3), 2, error)->pixelCount_, 21u * 16u);
    EXPECT_EQ(glareAnalyzer.analyze(solid({40, 30}, 1, 2, 3), 2, error)->pixelCount_, 0u);
}

TEST(WhiteBalanceAnalyzerTest, NeutralAndMissingChannels) {
    mv::WhiteBalanceAnalyzer analyzer(0.01f);
    int error;
    const WhiteBalanceAnalysisResult* neutral = analyzer.analyze(solid({16, 16}, 90, 90, 90), 1, error);
    // Equal means deviate by 0 from gray, and 0.4 / 0 has no usable value, so the factors have to
    // be exactly 1 here.
    EXPECT_DOUBLE_EQ(neutral->factorB_, 1.0);
    EXPECT_DOUBLE_EQ(neutral->factorG_, 1.0);
    EXPECT_DOUBLE_EQ(neutral->factorR_, 1.0);

    // A channel without signal keeps factor 1 and does not count for the damping:
    // means R 150, G 50 give gray 66.67, ratios 0.444 and 1.333; d = 0.556, k = 0.72.
    const WhiteBalanceAnalysisResult* noBlue = analyzer.analyze(solid({16, 16}, 0, 50, 150), 1, error);
    EXPECT_DOUBLE_EQ(noBlue->factorB_, 1.0);
    // Gray still divides by three although blue is 0; only the damping leaves blue out. The
    // factors come to 0.6 for red and 1.24 for green.
    const double gray = 200.0 / 3.0, k = 0.4 / (1.0 - gray / 150.0);
    EXPECT_NEAR(noBlue->factorR_, 1.0 + k * (gray / 150.0 - 1.0), 1e-5);
    EXPECT_NEAR(noBlue->factorG_, 1.0 + k * (gray / 50.0 - 1.0), 1e-5);
}

// The scale is 255 / (high bound - low bound). The analyzer's 0.01 is the share of pixels that
// must be reached from either end of the histogram before a level becomes a bound.
TEST(WhiteBalanceAnalyzerTest, PercentileBoundsGiveTheStretchScale) {
    mv::WhiteBalanceAnalyzer analyzer(0.01f);
    int error;
    // One gray level: the low bound is capped at 50, the high bound floored at 205.
    EXPECT_FLOAT_EQ(analyzer.analyze(solid({20, 20}, 128, 128, 128), 1, error)->stretchScale_, 255.0f / 155.0f);

    // 2 % of the pixels at 0 and 2 % at 255 in every channel: bounds 0 and 255.
    cv::Mat image = solid({100, 50}, 128, 120, 140);
    // One row is 100 of 5000 pixels, 2 %, and so exceeds the 1 % share.
    image.rowRange(0, 1).setTo(cv::Scalar::all(0));
    image.rowRange(1, 2).setTo(cv::Scalar::all(255));
    EXPECT_FLOAT_EQ(analyzer.analyze(image, 1, error)->stretchScale_, 1.0f);

    // 0.5 % at each end is below the share: the bounds come from the body of
    // the histogram (levels 30 and 230 hold 10 % each).
    image = solid({200, 100}, 128, 128, 128);
    image.rowRange(0, 10).setTo(cv::Scalar::all(30));
    image.rowRange(10, 20).setTo(cv::Scalar::all(230));
    // Half a row is 100 of 20000 pixels, 0.5 %. The count passes 1 % at level 30 from below and at
    // 230 from above, giving 255 / 200.
    image.row(20).colRange(0, 100).setTo(cv::Scalar::all(0));
    image.row(21).colRange(0, 100).setTo(cv::Scalar::all(255));
    EXPECT_FLOAT_EQ(analyzer.analyze(image, 1, error)->stretchScale_, 255.0f / 200.0f);
}

TEST(WhiteBalanceAnalyzerTest, NonColourImagesAreRefused) {
    std::vector<std::string> messages;
    qzx::setLogSink([&](int level, const std::string&, const std::string& message) {
        if (level == 4) messages.push_back(message);
    });
    mv::WhiteBalanceAnalyzer analyzer(0.01f);
    mv::GlareAnalyzer glare;
    for (int channels : {1, 2}) {
        const cv::Mat image(8, 8, CV_8UC(channels), cv::Scalar::all(100));
        int error = 0;
        EXPECT_EQ(analyzer.analyze(image, 2, error), nullptr);
        EXPECT_EQ(error, mv::kWhiteBalanceNotColor);
        error = 0;
        EXPECT_EQ(glare.analyze(image, 2, error), nullptr);
        EXPECT_EQ(error, 7);
    }
    // Removed before the ASSERT, since the sink writes to the local vector. Two analyzers times
    // two channel counts make the four messages.
    qzx::setLogSink(nullptr);
    ASSERT_EQ(messages.size(), 4u);
    for (const auto& m : messages) EXPECT_EQ(m, "Image is not in BGR or BGRA mode");
}

TEST(WhiteBalanceAnalyzerTest, FactorsFoldIntoConverterWeights) {
    mv::WhiteBalanceAnalyzer analyzer(0.01f);
    int error;
    const WhiteBalanceAnalysisResult result = *analyzer.analyze(solid({10, 10}, 50, 100, 150), 1, error);

    Ref<mv::PixelConverter> plain = mv::makeGrayConverter();
    analyzer.applyToConverter(result, plain.get());
    EXPECT_EQ(plain->bFactor(), 39);  // 28 * 1.4 = 39.2
    EXPECT_EQ(plain->gFactor(), 151);
    EXPECT_EQ(plain->rFactor(), 67);  // 77 * 13 / 15 = 66.7
    // The factors go into the working weights, so the hash, built from the original ones, stays
    // the same.
    EXPECT_EQ(plain->hash(), 0x11C974Du);

    // The last argument switches contrast stretching on, which lets stretchScale_ multiply all
    // three weights.
    Ref<mv::PixelConverter> stretched(new mv::MultiplicativePixelConverter(28, 151, 77, 0, nullptr, true));
    analyzer.applyToConverter(result, stretched.get());
    const double scale = result.stretchScale_;
    EXPECT_EQ(stretched->gFactor(), static_cast<int>(std::floor(151 * scale + 0.5)));
    // Factor and scale are multiplied first and rounded once; the 39 from above is not reused.
    EXPECT_EQ(stretched->bFactor(), static_cast<int>(std::floor(28 * 1.4 * scale + 0.5)));

    // The glare analyzer never stretches.
    mv::GlareAnalyzer glare;
    Ref<mv::PixelConverter> glareConverter(new mv::MultiplicativePixelConverter(28, 151, 77, 0, nullptr, true));
    glare.applyToConverter(result, glareConverter.get());
    EXPECT_EQ(glareConverter->bFactor(), 39);
    EXPECT_EQ(glareConverter->gFactor(), 151);

    analyzer.applyToConverter(result, nullptr);  // nothing to adjust
}

}  // namespace
