// The runner and its coordinator driven as an application drives them:
// recognizers in a collection, a runner with delegates, images and strings
// handed over from the application's threads.

#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/CommonFramework/API/ApiTestImages.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"
#include "RunnerTestFakes.h"
#include "platform/dispatch/Semaphore.h"

namespace {

using namespace runnertest;
using Events = std::vector<std::string>;

// The processing queues are static and outlive a test. TearDown runs after the locals of the test
// body are destroyed, so this flush also covers the shutdown of a coordinator whose runner went
// out of scope there, and no work leaks into the next test.
class RecognizerRunnerTest : public ::testing::Test {
protected:
    void TearDown() override { flushQueues(); }
};

// Five threads race to hand over the first image. How many frames get dropped depends on timing,
// so the test checks sums and the single initialisation rather than an exact number of recognised
// frames.
TEST_F(RecognizerRunnerTest, ConcurrentFirstImagesInitialiseOnceAndSeedTheGenerator) {
    // Takes the first value that follows seed 4 as the reference, then moves the generator to
    // another seed. The probe's first rand() can match the reference only if initialisation seeded
    // the generator with 4 again.
    std::srand(4);
    const int seeded = std::rand();
    std::srand(12345);

    auto probe = FrameProbe::create();
    auto runner = QZVRecognizerRunner::create(collectionOf({probe}));
    std::vector<std::thread> threads;
    // The index is captured by value because the loop variable changes while the threads start;
    // the runner is captured by reference and outlives the join below.
    for (int i = 0; i < 5; ++i) threads.emplace_back([&, i] { runner->processImage(plainImage(i)); });
    for (auto& thread : threads) thread.join();
    flushQueues();

    EXPECT_EQ(probe->native().initializations, 1);
    EXPECT_EQ(probe->native().terminations, 0);
    EXPECT_EQ(probe->native().firstRand, seeded);
    const QZVCoordinator& coordinator = *runner->coordinator();
    EXPECT_EQ(coordinator.analyzedFrames(), 5u);
    // Every image either started a job that recognised a frame, or was dropped.
    EXPECT_EQ(coordinator.processedFrames() + coordinator.droppedFrames(), 5u);
    EXPECT_EQ(uint64_t(probe->native().runs), coordinator.processedFrames());

    // The test still holds the probe, so its counters stay readable after the runner is gone.
    // Termination is queued work and is visible only after the flush.
    runner.reset();
    flushQueues();
    EXPECT_EQ(probe->native().terminations, 1);
    EXPECT_FALSE(probe->native().isInUse());
}

// With the processing queue blocked, the first image is analysed and left waiting, and the second
// takes its place. The run without an image delegate shows that displacement and counting do not
// depend on somebody listening for finished images.
TEST_F(RecognizerRunnerTest, ImageArrivingWhileAnotherWaitsIsDroppedAndRecognisedInstead) {
    for (const bool imageDelegate : {true, false}) {
        SCOPED_TRACE(imageDelegate ? "with image delegate" : "without image delegate");
        auto probe = FrameProbe::create();
        auto runner = QZVRecognizerRunner::create(collectionOf({probe}));
        auto delegate = std::make_shared<RecordingRunnerDelegate>();
        runner->setScanningRecognizerRunnerDelegate(delegate);
        if (imageDelegate) runner->setImageProcessingRecognizerRunnerDelegate(delegate);
        auto first = plainImage(1), second = plainImage(2);
        delegate->names.add(first);
        delegate->names.add(second);

        plat::Semaphore gate(0);
        // Occupies the processing queue until the signal, so neither image can start recognition
        // and the outcome does not depend on timing.
        QZVCoordinator::frameProcessingQueue().async([&] { gate.wait(); });
        offMain([&] {
            runner->processImage(first);
            runner->processImage(second);
        });
        // Both counters are read while the gate is still closed: off the main thread, processImage
        // returns after the analysis of its image, not after the recognition.
        EXPECT_EQ(runner->coordinator()->analyzedFrames(), 2u);
        EXPECT_EQ(runner->coordinator()->droppedFrames(), 1u);
        gate.signal();
        flushQueues();

        EXPECT_EQ(probe->native().frames, (std::vector<std::shared_ptr<QZVImage>>{second}));
        EXPECT_EQ(runner->coordinator()->processedFrames(), 1u);
        // The displaced image is reported first and from the analysis queue, because it is given
        // up there while processing is still blocked. The surviving image is reported after its
        // scan, on the processing queue. The 2 is the numeric value of the state the probe
        // produces by default.
        const Events expected = imageDelegate
                                    ? Events{"image #1@analysis", "scanned 2@processing", "image #2@processing"}
                                    : Events{"scanned 2@processing"};
        EXPECT_EQ(delegate->log.events(), expected);
    }
}

// One recognizer accepts frames and the other strings, so the run counts show which of them an
// input reaches. The string probe produces Uncertain, which appears as 1 in the scan event.
TEST_F(RecognizerRunnerTest, StringGoesToTheStringRecognizersThroughCacheSlotTwo) {
    auto frames = FrameProbe::create();
    auto strings = StringProbe::create(qzx::RecognizerResultState::Uncertain);
    auto runner = QZVRecognizerRunner::create(collectionOf({frames, strings}));
    auto delegate = std::make_shared<RecordingRunnerDelegate>();
    runner->setScanningRecognizerRunnerDelegate(delegate);
    runner->setStringProcessingRecognizerRunnerDelegate(delegate);

    // Off the main thread processString returns once the string is recognised.
    offMain([&] { runner->processString("ABC-123"); });
    EXPECT_EQ(strings->native().strings, (std::vector<std::string>{"ABC-123"}));
    EXPECT_EQ(frames->native().runs, 0);
    // No flush is needed before this check: both reports were delivered before processString
    // returned, the scan ahead of the string.
    EXPECT_EQ(delegate->log.events(), (Events{"scanned 1@processing", "string ABC-123@processing"}));

    // An empty string is neither recognised nor reported.
    offMain([&] { runner->processString(""); });
    flushQueues();
    EXPECT_EQ(strings->native().runs, 1);
    EXPECT_EQ(delegate->log.events().size(), 2u);
    // The processed count covers frames only; the recognised string leaves it at zero.
    EXPECT_EQ(runner->coordinator()->processedFrames(), 0u);
}

TEST_F(RecognizerRunnerTest, MainThreadCallsContinueOnTheAlternateQueue) {
    auto probe = FrameProbe::create();
    auto strings = StringProbe::create();
    auto runner = QZVRecognizerRunner::create(collectionOf({probe, strings}));
    auto delegate = std::make_shared<RecordingRunnerDelegate>();
    runner->setScanningRecognizerRunnerDelegate(delegate);
    runner->setImageProcessingRecognizerRunnerDelegate(delegate);
    auto image = plainImage();
    delegate->names.add(image);

    // Image and string are handed over back to back without a flush in between, so the expected
    // log also checks that they are recognised in the order given.
    runner->processImage(image);  // the test body runs on the main thread
    runner->processString("text");
    flushQueues();
    EXPECT_EQ(probe->native().frames, (std::vector<std::shared_ptr<QZVImage>>{image}));
    EXPECT_EQ(strings->native().strings, (std::vector<std::string>{"text"}));
    // The second scan belongs to the string. It has no finished event of its own because no string
    // delegate was set.
    EXPECT_EQ(delegate->log.events(),
              (Events{"scanned 2@processing", "image #1@processing", "scanned 2@processing"}));

    // A plain image cannot make a frame: the failure is logged, not raised
    // on a worker thread.
    apitest::LogCapture logs;
    runner->processImage(std::make_shared<QZVImage>());
    flushQueues();
    EXPECT_TRUE(logs.contains("NSInternalInconsistencyException", qzx::kLogError));
    // Called elsewhere, it raises to the caller.
    offMain([&] { EXPECT_THROW(runner->processImage(std::make_shared<QZVImage>()), QZVException); });
}

// Follows three images: one cancelled while waiting, one given during the pause and one given
// after resuming. Each is reported finished, but only the last reaches the recognizer.
TEST_F(RecognizerRunnerTest, FrameLeftWaitingByACancelIsReleasedAndLaterImagesAreRecognised) {
    auto probe = FrameProbe::create();
    auto runner = QZVRecognizerRunner::create(collectionOf({probe}));
    auto delegate = std::make_shared<RecordingRunnerDelegate>();
    runner->setScanningRecognizerRunnerDelegate(delegate);
    runner->setImageProcessingRecognizerRunnerDelegate(delegate);
    auto first = plainImage(1), second = plainImage(2), paused = plainImage(3);
    // Neither the copies in this list, which live as long as the loop, nor the names, which keep
    // raw pointers, add to the use count checked below.
    for (const auto& image : {first, second, paused}) delegate->names.add(image);

    plat::Semaphore gate(0);
    QZVCoordinator::frameProcessingQueue().async([&] { gate.wait(); });
    offMain([&] { runner->processImage(first); });
    // The first image has been analysed and waits behind the gate at this point, so the cancel
    // hits a frame that has not started recognition.
    runner->cancelProcessing();
    gate.signal();
    flushQueues();
    // A count of 1 means that the local variable is the last owner, so neither the coordinator nor
    // a queued job still holds the image.
    EXPECT_EQ(first.use_count(), 1) << "the waiting frame was released";

    // While paused an input is only reported finished (from the alternate
    // queue for a call on the main thread).
    runner->coordinator()->processImage(paused);
    flushQueues();

    // Going through the runner lifts the pause. The paused image above was given to the
    // coordinator directly because the runner's own call would have resumed recognition.
    offMain([&] { runner->processImage(second); });  // resumes
    flushQueues();
    EXPECT_EQ(probe->native().frames, (std::vector<std::shared_ptr<QZVImage>>{second}));
    // A frame released by a cancel is reported finished like a dropped one, but it is not counted
    // as dropped.
    EXPECT_EQ(runner->coordinator()->droppedFrames(), 0u);
    EXPECT_EQ(delegate->log.events(), (Events{"image #1@processing", "image #3@alternate", "scanned 2@processing",
                                              "image #2@processing"}));
}

TEST_F(RecognizerRunnerTest, InputsGivenOnTheirOwnQueueRunInlineAndStringsDuringARunWaitForIt) {
    auto frames = FrameProbe::create();
    auto strings = StringProbe::create();
    auto runner = QZVRecognizerRunner::create(collectionOf({frames, strings}));
    apitest::LogCapture logs;

    // The string is handed over from the very queue that recognises it. Waiting there for a job on
    // the same serial queue would block forever, so the work has to run within the call, and its
    // result is visible without a flush.
    offMain([&] { QZVCoordinator::frameProcessingQueue().sync([&] { runner->processString("inline"); }); });
    EXPECT_EQ(strings->native().strings, (std::vector<std::string>{"inline"}));
    EXPECT_TRUE(logs.contains("recognising the string inline"));

    auto image = plainImage();
    // The same situation for an image on the analysis queue. Only the analysis runs inline;
    // recognition still goes to the processing queue, hence the flush before the check.
    offMain([&] { QZVCoordinator::frameAnalysisQueue().sync([&] { runner->processImage(image); }); });
    flushQueues();
    EXPECT_EQ(frames->native().frames, (std::vector<std::shared_ptr<QZVImage>>{image}));
    EXPECT_TRUE(logs.contains("analysing the image inline"));

    // A recognizer's callback that hands over a string: recognised after the run.
    int stringRunsDuringTheRun = -1;
    frames->native().script = [&](qzx::RecognitionContext&) {
        runner->processString("later");
        stringRunsDuringTheRun = strings->native().runs;
    };
    offMain([&] { runner->processImage(plainImage(5)); });
    flushQueues();
    // Only the string "inline" had been recognised when the script looked. Had "later" been
    // recognised inside the callback, the count would be 2.
    EXPECT_EQ(stringRunsDuringTheRun, 1);
    EXPECT_EQ(strings->native().strings, (std::vector<std::string>{"inline", "later"}));
}

// Two semaphores fix the order: the script signals that recognition has begun, the test then
// destroys the runner, and only afterwards is the script let go to look at the cancel flag.
TEST_F(RecognizerRunnerTest, DestroyingTheRunnerDuringARecognitionStopsItAndTerminates) {
    auto probe = FrameProbe::create();
    plat::Semaphore entered(0), release(0);
    bool cancelledWhenReleased = false;
    // The script refers to locals of this test, so the flush further down must come before they go
    // out of scope.
    probe->native().script = [&](qzx::RecognitionContext& context) {
        entered.signal();
        release.wait();
        cancelledWhenReleased = context.isCancelled();
    };
    // Besides the scan and image reports, this delegate accepts failed detections, so a late
    // report of any of these three kinds would show up in the log that has to stay empty.
    auto delegate = std::make_shared<RecordingRunnerDelegate>(kQZVRespondsToDidFailDetection);
    auto runner = QZVRecognizerRunner::create(collectionOf({probe}));
    runner->setScanningRecognizerRunnerDelegate(delegate);
    runner->setImageProcessingRecognizerRunnerDelegate(delegate);
    runner->metadataDelegates()->setDetectionRecognizerRunnerDelegate(delegate);
    // A weak pointer, because a strong one held here would keep the coordinator alive and defeat
    // the check that destroying the runner releases it.
    std::weak_ptr<QZVCoordinator> coordinator = runner->coordinator();

    // Returns while the frame is still being recognised. If it waited for the result, the test
    // would hang, as the script stays blocked until the release below.
    offMain([&] { runner->processImage(plainImage()); });
    // Without this wait the runner could be gone before recognition starts, and the test would not
    // cover an interrupted run.
    entered.wait();
    runner.reset();
    release.signal();
    flushQueues();

    EXPECT_TRUE(cancelledWhenReleased);
    EXPECT_TRUE(coordinator.expired());
    EXPECT_FALSE(probe->native().isInUse());
    EXPECT_EQ(probe->native().terminations, 1);
    EXPECT_TRUE(delegate->log.events().empty()) << "no callback reaches a runner that is gone";
}

// Unlike the preceding test, recognition has not begun when the runner goes away: one image has
// been displaced, the other waits behind the gate.
TEST_F(RecognizerRunnerTest, DestroyingTheRunnerWithInputsQueuedReleasesThem) {
    auto probe = FrameProbe::create();
    auto runner = QZVRecognizerRunner::create(collectionOf({probe}));
    auto first = plainImage(1), second = plainImage(2);

    plat::Semaphore gate(0);
    QZVCoordinator::frameProcessingQueue().async([&] { gate.wait(); });
    offMain([&] {
        runner->processImage(first);
        runner->processImage(second);
    });
    // Weak for the same purpose as above: the test must observe the coordinator's lifetime without
    // extending it.
    std::weak_ptr<QZVCoordinator> coordinator = runner->coordinator();
    runner.reset();
    gate.signal();
    flushQueues();

    EXPECT_TRUE(coordinator.expired());
    // The recognizer is initialised with the first processed input, and the gate kept that from
    // starting before the runner was gone.
    EXPECT_EQ(probe->native().initializations, 0);
    // Both images must be back to a single owner, the local variable, whether they were displaced
    // or still waiting.
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(second.use_count(), 1);
}

// The script raises native callbacks by hand, and the delegate records what arrives as public
// objects. This checks the whole conversion of quads, points, text layout, statistics and glare
// without a real recognizer.
TEST_F(RecognizerRunnerTest, ReportsOfARecognizerReachTheMetadataDelegates) {
    auto probe = FrameProbe::create();
    const Quadrangle document({10, 20}, {50, 20}, {10, 40}, {50, 40});
    ocr::OcrResult text("AB\nCD");
    // Plays the part of a detecting recognizer: one detection start, two finished detections, one
    // text result and one finished recognition. The glare flag is set on the context and not sent
    // through a callback.
    probe->native().script = [&](qzx::RecognitionContext& context) {
        qzx::RecognizerDelegate& d = context.delegate();
        d.onDetectionStarted();
        qzx::DisplayableQuad quad;
        quad.quadrangle = document;
        quad.detectionStatus = 4;  // found, reaching outside the image
        quad.transform = d.computeScreenTransform(context.cameraFrame_->size(), document, document, false);
        d.onQuadDetectionFinished(quad);
        qzx::DisplayablePoints points;
        points.points = {{5, 6}, {7, 8}};
        points.detectionStatus = 1;
        d.onPointsDetectionFinished(points);
        d.onOcrResult(text, "field");
        d.onRecognitionStarted();
        d.onRecognitionFinished({true});
        context.recognitionStatus_ = 1;  // glare
    };
    auto runner = QZVRecognizerRunner::create(collectionOf({probe}));
    // The flags name the optional methods the delegate claims to support. Debug text is included
    // but debug images are not.
    auto delegate = std::make_shared<RecordingRunnerDelegate>(
        kQZVRespondsToDidFinishDetectionWithDisplayableQuad | kQZVRespondsToDidFinishDetectionWithDisplayablePoints |
            kQZVRespondsToDidFailDetection,
        kQZVRespondsToDidOutputDebugText);
    runner->setScanningRecognizerRunnerDelegate(delegate);
    auto& metadata = *runner->metadataDelegates();
    metadata.setDetectionRecognizerRunnerDelegate(delegate);
    metadata.setDebugRecognizerRunnerDelegate(delegate);
    metadata.setOcrRecognizerRunnerDelegate(delegate);
    metadata.setGlareRecognizerRunnerDelegate(delegate);

    offMain([&] { runner->processImage(plainImage(0, {64, 48})); });
    flushQueues();

    // The public status of the quad is 512 although the script sets the native value 4, so this
    // status is translated; the value 1 of the points stays 1. Debug text and glare follow the
    // script's own callbacks and precede the scan report.
    EXPECT_EQ(delegate->log.events(), (Events{"quad 512", "points 1", "ocr field", "debug text", "glare yes",
                                              "scanned 2@processing"}));
    // ASSERT rather than EXPECT, since the element is dereferenced right after; the same holds for
    // the point sets, layouts and texts below.
    ASSERT_EQ(delegate->quads.size(), 1u);
    const QZVDisplayableQuadDetection& quad = *delegate->quads[0];
    // The runner's screen is the identity: the transform normalises to the frame.
    const QZVAffineTransform expected{1.0 / 64, 0, 0, 1.0 / 48, 0, 0};
    // For a frame of 64 by 48, x is scaled by 1/64 and y by 1/48 with no offset: the corner (50,
    // 20) lands at 0.78125 and about 0.417.
    EXPECT_EQ(quad.transform(), expected);
    // An upright document in frame coordinates is named as lying on its side.
    EXPECT_EQ(quad.detectionLocation()->description(), "[(10, 40); (10, 20); (50, 40); (50, 20)]");
    ASSERT_EQ(delegate->pointSets.size(), 1u);
    EXPECT_EQ(delegate->pointSets[0]->points(), (std::vector<cv::Point2d>{{5, 6}, {7, 8}}));

    ASSERT_EQ(delegate->layouts.size(), 1u);
    const QZVOcrLayout& layout = *delegate->layouts[0];
    // The public layout must mirror the native result, so both are walked in step: lines against
    // lines and characters against characters, comparing the rectangles at each level. The native
    // iterators are advanced by hand at the end of each pass.
    ASSERT_EQ(layout.blocks().size(), text.blocks_.size());
    auto nativeLine = text.blocks_.front().lines_.begin();
    for (const auto& line : layout.blocks()[0]->lines()) {
        EXPECT_EQ(line->position()->rect(), QZVOcrLayout::positionFromOcrBox(nativeLine->box_)->rect());
        auto nativeChar = nativeLine->chars_.begin();
        for (const auto& position : line->chars()) {
            EXPECT_EQ(position->character()->position()->rect(),
                      QZVOcrLayout::positionFromOcrBox(nativeChar->char_.box)->rect());
            ++nativeChar;
        }
        ++nativeLine;
    }
    EXPECT_NE(layout.string().find("AB"), std::string::npos);

    // The timings differ from run to run, so the pattern fixes their format, six decimals, and
    // leaves the digits open. regex_match has to cover the entire text, so an additional or
    // missing line fails as well.
    ASSERT_EQ(delegate->texts.size(), 1u);
    // Two finished detections (both found something) after one attempt.
    const std::regex statistics(
        "Last detection time: [0-9]+\\.[0-9]{6} ms\nDetections: successful 2 of 1 attempts\\.\n"
        "Last recognition time: [0-9]+\\.[0-9]{6} ms\nRecognitions: successful 1 of 2 attempts\\.");
    EXPECT_TRUE(std::regex_match(delegate->texts[0], statistics)) << delegate->texts[0];
}

// A failure is reported only if nothing was detected and the image was not shaking. Leaving out
// either condition breaks one of the last two cases.
TEST_F(RecognizerRunnerTest, FailedDetectionIsReportedForGoodFramesWithoutADetectionOnly) {
    struct Case {
        bool detects;
        bool shaking;
        bool reported;
    };
    for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(std::string(c.detects ? "detects" : "no detection") + (c.shaking ? ", shaking" : ""));
        auto probe = FrameProbe::create(qzx::RecognizerResultState::Empty);
        probe->native().script = [&](qzx::RecognitionContext& context) {
            // Status 0 stands for a finished detection that found nothing, 1 for one that found
            // something. The callback is raised in both cases, so the mere call must not count as
            // a detection.
            qzx::DisplayableQuad quad;
            quad.detectionStatus = c.detects ? 1 : 0;
            context.delegate().onQuadDetectionFinished(quad);
        };
        auto runner = QZVRecognizerRunner::create(collectionOf({probe}));
        auto delegate = std::make_shared<RecordingRunnerDelegate>(kQZVRespondsToDidFailDetection);
        runner->metadataDelegates()->setDetectionRecognizerRunnerDelegate(delegate);
        auto image = plainImage();
        // The flag has to be on the image before it is handed over.
        image->setShaking(c.shaking);
        offMain([&] { runner->processImage(image); });
        flushQueues();
        // No scan delegate is set, so the log can hold nothing but the failure, and an empty list
        // means that it was withheld.
        const Events expected = c.reported ? Events{"failed detection"} : Events{};
        EXPECT_EQ(delegate->log.events(), expected);
    }
}

