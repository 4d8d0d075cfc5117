/*
 * Checks two recognizers that pick out frames instead of reading them. FrameGrabber hands a frame
 * to a callback when its focus matches the settings, along with the focus flag and quality score,
 * and its own state stays Empty. SuccessFrameGrabber wraps another recognizer, called the slave,
 * passes each frame to it, mirrors its state and keeps a copy of the latest frame that made it
 * Valid. Both must be initialized before they handle frames.
 */
#include "recognition/FrameGrabber.h"

#include <gtest/gtest.h>

#include "RecognitionFakes.h"
#include "core/imaging/FrameQualityEstimator.h"
#include "core/imaging/MatCameraFrame.h"
#include "recognition/SuccessFrameGrabber.h"

namespace qzx {
namespace frame_grabber_test {

using S = RecognizerResultState;

// A good frame is a still image; an ordinary one a shaking live frame.
std::unique_ptr<mv::MatCameraFrame> makeFrame(const cv::Mat& image, bool good, double score,
                                              fq::FrameQualityEstimator* estimator = nullptr, int orientation = 1) {
    mv::MatFrameOptions options;
    options.isStillImage = good;
    options.isShaking = !good;
    options.orientation = orientation;
    auto frame = std::make_unique<mv::MatCameraFrame>(image, options, nullptr, estimator);
    frame->setQuality(score);
    return frame;
}

struct Grab {
    bool focused;
    double quality;
    // Lets whole vectors of grabs be compared, so a missing, extra or wrong call fails the same
    // check.
    bool operator==(const Grab&) const = default;
};

TEST(FrameGrabberTest, PassesFramesThatMatchItsFocusSettings) {
    struct Case {
        bool grabFocused;
        bool grabUnfocused;
        bool good;
        bool passed;
    };
    const cv::Mat image(4, 4, CV_8UC3, cv::Scalar::all(90));
    // A focused frame needs grabFocused and an unfocused one needs grabUnfocused; the other flag
    // makes no difference.
    for (const Case& c : {Case{false, false, true, false}, Case{false, false, false, false},
                          Case{true, false, true, true}, Case{true, false, false, false},
                          Case{false, true, true, false}, Case{false, true, false, true},
                          Case{true, true, false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.grabFocused << c.grabUnfocused << c.good);
        std::vector<Grab> grabs;
        FrameGrabber grabber;
        grabber.settings_.grabFocusedFrames = c.grabFocused;
        grabber.settings_.grabUnfocusedFrames = c.grabUnfocused;
        // The callback runs inside recognize and writes to grabs by reference, so grabs is
        // declared before the grabber and outlives it.
        grabber.settings_.frameCallback = [&](mv::ICameraFrame&, bool focused, double quality) {
            grabs.push_back({focused, quality});
        };
        grabber.initialize();
        RecognitionContext context;
        auto frame = makeFrame(image, c.good, 42.0);
        context.cameraFrame_ = frame.get();
        grabber.recognize(context);
        const std::vector<Grab> expected = c.passed ? std::vector<Grab>{{c.good, 42.0}} : std::vector<Grab>{};
        EXPECT_EQ(grabs, expected);
        EXPECT_EQ(grabber.state(), S::Empty);
    }
}

class FixedEstimator : public fq::FrameQualityEstimator {
public:
    double estimate(mv::ICameraFrame&, cv::Mat*) const override { return 55.0; }
};

TEST(FrameGrabberTest, QualityIsTheStoredOrEstimatedScore) {
    const cv::Mat image(4, 4, CV_8UC3, cv::Scalar::all(90));
    FixedEstimator estimator;
    std::vector<Grab> grabs;
    FrameGrabber grabber;
    grabber.settings_.grabFocusedFrames = true;
    grabber.settings_.grabUnfocusedFrames = true;
    grabber.settings_.frameCallback = [&](mv::ICameraFrame&, bool focused, double quality) {
        grabs.push_back({focused, quality});
    };
    RecognitionContext context;
    auto noEstimator = makeFrame(image, false, -1.0);
    context.cameraFrame_ = noEstimator.get();
    grabber.recognize(context);  // not initialized: nothing passed on
    EXPECT_TRUE(grabs.empty());

    grabber.initialize();
    // The same frame is now passed on. It has no score and no estimator, so the callback gets the
    // stored -1 and the frame is not held back.
    grabber.recognize(context);
    auto estimated = makeFrame(image, false, -1.0, &estimator);
    context.cameraFrame_ = estimated.get();
    grabber.recognize(context);
    EXPECT_EQ(grabs, (std::vector<Grab>{{false, -1.0}, {false, 55.0}}));
    // The estimate is also written back to the frame, so later users find it there.
    EXPECT_EQ(estimated->quality(), 55.0);

    // takeOver of itself keeps it in use; of another terminates that one.
    grabber.takeOver(grabber);
    EXPECT_TRUE(grabber.isInUse());
    // The successor is never initialized by hand; takeOver alone puts it in use.
    FrameGrabber successor;
    successor.takeOver(grabber);
    EXPECT_FALSE(grabber.isInUse());
    EXPECT_TRUE(successor.isInUse());
}

TEST(SuccessFrameGrabberTest, KeepsTheLastFrameOnWhichTheSlaveWasValid) {
    fakes::ScriptedRecognizerEntity slave;
    // Set before the grabber is built, because its constructor takes over the slave's descriptor
    // values.
    slave.descriptor.requiresAutofocus = true;
    // The slave is a local object passed by pointer, so it must outlive the grabber that drives
    // it.
    SuccessFrameGrabber grabber(&slave);
    EXPECT_TRUE(grabber.descriptor.requiresAutofocus);
    EXPECT_EQ(grabber.recognizerId(), slave.recognizerId());
    grabber.initialize();
    EXPECT_TRUE(slave.isInUse());

    // Two Valid frames in a row show that the later replaces the earlier, and the closing
    // Uncertain shows that a failure does not discard the kept frame.
    const S script[] = {S::Empty, S::Empty, S::Uncertain, S::Empty, S::Valid, S::Valid, S::Uncertain};
    RecognitionContext context;
    std::vector<std::unique_ptr<mv::MatCameraFrame>> frames;
    for (int i = 0; i < 7; ++i) {
        // Every frame has its own gray level, 10 to 70, so the kept pixels tell which frame they
        // came from: index 5 gives 10 x 6 = 60.
        const cv::Mat image(4, 6, CV_8UC3, cv::Scalar::all(10 * (i + 1)));
        frames.push_back(makeFrame(image, true, 100.0, nullptr, i % 4));
        slave.settings_.produce = script[i];
        context.cameraFrame_ = frames.back().get();
        grabber.recognize(context);
        EXPECT_EQ(grabber.state(), script[i]) << i;
        // The orientation follows every frame, not just the Valid ones, so after the loop it
        // belongs to a later frame than the kept image does.
        EXPECT_EQ(grabber.result_.frameOrientation_, i % 4) << i;
    }
    // The sixth frame (index 5) was the last Valid one; its image is a deep copy.
    ASSERT_FALSE(grabber.result_.successFrame_.empty());
    EXPECT_EQ(grabber.result_.successFrame_.at<cv::Vec3b>(0, 0)[0], 60);
    EXPECT_NE(grabber.result_.successFrame_.data, frames[5]->colorImage().data);

    grabber.reset(true);
    EXPECT_TRUE(grabber.result_.successFrame_.empty());
    EXPECT_EQ(grabber.state(), S::Empty);

    // Terminating the grabber also releases the slave, mirroring initialize.
    grabber.terminate();
    EXPECT_FALSE(slave.isInUse());
    EXPECT_FALSE(grabber.isInUse());
}

TEST(SuccessFrameGrabberTest, WithoutASlaveNothingBreaks) {
    SuccessFrameGrabber grabber(nullptr);
    EXPECT_EQ(grabber.recognizerId(), 0u);
    EXPECT_FALSE(grabber.descriptor.canProcessFrame);
    grabber.initialize();
    RecognitionContext context;
    // The test puts no frame in the context either, so recognize has to return without a slave or
    // a frame and leave the state Empty.
    grabber.recognize(context);
    EXPECT_EQ(grabber.state(), S::Empty);
}

}  // namespace frame_grabber_test
}  // namespace qzx
