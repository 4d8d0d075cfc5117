/*
 * Checks how FennoraRecognizer turns a camera frame into upright images, hands them to its
 * processors in order and combines their states into its own. Each test builds a Rig, whose
 * constructor registers scripted processors and initializes the recognizer, then calls run with a
 * frame. Processors log their events beside those of the delegate and also record the input of
 * each call, so a test can check both the order of steps and the data passed. A still frame gets
 * through the recognizer's acceptance filter at once, while a lone shaking live frame is refused.
 */
#include "recognition/FennoraRecognizer.h"

#include <deque>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "RecognitionFakes.h"
#include "core/imaging/MatCameraFrame.h"

namespace qzx {
namespace {

using fakes::RecordingDelegate;
using fakes::ScriptedProcessor;
using fakes::ScriptedProcessorEntity;
using S = RecognizerResultState;

// Width and height differ so that a quarter turn shows in the image size: 6 x 4 becomes 4 x 6.
constexpr int kWidth = 6;
constexpr int kHeight = 4;
// The mark lies off both centre lines, so each orientation moves it to a different upright pixel:
// (2, 4), (4, 1), (1, 1) and (1, 2) for orientations 0 to 3.
const cv::Point kMarked(4, 1);
const cv::Vec3b kMarkColor(10, 200, 30);

cv::Mat markedImage() {
    cv::Mat image(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
    image.at<cv::Vec3b>(kMarked) = kMarkColor;
    return image;
}

// A still frame is accepted without any earlier frames to average over, so one run is enough to
// reach the processors.
std::unique_ptr<mv::MatCameraFrame> stillFrame(const cv::Mat& image, int orientation) {
    mv::MatFrameOptions options;
    options.isStillImage = true;
    options.orientation = orientation;
    return std::make_unique<mv::MatCameraFrame>(image, options, nullptr, nullptr);
}

// A recognizer over scripted processors, wired to a recording delegate.
struct Rig {
    // The log and call pointers set here lead back into the rig itself, so a rig must stay where
    // it was built; a copied or moved one would still point into the old object.
    explicit Rig(const std::vector<ScriptedProcessor::Settings>& processors) {
        for (const auto& settings : processors) {
            ScriptedProcessorEntity& p = owned.emplace_back(settings);
            p.settings_.eventLog = &delegate.events;
            p.settings_.calls = &calls;
            recognizer.settings_.processors_.emplace_back(p);
        }
        context.setDelegate(&delegate);
        // Initializing the recognizer also puts its processors in use, so they are registered
        // first.
        recognizer.initialize();
    }
    // The context keeps only the frame's address, so the frame must outlive the call.
    void run(mv::ICameraFrame& frame) {
        context.cameraFrame_ = &frame;
        recognizer.recognize(context);
    }

    // Members are destroyed in reverse order: the recognizer goes before the processors it works
    // with, and the log and call list that the processors point to go last.
    RecordingDelegate delegate;
    std::vector<ScriptedProcessor::Call> calls;
    // A deque keeps references to its elements valid while more are appended; a growing vector
    // would move entities that are already registered with the recognizer.
    std::deque<ScriptedProcessorEntity> owned;
    FennoraRecognizerEntity recognizer;
    RecognitionContext context;
};

// Finds the mark in either kind of image. In a gray one it is the only pixel above zero, so the
// maximum is the mark; a colour one is first reduced to a mask that is 255 only at the exact mark
// colour, because minMaxLoc gives locations for single-channel input only.
cv::Point findMark(const cv::Mat& image) {
    cv::Mat gray = image;
    if (image.channels() == 3) {
        cv::Mat mask;
        cv::inRange(image, cv::Scalar(kMarkColor), cv::Scalar(kMarkColor), mask);
        gray = mask;
    }
    cv::Point location;
    cv::minMaxLoc(gray, nullptr, nullptr, nullptr, &location);
    return location;
}

TEST(FennoraRecognizerTest, UprightImagesAndQuadranglesInEveryOrientation) {
    const cv::Mat image = markedImage();
    for (int orientation = 0; orientation < 4; ++orientation) {
        SCOPED_TRACE(orientation);
        // A colour processor sits between two gray ones, so the check on shared gray data also
        // shows that the gray image survives a colour call in between.
        Rig rig({{.id = 0, .gray = true}, {.id = 1, .gray = false}, {.id = 2, .gray = true}});
        auto frame = stillFrame(image, orientation);
        rig.run(*frame);
        ASSERT_EQ(rig.calls.size(), 3u);

        const bool quarterTurn = orientation == 0 || orientation == 2;
        const Quadrangle expectedLocation = uprightFrameQuadrangle(cv::Size(kWidth, kHeight), orientation);
        for (const ScriptedProcessor::Call& call : rig.calls) {
            EXPECT_EQ(call.image.cols, quarterTurn ? kHeight : kWidth);
            EXPECT_EQ(call.image.rows, quarterTurn ? kWidth : kHeight);
            EXPECT_EQ(call.location, expectedLocation);
            EXPECT_EQ(call.imageCorners, Quadrangle::fromSize(call.image.cols, call.image.rows));

            // The image corners mapped onto the frame quadrangle carry the
            // marked pixel's centre back to where it is in the frame.
            std::vector<cv::Point2f> from;
            std::vector<cv::Point2f> to;
            for (int i = 0; i < 4; ++i) {
                from.emplace_back(call.imageCorners.points_[i]);
                to.emplace_back(call.location.points_[i]);
            }
            const cv::Mat toFrame = cv::getPerspectiveTransform(from, to);
            const cv::Point mark = findMark(call.image);
            std::vector<cv::Point2f> mapped;
            // Quadrangle corners lie on pixel edges, running from 0 to the full width, so the
            // pixel's centre is mapped, not its index. With orientation 3 the mark is at (1, 2):
            // its centre (1.5, 2.5) maps to (6 - 1.5, 4 - 2.5) = (4.5, 1.5), as expected, while
            // the bare index would land on (5, 2).
            cv::perspectiveTransform(std::vector<cv::Point2f>{{mark.x + 0.5f, mark.y + 0.5f}}, mapped, toFrame);
            EXPECT_NEAR(mapped[0].x, kMarked.x + 0.5f, 1e-4);
            EXPECT_NEAR(mapped[0].y, kMarked.y + 0.5f, 1e-4);
        }
        EXPECT_EQ(rig.calls[0].image.channels(), 1);
        EXPECT_EQ(rig.calls[1].image.channels(), 3);
        // One upright gray image per call, shared by the gray processors.
        EXPECT_EQ(rig.calls[0].image.data, rig.calls[2].image.data);
        // Orientation 1 is already upright, so the colour processor must get the frame's own
        // pixels, not a copy.
        if (orientation == 1) {
            EXPECT_EQ(rig.calls[1].image.data, frame->colorImage().data);
        }

        ASSERT_EQ(rig.delegate.quads.size(), 1u);
        EXPECT_EQ(rig.delegate.quads[0].quadrangle, expectedLocation);
        EXPECT_EQ(rig.delegate.quads[0].detectionStatus, 1);
        EXPECT_EQ(rig.delegate.quads[0].detectionCode, 0);
        // The expected value is 6 for all four orientations, so this entry follows the frame's
        // width even after a quarter turn, when the upright image is only 4 wide.
        EXPECT_EQ(rig.delegate.quads[0].transform(0, 0), kWidth);
    }
}

TEST(FennoraRecognizerTest, FrameQuadrangleTable) {
    const cv::Size size(640, 480);
    struct Case {
        int orientation;
        cv::Point ul, ur, ll, lr;
    };
    // Each row gives the frame corners that become the upright image's corners. For orientation 0
    // the upper left is the frame's bottom-left corner (0, 480), which means a clockwise quarter
    // turn. The unknown orientation 9 is treated like 1.
    for (const Case& c : {Case{0, {0, 480}, {0, 0}, {640, 480}, {640, 0}},
                          Case{1, {0, 0}, {640, 0}, {0, 480}, {640, 480}},
                          Case{2, {640, 0}, {640, 480}, {0, 0}, {0, 480}},
                          Case{3, {640, 480}, {0, 480}, {640, 0}, {0, 0}},
                          Case{9, {0, 0}, {640, 0}, {0, 480}, {640, 480}}}) {
        EXPECT_EQ(uprightFrameQuadrangle(size, c.orientation), Quadrangle::fromPoints(c.ul, c.ur, c.ll, c.lr))
            << c.orientation;
    }
    // Sizes beyond 16 bits are clamped.
    EXPECT_EQ(uprightFrameQuadrangle(cv::Size(70000, 10), 1).upperRight().x, 32767);
    // Unlike the quadrangle, which falls back to orientation 1, rotating by an unknown orientation
    // gives an empty image.
    EXPECT_TRUE(rotateFrameUpright(markedImage(), 4).empty());
}

TEST(FennoraRecognizerTest, ProcessorStatesGiveTheRecognizerState) {
    struct Case {
        const char* name;
        std::vector<S> states;
        S expected;
        std::vector<std::string> finished;
    };
    // Uncertain outweighs Valid and Empty, in either order for Empty, and Empty outweighs Valid.
    // Valid needs every processor to be Valid, which also holds when there are none. Only then are
    // the processors told to finish.
    const Case cases[] = {
        {"no processors", {}, S::Valid, {}},
        {"empty then uncertain", {S::Empty, S::Uncertain}, S::Uncertain, {}},
        {"uncertain then empty", {S::Uncertain, S::Empty}, S::Uncertain, {}},
        {"valid then uncertain", {S::Valid, S::Uncertain}, S::Uncertain, {}},
        {"valid then empty", {S::Valid, S::Empty}, S::Empty, {}},
        {"all valid", {S::Valid, S::Valid}, S::Valid, {"finish:0", "finish:1"}},
    };
    const cv::Mat image = markedImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScriptedProcessor::Settings> processors;
        for (std::size_t i = 0; i < c.states.size(); ++i) processors.push_back({.id = int(i), .produce = c.states[i]});
        Rig rig(processors);
        auto frame = stillFrame(image, 1);
        rig.run(*frame);
        EXPECT_EQ(rig.recognizer.state(), c.expected);

        std::vector<std::string> finished;
        // The colon in the prefix matters: it keeps out the recognizer's own closing event, which
        // starts with "finished:".
        for (const std::string& e : rig.delegate.events)
            if (e.rfind("finish:", 0) == 0) finished.push_back(e);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(rig.delegate.events.back(), std::string("finished:") + resultStateName(c.expected));
        for (const ScriptedProcessor::Call& call : rig.calls) {
            EXPECT_EQ(call.input.recognitionContext, &rig.context);
            EXPECT_FALSE(call.input.imageReturnEnabled);
            EXPECT_EQ(call.input.documentQuality, 0.0);
            EXPECT_EQ(call.input.glareThreshold, -1.0f);
            EXPECT_EQ(call.input.glareWeight, -1.0f);
            EXPECT_EQ(call.input.frameIndex, 0xFFFFFFFFu);
        }
    }
}

TEST(FennoraRecognizerTest, EarlyEndsOfARun) {
    const cv::Mat image = markedImage();
    using Events = std::vector<std::string>;

    {
        SCOPED_TRACE("go-on false: nothing processed, the state still recomputed and reported");
        Rig rig({{.id = 0, .produce = S::Empty}, {.id = 1, .produce = S::Empty}});
        // Stored states are set after the rig has initialized and differ from what the processors
        // would produce. Ending up Valid with both processors finished therefore shows that the
        // recognizer used the stored states and ran nothing.
        rig.owned[0].result_.state_ = S::Valid;
        rig.owned[1].result_.state_ = S::Valid;
        rig.delegate.goOn = false;
        auto frame = stillFrame(image, 1);
        rig.run(*frame);
        EXPECT_TRUE(rig.calls.empty());
        EXPECT_EQ(rig.recognizer.state(), S::Valid);
        EXPECT_EQ(rig.delegate.events, (Events{"detectionStarted", "quad", "recognitionStarted", "finish:0",
                                               "finish:1", "finished:Valid"}));
    }
    {
        SCOPED_TRACE("cancelled: the unchanged state is reported");
        Rig rig({{.id = 0, .produce = S::Valid}});
        rig.owned[0].result_.state_ = S::Valid;
        // The processor's stored state is Valid, so recomputing would turn the recognizer Valid;
        // staying Uncertain proves that cancelling skips that step, though the closing report is
        // still sent.
        rig.recognizer.result_.state_ = S::Uncertain;
        rig.delegate.cancel_ = true;
        auto frame = stillFrame(image, 1);
        rig.run(*frame);
        EXPECT_TRUE(rig.calls.empty());
        EXPECT_EQ(rig.recognizer.state(), S::Uncertain);
        EXPECT_EQ(rig.delegate.events,
                  (Events{"detectionStarted", "quad", "recognitionStarted", "finished:Uncertain"}));
    }
    {
        SCOPED_TRACE("a processor asks to stop: no later processor, no state change, no report");
        // The stopping processor does run, as "process:0" shows, but the run ends right after it:
        // the second is not called and even the closing event is left out.
        Rig rig({{.id = 0, .stop = true, .produce = S::Valid}, {.id = 1, .produce = S::Valid}});
        rig.recognizer.result_.state_ = S::Uncertain;
        auto frame = stillFrame(image, 1);
        rig.run(*frame);
        EXPECT_EQ(rig.calls.size(), 1u);
        EXPECT_EQ(rig.recognizer.state(), S::Uncertain);
        EXPECT_EQ(rig.delegate.events, (Events{"detectionStarted", "quad", "recognitionStarted", "process:0"}));
    }
    {
        SCOPED_TRACE("a refused frame: nothing happens");
        Rig rig({{.id = 0, .produce = S::Valid}});
        rig.recognizer.result_.state_ = S::Uncertain;
        mv::MatFrameOptions options;
        // A shaking live frame fails the quality gate, and as the first frame it has no average to
        // be measured against, so it is refused before detection starts.
        options.isShaking = true;
        mv::MatCameraFrame blurry(image, options, nullptr, nullptr);
        rig.run(blurry);
        EXPECT_TRUE(rig.delegate.events.empty());
        EXPECT_EQ(rig.recognizer.state(), S::Uncertain);
    }
    {
        SCOPED_TRACE("not initialized: nothing happens");
        Rig rig({{.id = 0, .produce = S::Valid}});
        // The still frame below would be accepted, so the empty log comes from the terminated
        // recognizer alone.
        rig.recognizer.terminate();
        auto frame = stillFrame(image, 1);
        rig.run(*frame);
        EXPECT_TRUE(rig.delegate.events.empty());
        EXPECT_EQ(rig.recognizer.state(), S::Empty);
    }
}

TEST(FennoraRecognizerTest, LifecycleDrivesTheProcessorsAndTheFilter) {
    Rig rig({{.id = 0}, {.id = 1}});
    EXPECT_TRUE(rig.owned[0].isInUse());
    EXPECT_TRUE(rig.owned[1].isInUse());
    EXPECT_EQ(rig.recognizer.recognizerId(), 43u);
    EXPECT_TRUE(rig.recognizer.descriptor.requiresBGRAFrame);
    EXPECT_FALSE(rig.recognizer.descriptor.canProcessString);

    mv::MatFrameOptions options;
    options.isShaking = true;
    mv::MatCameraFrame blurry(markedImage(), options, nullptr, nullptr);
    rig.run(blurry);
    // Refused frames count too, which gives the reset below something to clear.
    EXPECT_EQ(rig.recognizer.pImpl_->filter.count, 1);

    rig.delegate.events.clear();
    rig.recognizer.result_.state_ = S::Uncertain;
    // The flag is handed on to each processor: false arrives as a soft reset, and reconfigure
    // further down causes a hard one.
    rig.recognizer.reset(false);
    EXPECT_EQ(rig.delegate.events, (std::vector<std::string>{"reset:0:soft", "reset:1:soft"}));
    EXPECT_EQ(rig.recognizer.pImpl_->filter.count, 0);
    EXPECT_EQ(rig.recognizer.state(), S::Empty);

    // Raises the filter count again, so that the zero after reconfigure is not just left over from
    // the reset.
    rig.run(blurry);
    rig.delegate.events.clear();
    rig.recognizer.reconfigure();
    // All processors are reconfigured before the first is reset, so the two steps are not
    // interleaved per processor.
    EXPECT_EQ(rig.delegate.events, (std::vector<std::string>{"reconfigure:0", "reconfigure:1", "reset:0:hard",
                                                            "reset:1:hard"}));
    EXPECT_EQ(rig.recognizer.pImpl_->filter.count, 0);

    rig.recognizer.terminate();
    EXPECT_FALSE(rig.owned[0].isInUse());
    EXPECT_FALSE(rig.recognizer.isInUse());
}

}  // namespace
}  // namespace qzx