// ---- the coordinator on its own ------------------------------------------------

TEST_F(RecognizerRunnerTest, CollectionModesDecideQualityEstimationAndResultReports) {
    // The first two flags of a case, after the two modes, are the recognizer's own request for
    // quality estimation and the estimation expected from it; the last tells whether a results
    // report should follow the frame report.
    struct Case {
        int64_t estimationMode;
        int64_t debugMode;
        bool recognizerAsksForQuality;
        bool estimation;
        bool resultsReported;
    };
    // With estimation mode 0 the recognizer's request decides; 1 turns estimation on without a
    // request, and 2 turns it off despite one. Debug mode 2 wins over both: in the fifth case mode
    // 1 and a request still give no estimation. Debug modes 1 and 2 also suppress the results
    // report.
    const Case cases[] = {
        {0, 0, false, false, true}, {0, 0, true, true, true},  {1, 0, false, true, true},
        {2, 0, true, false, true},  {1, 2, true, false, false}, {0, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("estimation mode " + std::to_string(c.estimationMode) + ", debug mode " +
                     std::to_string(c.debugMode));
        std::shared_ptr<QZVRecognizer> recognizer;
        if (c.recognizerAsksForQuality) {
            recognizer = QualityProbe::create();
        } else {
            recognizer = FrameProbe::create();
        }
        auto collection = collectionOf({recognizer});
        collection->setFrameQualityEstimationMode(c.estimationMode);
        collection->setRecognitionDebugMode(c.debugMode);
        auto delegate = std::make_shared<RecordingRecognitionDelegate>();
        // The coordinator is created after both modes are set on the collection and is driven
        // without a runner, so its calls to the delegate are seen directly.
        auto coordinator = QZVCoordinator::create(collection, delegate);
        offMain([&] { coordinator->processImage(plainImage()); });
        flushQueues();
        EXPECT_EQ(coordinator->frameQualityEstimation(), c.estimation);
        const Events expected = c.resultsReported ? Events{"frame 2", "results 2"} : Events{"frame 2"};
        EXPECT_EQ(delegate->log.events(), expected);
    }
}

// One coordinator is taken through its states in sequence, and each step relies on the one before.
// The two probes stand for the old and the new recognizer chain, so their counters tell which
// chain was in use.
TEST_F(RecognizerRunnerTest, ResetWaitsForResumeAndReconfigurationRebuildsTheChain) {
    auto first = FrameProbe::create();
    auto second = FrameProbe::create();
    auto delegate = std::make_shared<RecordingRecognitionDelegate>();
    auto coordinator = QZVCoordinator::create(collectionOf({first}), delegate);
    apitest::LogCapture logs;

    // Before the first input a new collection is only stored.
    auto replacement = collectionOf({second});
    coordinator->reconfigureRecognizers(replacement);
    flushQueues();
    EXPECT_TRUE(logs.contains("Recognizer are being applyed before master recognizer is initialized"));
    EXPECT_EQ(coordinator->recognizerCollection(), replacement);
    offMain([&] { coordinator->processImage(plainImage()); });
    flushQueues();
    // The replaced collection was not set up even briefly; the first input initialised the new one
    // straight away.
    EXPECT_EQ(first->native().initializations, 0);
    EXPECT_EQ(second->native().runs, 1);

    coordinator->resetState(false);  // resets are prevented until the first resume
    flushQueues();
    EXPECT_TRUE(second->native().resets.empty());
    coordinator->resumeRecognition();
    // After a resume the reset goes through and passes its soft flag, false, on to the recognizer.
    coordinator->resetState(false);
    flushQueues();
    coordinator->pauseRecognition();
    coordinator->resetState(true);  // paused: does nothing
    flushQueues();
    // Three resets were requested and one arrived. The paused one asked for a hard reset, so it
    // would appear here as true.
    EXPECT_EQ(second->native().resets, (std::vector<bool>{false}));

    // The coordinator is still paused from the step above; without resuming, the next image would
    // be reported finished without being recognised.
    coordinator->resumeRecognition();
    // This time a chain exists, so changing the collection must terminate the old recognizer and
    // initialise the new one for the next image.
    coordinator->reconfigureRecognizers(collectionOf({first}));
    offMain([&] { coordinator->processImage(plainImage()); });
    flushQueues();
    EXPECT_EQ(second->native().terminations, 1);
    EXPECT_EQ(first->native().initializations, 1);
    EXPECT_EQ(first->native().runs, 1);
}

}  // namespace

