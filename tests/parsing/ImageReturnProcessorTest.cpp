// The image-return processor: best frame, glare refusal, preprocess on a
// copy and the JPEG of the kept image.

#include "parsing/ImageReturnProcessor.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/GlareAnalysis.h"
#include "core/imaging/MatCameraFrame.h"
#include "parsing/RecognitionContext.h"

namespace qzx::processor {
namespace {

using Entity = ImageReturnProcessorEntity;

// A printed card: beige with dark text, and optionally a white highlight of
// `glare` x `glare` pixels.
cv::Mat card(int glare = 0, int shade = 0) {
    cv::Mat image(200, 200, CV_8UC3, cv::Scalar(150, 190, 215));
    cv::putText(image, "ID 4711", {20, 80}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(40, 40, 40), 3);
    cv::putText(image, "NAME", {20, 150}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(40, 40, 40), 3);
    if (glare > 0) image(cv::Rect(150, 160, glare, glare)).setTo(cv::Scalar::all(255));
    image.at<cv::Vec3b>(0, 0) = cv::Vec3b(shade, shade, shade);
    return image;
}

class ImageReturnTest : public ::testing::Test {
protected:
    void SetUp() override {
        input.recognitionContext = &context;
        input.imageReturnEnabled = true;
    }
    bool offer(Entity& p, const cv::Mat& image, double quality) {
        input.documentQuality = quality;
        return p.process(input, image, Quadrangle(), Quadrangle());
    }
    RecognitionContext context;
    ProcessorInput input;
};

TEST_F(ImageReturnTest, BestOfTheFirstFramesIsPublishedAndLaterBetterFramesReplaceIt) {
    struct Case {
        std::vector<double> qualities;
        std::vector<int> keptAfter;  // index of the kept frame after each, -1 none
    };
    const Case cases[] = {
        {{10, 30, 20, 25, 40}, {-1, -1, 1, 1, 4}},
        {{10, 20, 30}, {-1, -1, 2}},
        {{0, 0, 0, 0}, {-1, -1, 0, 0}},
        {{-5, 7}, {-1, -1}},
    };
    for (const Case& c : cases) {
        Entity p;
        p.initialize();
        for (size_t i = 0; i < c.qualities.size(); ++i) {
            const cv::Mat image = card(0, static_cast<int>(i));
            EXPECT_FALSE(offer(p, image, c.qualities[i]));
            const int kept = c.keptAfter[i];
            EXPECT_EQ(p.state(), kept < 0 ? ParserResultState::Empty : ParserResultState::Valid) << i;
            if (kept >= 0) {
                EXPECT_EQ(p.result_.image_.rawImage_.at<cv::Vec3b>(0, 0)[0], kept) << i;
            }
        }
    }
}

TEST_F(ImageReturnTest, FrameCountsOfOneAndStillImagesPublishAtOnce) {
    Entity one;
    one.settings_.numberOfFramesRequired = 1;
    one.initialize();
    offer(one, card(0, 1), 3);
    EXPECT_EQ(one.state(), ParserResultState::Valid);

    Entity still;
    still.initialize();
    mv::MatFrameOptions options;
    options.isStillImage = true;
    const cv::Mat image = card(0, 2);
    mv::MatCameraFrame frame(image, options, nullptr, nullptr);
    context.cameraFrame_ = &frame;
    offer(still, image, 5);
    EXPECT_EQ(still.state(), ParserResultState::Valid);
    EXPECT_EQ(still.pImpl_->frameCount_, 0u);
    context.cameraFrame_ = nullptr;

    still.reset(false);
    EXPECT_EQ(still.state(), ParserResultState::Empty);
    EXPECT_DOUBLE_EQ(still.pImpl_->bestQuality_, -1.0);
    EXPECT_TRUE(still.result_.image_.rawImage_.empty());
}

TEST_F(ImageReturnTest, GlareFramesAreRefusedOnlyWhenAskedAndMeasured) {
    // The refusal limit lies between these two highlights.
    const cv::Mat small = card(8);
    const cv::Mat large = card(10);
    auto measure = [](const cv::Mat& m) {
        const float g1 = mv::estimateGlareRatio(m, 250.0f, 1.0f);
        const mv::GlareThresholds own = mv::computeGlareThresholds(m);
        return (3.0f * g1 + mv::estimateGlareRatio(m, own.threshold, own.weight)) * 0.25f;
    };
    ASSERT_LT(measure(small), 0.002f);
    ASSERT_GE(measure(large), 0.002f);

    Entity p;
    p.settings_.detectGlare = true;
    p.settings_.numberOfFramesRequired = 1;
    p.initialize();
    input.glareThreshold = 250.0f;
    input.glareWeight = 1.0f;
    context.delegate().cancel_ = true;
    EXPECT_TRUE(offer(p, large, 50));
    context.delegate().cancel_ = false;
    EXPECT_EQ(context.recognitionStatus_, 1);
    EXPECT_EQ(p.state(), ParserResultState::Empty);
    EXPECT_EQ(p.pImpl_->frameCount_, 0u);

    context.recognitionStatus_ = 0;
    offer(p, small, 50);
    EXPECT_EQ(context.recognitionStatus_, 0);
    EXPECT_EQ(p.state(), ParserResultState::Valid);

    // The measure with the input's values weighs three times the frame's own.
    const cv::Mat highlight = card(14);
    input.glareThreshold = 255.0f;
    const float g1 = mv::estimateGlareRatio(highlight, 255.0f, 1.0f);
    const mv::GlareThresholds own = mv::computeGlareThresholds(highlight);
    const float g2 = mv::estimateGlareRatio(highlight, own.threshold, own.weight);
    // Nothing is glare at the input's level, a little at the frame's own: a
    // quarter of it stays below the limit, an even share would not.
    ASSERT_EQ(g1, 0.0f);
    ASSERT_LT(0.25f * g2, 0.002f);
    ASSERT_GE(0.5f * g2, 0.002f);
    p.reset(false);
    offer(p, highlight, 50);
    EXPECT_EQ(p.state(), ParserResultState::Valid);

    // Without measured glare values no test runs.
    p.reset(false);
    input.glareThreshold = -1.0f;
    input.glareWeight = -1.0f;
    offer(p, large, 50);
    EXPECT_EQ(p.state(), ParserResultState::Valid);
    EXPECT_EQ(context.recognitionStatus_, 0);
}

TEST_F(ImageReturnTest, KeptImageSurvivesTheFrameAndPreprocessLeavesTheFrameAlone) {
    // A camera buffer the frame does not own: the processor keeps its own copy.
    std::vector<uint8_t> buffer(200 * 200 * 3, 77);
    cv::Mat borrowed(200, 200, CV_8UC3, buffer.data());
    Entity p;
    p.settings_.numberOfFramesRequired = 1;
    p.initialize();
    offer(p, borrowed, 1);
    std::fill(buffer.begin(), buffer.end(), 0);
    ASSERT_EQ(p.state(), ParserResultState::Valid);
    EXPECT_EQ(p.result_.image_.rawImage_.at<cv::Vec3b>(10, 10), cv::Vec3b(77, 77, 77));

    // A counted image is shared as long as nothing changes it.
    const cv::Mat counted = card();
    offer(p, counted, 2);
    EXPECT_EQ(p.result_.image_.rawImage_.data, counted.data);

    // The preprocess step works on a copy.
    Entity blur;
    blur.settings_.numberOfFramesRequired = 1;
    blur.settings_.preprocess = [](cv::Mat& m) { m.setTo(cv::Scalar::all(9)); };
    blur.initialize();
    const cv::Mat frame = card();
    const cv::Mat before = frame.clone();
    offer(blur, frame, 1);
    EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0.0);
    EXPECT_EQ(blur.result_.image_.rawImage_.at<cv::Vec3b>(5, 5), cv::Vec3b(9, 9, 9));
}

TEST_F(ImageReturnTest, FinishEncodesAJpegOfTheKeptSizeWhenAsked) {
    Entity p;
    p.settings_.numberOfFramesRequired = 1;
    p.initialize();
    offer(p, card(), 4);
    p.finishResult();
    EXPECT_TRUE(p.result_.image_.encodedImage_.empty());

    p.settings_.encodeImage = true;
    p.finishResult();
    const std::vector<uint8_t>& jpeg = p.result_.image_.encodedImage_;
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    const cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(decoded.size(), cv::Size(200, 200));
    EXPECT_EQ(decoded.channels(), 3);
    // Quality 95 keeps the card close to its pixels.
    EXPECT_LT(cv::norm(decoded, card(), cv::NORM_L1) / (200.0 * 200 * 3), 2.0);

    // Nothing to encode leaves the encoding empty.
    ProcessorImpl<Processors::ImageReturnProcessor>::Result empty;
    Processors::ImageReturnProcessor::encodeResultImage(empty, true);
    EXPECT_TRUE(empty.image_.encodedImage_.empty());
}

TEST_F(ImageReturnTest, SettingsAndLifecycle) {
    Entity p;
    EXPECT_TRUE(p.shouldProcess(input));
    input.imageReturnEnabled = false;
    EXPECT_FALSE(p.shouldProcess(input));
    EXPECT_FALSE(p.isColorDropoutDisabled());
    EXPECT_EQ(p.type, ProcessorType::ImageReturn);
    input.imageReturnEnabled = true;

    p.settings_.numberOfFramesRequired = 1;
    p.initialize();
    offer(p, card(), 30);
    ASSERT_EQ(p.state(), ParserResultState::Valid);

    int calls = 0;
    Processors::ImageReturnProcessor::Settings other;
    other.numberOfFramesRequired = 2;
    other.encodeImage = true;
    other.preprocess = [&](cv::Mat&) { ++calls; };
    p.applySettings(other);
    EXPECT_EQ(p.state(), ParserResultState::Empty);
    EXPECT_EQ(p.settings_.numberOfFramesRequired, 2);
    EXPECT_TRUE(p.settings_.encodeImage);
    offer(p, card(), 5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(p.state(), ParserResultState::Empty);
    offer(p, card(), 4);
    EXPECT_EQ(p.state(), ParserResultState::Valid);
    EXPECT_EQ(calls, 2);  // a frame below the best is prepared too

    p.reconfigure();
    EXPECT_EQ(p.state(), ParserResultState::Empty);
    EXPECT_EQ(p.pImpl_->frameCount_, 0u);
    p.terminate();
    EXPECT_FALSE(p.isInUse());
    // Not in use: process does nothing.
    EXPECT_FALSE(offer(p, card(), 99));
    EXPECT_EQ(p.state(), ParserResultState::Empty);
}

}  // namespace
}  // namespace qzx::processor