namespace {

/// Counts the finished reports of every image.
class FinishedImageCounter : public QZVImageProcessingRecognizerRunnerDelegate {
public:
    void recognizerRunnerDidFinishProcessingImage(QZVRecognizerRunner&,
                                                  const std::shared_ptr<QZVImage>& image) override {
        // Reports come from several queues: displaced images from analysis, recognised ones from
        // processing. The map therefore needs a lock.
        std::lock_guard<std::mutex> lock(mutex_);
        ++reports_[image.get()];
    }
    int reportsOf(const QZVImage* image) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Uses find and not the index operator, so that asking about an unreported image does not
        // add an entry for it. The keys are raw addresses, which stay unique because the test
        // keeps every image alive while it counts.
        auto it = reports_.find(image);
        return it == reports_.end() ? 0 : it->second;
    }

private:
    std::mutex mutex_;
    std::map<const QZVImage*, int> reports_;
};

TEST_F(RecognizerRunnerTest, EveryImageOfABurstIsReportedFinishedExactlyOnce) {
    // Bursts from two threads, faster than recognition, with and without
    // quality estimation (a better frame displaces the waiting one, a worse
    // one is refused), with cancels and resets in between.
    for (const bool cancelAndReset : {false, true}) {
        for (const int64_t mode :
             {QZVFrameQualityEstimationModeOff, QZVFrameQualityEstimationModeOn}) {
            SCOPED_TRACE(std::string(cancelAndReset ? "cancel and reset" : "plain") + ", quality mode " +
                         std::to_string(int(mode)));
            auto probe = FrameProbe::create();
            auto collection = collectionOf({probe});
            collection->setFrameQualityEstimationMode(mode);
            auto runner = QZVRecognizerRunner::create(collection);
            auto counter = std::make_shared<FinishedImageCounter>();
            runner->setImageProcessingRecognizerRunnerDelegate(counter);

            // Each thread sends 4 * 12 = 48 images, which makes 96 images for each combination of
            // settings.
            constexpr int kBursts = 4, kPerBurst = 12;
            std::vector<std::shared_ptr<QZVImage>> images[2];
            std::vector<std::thread> threads;
            for (int t = 0; t < 2; ++t) {
                // A thread's list is complete before that thread starts, and each thread reads
                // only its own list, so the lists need no lock. The images are told apart by
                // address, so repeated drawings do no harm.
                for (int i = 0; i < kBursts * kPerBurst; ++i) images[t].push_back(plainImage(t * 1000 + i));
                threads.emplace_back([&, t] {
                    for (int burst = 0; burst < kBursts; ++burst) {
                        for (int i = 0; i < kPerBurst; ++i) {
                            // The index runs through the list burst by burst: image 5 of burst 2
                            // is entry 2 * 12 + 5 = 29.
                            runner->processImage(images[t][burst * kPerBurst + i]);
                            // One thread cancels after its sixth image of each burst and the other
                            // resets after its eighth, so both interruptions fall in the middle of
                            // a burst while the other thread may still be sending.
                            if (cancelAndReset && t == 1 && i == 5) runner->cancelProcessing();
                            if (cancelAndReset && t == 0 && i == 7) runner->resetState();
                        }
                        std::this_thread::yield();
                    }
                });
            }
            for (auto& thread : threads) thread.join();
            flushQueues();

            // Counts images and not reports: an image reported three times adds one to doubled.
            // Separate totals distinguish a lost report from a repeated one.
            int missing = 0, doubled = 0;
            for (const auto& list : images) {
                for (const auto& image : list) {
                    const int reports = counter->reportsOf(image.get());
                    missing += reports == 0;
                    doubled += reports > 1;
                }
            }
            EXPECT_EQ(missing, 0);
            EXPECT_EQ(doubled, 0);
            const QZVCoordinator& coordinator = *runner->coordinator();
            if (!cancelAndReset) {
                EXPECT_EQ(uint64_t(probe->native().runs), coordinator.processedFrames());
            } else {
                // A cancel or reset that lands while a frame is being
                // recognised stops the chain before the recognizer runs; the
                // frame still counts as processed. At most one frame per
                // cancel or reset is cut short.
                EXPECT_LE(uint64_t(probe->native().runs), coordinator.processedFrames());
                // There are four cancels and four resets, so at most 2 * 4 = 8 processed frames
                // may lack a recognizer run. The difference is unsigned; should the preceding
                // check fail, it wraps to a huge value and fails here too.
                EXPECT_LE(coordinator.processedFrames() - uint64_t(probe->native().runs), uint64_t(2 * kBursts));
            }
        }
    }
}

// A frame of another type is recorded as null instead of being skipped, so the list keeps one
// entry for each call and a mismatch shows up in the comparison.
class RecordingFrameProvider : public qzx::ICameraFrameProvider {
public:
    void provideFrame(mv::ICameraFrame& frame) override {
        auto* ios = dynamic_cast<IosCameraFrame*>(&frame);
        images.push_back(ios ? ios->sourceImage().get() : nullptr);
    }
    std::vector<const QZVImage*> images;  // processing queue
};

TEST_F(RecognizerRunnerTest, FrameProviderIsHandedEveryRecognisedFrame) {
    auto probe = FrameProbe::create();
    auto runner = QZVRecognizerRunner::create(collectionOf({probe}));
    RecordingFrameProvider provider;
    // The coordinator is given a plain pointer to a local object, so the test has to keep the
    // provider alive for as long as it is registered.
    runner->coordinator()->setCameraFrameProvider(&provider);
    auto first = plainImage(1), second = plainImage(2);
    offMain([&] { runner->processImage(first); });
    // Draining the queues between the two images keeps the second from displacing the first while
    // that is still waiting.
    flushQueues();
    offMain([&] { runner->processImage(second); });
    flushQueues();
    EXPECT_EQ(provider.images, (std::vector<const QZVImage*>{first.get(), second.get()}));
    // The provider is declared after the runner and so is destroyed before it. Deregistering and
    // then flushing ensures that no queued work still uses the pointer.
    runner->coordinator()->setCameraFrameProvider(nullptr);
    flushQueues();

    EXPECT_EQ(QZVCoordinator::buildVersionString(), QZVKelvatriSDK::buildVersionString());
}

}  // namespace
