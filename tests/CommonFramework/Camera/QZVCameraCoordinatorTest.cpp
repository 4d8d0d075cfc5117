/*
 * Drives the camera coordinator on a simulated device with one back camera. It follows frames from
 * the video output to the recognizers and results to the delegate, and checks the rule that lets
 * partial results through after a timeout. Work is spread over the session queue, the sample
 * buffer queue, the frame processing queue and the main queue, so the tests flush or settle these
 * before they look at a result. The timeout tests move a manual clock instead of waiting. Several
 * coordinator calls do more once a camera manager is set, and both cases are covered.
 */
#include "CommonFramework/Camera/QZVCameraCoordinator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVBarcodeRecognizer.h"
#include "platform/dispatch/MainQueue.h"
#include "tests/CommonFramework/API/Runner/RunnerTestFakes.h"
#include "tests/CommonFramework/Camera/CameraTestDevices.h"
#include "tests/platform/CaptureTestSources.h"

namespace {

using namespace std::chrono_literals;
using runnertest::collectionOf;
using runnertest::FrameProbe;

// A recognizer that asks for BGRA frames, the counterpart to FrameProbe, which does not.
inline constexpr qzx::Recognizer_v2::Descriptor kBgraFrames{.requiresBGRAFrame = true, .canProcessFrame = true};
using BgraProbe = runnertest::ProbeRecognizer<kBgraFrames>;

// The raw numbers that checkUserCallbackForState() takes for the result states.
constexpr uint8_t kEmpty = 0, kUncertain = 1, kValid = 2, kStageValid = 3;

// Records the texts of Valid barcode results and the queue they came on.
class BarcodeTexts : public runnertest::RecordingRecognitionDelegate {
public:
    explicit BarcodeTexts(std::shared_ptr<QZVBarcodeRecognizer> recognizer) : recognizer_(std::move(recognizer)) {}
    void didOutputResultsWithState(QZVRecognizerResultState state) override {
        if (state != QZVRecognizerResultStateValid) return;
        std::lock_guard<std::mutex> lock(mutex);
        // Sets are used because one code is read in many frames, so repeats of a text count once.
        texts.insert(recognizer_->result()->stringData());
        queues.insert(plat::Queue::currentLabel());
    }

    std::mutex mutex;
    std::set<std::string> texts;
    std::set<std::string> queues;

private:
    // Shared ownership, so the result can be read in any callback that still comes in.
    std::shared_ptr<QZVBarcodeRecognizer> recognizer_;
};

class QZVCameraCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = capture_test::makeTempFolder();
        // A factory is passed and not an open source, so the video is opened only when the factory
        // is called.
        camera_test::installBackCamera(folder, [] {
            return std::make_unique<plat::VideoCaptureSource>(std::string(KELVATRI_SOURCE_DIR) +
                                                              "/examples/camera/sample.avi");
        });
    }

    void TearDown() override {
        // The order matters. The camera is stopped first so that no new frames arrive, then the
        // coordinator is let go and the queues are flushed of blocks already waiting. Only then do
        // the manager and the devices go.
        if (manager) {
            manager->stop();
            settle();
        }
        coordinator.reset();
        runnertest::flushQueues();
        manager.reset();
        camera_test::removeCameras();
    }

    static void settle() {
        // The empty block returns once the blocks queued before it have run. The main queue is
        // drained second because those blocks may have posted to it.
        QZVCameraManager::sessionQueue().sync([] {});
        plat::MainQueue::drain();
    }

    std::shared_ptr<QZVCameraSettings> settings480() {
        auto s = std::make_shared<QZVCameraSettings>();
        s->setCameraPreset(QZVCameraPreset480p);
        return s;
    }

    void makeManager(std::shared_ptr<QZVCameraSettings> s) {
        manager = QZVCameraManager::create(std::move(s), clock);
        // The preview layer gets a fixed size of 320 by 480 and both orientations are 1, portrait.
        // Tests that need another interface orientation set it afterwards.
        manager->createPreviewLayer()->setBounds({0, 0, 320, 480});
        manager->setVideoPreviewOrientation(1);
        manager->setInterfaceOrientation(1);
    }

    /// The timeout rule for `state`, run on the processing queue.
    bool check(uint8_t state) {
        bool answer = false;
        // sync waits for the block, so answer is written before it is returned and the captures by
        // reference stay valid.
        QZVCoordinator::frameProcessingQueue().sync([&] { answer = coordinator->checkUserCallbackForState(state); });
        return answer;
    }
    /// Moves the clock on and lets a timer that fell due run.
    void advance(std::chrono::milliseconds step) {
        clock.advance(step);
        // The empty block queues up behind whatever the timer put there, so its effect can be seen
        // when this returns.
        QZVCoordinator::frameProcessingQueue().sync([] {});
    }
    // The timeout length reaches the coordinator through the recognizer collection. There is no
    // delegate and no camera manager, so check() exercises the rule alone.
    void makeTimeoutCoordinator(double seconds) {
        auto collection = collectionOf({FrameProbe::create()});
        collection->setPartialRecognitionTimeout(seconds);
        coordinator = QZVCameraCoordinator::create(collection, nullptr, {}, clock);
    }

    // Declared ahead of the manager and the coordinator that are handed this clock, so it is
    // destroyed after them.
    plat::ManualClock clock;
    std::string folder;
    std::shared_ptr<QZVCameraManager> manager;
    std::shared_ptr<QZVCameraCoordinator> coordinator;
};

TEST_F(QZVCameraCoordinatorTest, QrVideoThroughTheCameraGivesValidTextsOnTheProcessingQueue) {
    auto recognizer = QZVBarcodeRecognizer::create();
    recognizer->setScanQrCode(true);
    auto texts = std::make_shared<BarcodeTexts>(recognizer);
    auto settings = settings480();
    makeManager(settings);
    manager->setInterfaceOrientation(3);
    coordinator = QZVCameraCoordinator::create(collectionOf({recognizer}), settings, texts);
    coordinator->setCameraManager(manager);
    coordinator->start();
    // Recognition is resumed from the start callback, since resuming is what attaches the
    // coordinator to the manager's video output.
    manager->start([this] { coordinator->resumeRecognition(); });
    settle();
    const auto session = manager->session();
    // Three waits in the order the frames travel: the source has run out, the output has delivered
    // what it held, and the processing queues are empty. Looking earlier could miss a text from
    // the last frames.
    ASSERT_TRUE(plat::MainQueue::runUntil([&] { return session->sourceEnded(); }, 30s));
    ASSERT_TRUE(manager->videoDataOutput()->waitUntilIdle(30s));
    runnertest::flushQueues();

    std::lock_guard<std::mutex> lock(texts->mutex);
    EXPECT_EQ(texts->texts, (std::set<std::string>{"KELVATRI LIVE ONE", "https://example.org/live/2"}));
    // A single label in the set means that no Valid result came on another queue.
    EXPECT_EQ(texts->queues, std::set<std::string>{QZVCoordinator::kFrameProcessingQueueLabel});
    EXPECT_GT(coordinator->processedFrames(), 0u);
}

// The same buffer is processed twice with the camera state changed in between. Differences between
// the two frames can therefore come only from the state read while each is processed.
TEST_F(QZVCameraCoordinatorTest, FramesCarryFocusShakeRegionOrientationAndMirroring) {
    auto probe = FrameProbe::create();
    auto settings = settings480();
    makeManager(settings);
    coordinator = QZVCameraCoordinator::create(collectionOf({probe}), settings, {}, clock);
    coordinator->setCameraManager(manager);
    coordinator->resumeRecognition();
    // cv::Mat takes rows first, so the image is 64 wide and 48 high.
    const auto buffer = QZVImage::sampleBufferFromCGImage(plat::Image::create(cv::Mat(48, 64, CV_8UC4, cv::Scalar(90, 90, 90, 255))));
    ASSERT_TRUE(buffer);
    // Run off the main thread, as camera buffers arrive on a queue of their own.
    runnertest::offMain([&] { coordinator->processSampleBuffer(buffer); });
    runnertest::flushQueues();

    // Now focused, shaken, turned to landscape left, mirrored both ways, with a region.
    manager->setFocused();
    // Samples go straight to the coordinator's own accelerometer manager. They swing between -2
    // and 2 on x until shaking is reported, six at the most.
    auto& shake = *coordinator->accelerometerManager();
    for (int i = 0; i < 6 && !shake.shaking(); ++i)
        shake.accelerometerDidAccelerate(plat::Accelerometer::shared(), {i % 2 ? 2.0 : -2.0, 1.0, 0.5});
    ASSERT_TRUE(shake.shaking());
    manager->setInterfaceOrientation(4);
    // The settings object is shared with the coordinator, so a change made after creation shows in
    // the next frame.
    settings->setCameraMirroredHorizontally(true);
    settings->setCameraMirroredVertically(true);
    manager->setRoi({0.25, 0.25, 0.5, 0.5});
    const cv::Rect2d adjusted = manager->adjustedRoi();
    runnertest::offMain([&] { coordinator->processSampleBuffer(buffer); });
    runnertest::flushQueues();

    const auto& frames = probe->native().frames;
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(frames[0]->focused());
    EXPECT_FALSE(frames[0]->shaking());
    // Frames number orientations differently from the interface: interface orientation 1 arrives
    // as 3, and 4 arrives as 2.
    EXPECT_EQ(frames[0]->orientation(), 3);
    EXPECT_FALSE(frames[0]->mirroredHorizontally());
    EXPECT_TRUE(frames[0]->cameraFrame());
    EXPECT_TRUE(frames[1]->focused());
    EXPECT_TRUE(frames[1]->shaking());
    EXPECT_EQ(frames[1]->orientation(), 2);
    EXPECT_TRUE(frames[1]->mirroredHorizontally());
    EXPECT_TRUE(frames[1]->mirroredVertically());
    // The frame carries the region as adjusted by the manager, not the one passed to setRoi().
    EXPECT_EQ(frames[1]->roi(), adjusted);
    EXPECT_NE(frames[1]->roi(), frames[0]->roi());
}

// The first partial result is held back and starts a timer. Once that has fired, Uncertain is
// handed over and starts the next timer. StageValid gets through only while the timed-out state
// stands and a timer is pending.
TEST_F(QZVCameraCoordinatorTest, PartialResultsAreHandedOverAfterTheTimeout) {
    makeTimeoutCoordinator(2.0);
    EXPECT_FALSE(check(kUncertain));  // t = 0 starts the timer
    EXPECT_TRUE(coordinator->timeoutActivated());
    EXPECT_TRUE(check(kValid));       // Valid always, and it does not stop the timer
    advance(1000ms);
    EXPECT_FALSE(check(kUncertain));  // t = 1
    EXPECT_FALSE(check(kStageValid));
    advance(999ms);
    // 1999 ms have passed, one short of the limit.
    EXPECT_FALSE(coordinator->hasTimedOut());
    advance(1ms);                     // t = 2: the timer fires
    EXPECT_TRUE(coordinator->hasTimedOut());
    EXPECT_FALSE(coordinator->timeoutActivated());
    advance(500ms);
    EXPECT_TRUE(check(kUncertain));   // t = 2.5: handed over, a new timer starts
    EXPECT_TRUE(coordinator->timeoutActivated());
    advance(500ms);
    // The state from the first timer still stands and the timer begun at t = 2.5 is running, so
    // StageValid passes. Empty is refused under the same conditions.
    EXPECT_TRUE(check(kStageValid));  // t = 3
    EXPECT_FALSE(check(kEmpty));
    advance(1500ms);                  // t = 4.5: the second timer fires
    EXPECT_TRUE(coordinator->hasTimedOut());
    EXPECT_FALSE(check(kStageValid)); // no timer pending: it cancels the timed-out state first
    EXPECT_FALSE(coordinator->hasTimedOut());
    EXPECT_TRUE(coordinator->isTimeoutCanceled());
}

TEST_F(QZVCameraCoordinatorTest, StageValidFirstAfterTheTimeoutIsNotHandedOver) {
    makeTimeoutCoordinator(2.0);
    EXPECT_FALSE(check(kUncertain));
    advance(2100ms);
    ASSERT_TRUE(coordinator->hasTimedOut());
    // The timer has fired and no Uncertain result has started another, so StageValid cancels the
    // timed-out state and is held back. Valid does not depend on the timer.
    EXPECT_FALSE(check(kStageValid));
    EXPECT_TRUE(check(kValid));
}

// A length of zero switches the rule off: partial results are held back however much time passes,
// and no timer is ever put on the clock.
TEST_F(QZVCameraCoordinatorTest, WithoutTimeoutOnlyValidIsHandedOver) {
    makeTimeoutCoordinator(0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(check(kUncertain));
        EXPECT_FALSE(check(kStageValid));
        EXPECT_TRUE(check(kValid));
        advance(5000ms);
    }
    EXPECT_FALSE(coordinator->timeoutActivated());
    EXPECT_EQ(clock.pendingWakeCount(), 0u);
}

// If cancelling A left it active, it would fire at t = 2 and let B's results through 1.5 seconds
// early.
TEST_F(QZVCameraCoordinatorTest, ACancelledTimerNeverTimesOutItsSuccessor) {
    makeTimeoutCoordinator(2.0);
    EXPECT_FALSE(check(kUncertain));  // timer A, due at 2
    advance(1000ms);
    coordinator->cancelTimeout();
    advance(500ms);
    EXPECT_FALSE(check(kUncertain));  // timer B, due at 3.5
    advance(1000ms);                  // t = 2.5: past A's time
    EXPECT_FALSE(coordinator->hasTimedOut());
    EXPECT_FALSE(check(kUncertain));
    advance(1000ms);                  // t = 3.5
    EXPECT_TRUE(coordinator->hasTimedOut());
    EXPECT_TRUE(check(kUncertain));
}

TEST_F(QZVCameraCoordinatorTest, ResetAndPauseCancelTheTimeout) {
    makeTimeoutCoordinator(1.0);
    coordinator->resumeRecognition();
    EXPECT_FALSE(check(kUncertain));
    advance(1000ms);
    ASSERT_TRUE(coordinator->hasTimedOut());
    // A hard reset goes through the coordinator's own reset and cancels.
    coordinator->resetState(true);
    runnertest::flushQueues();
    EXPECT_FALSE(coordinator->hasTimedOut());
    EXPECT_FALSE(check(kUncertain));
    advance(1000ms);
    ASSERT_TRUE(coordinator->hasTimedOut());
    // Pause without a camera manager only changes the coordinator's flags.
    coordinator->pauseRecognition();
    runnertest::flushQueues();
    // The timed-out state survives this pause, because without a manager the timeout is left
    // alone.
    EXPECT_TRUE(coordinator->hasTimedOut());
    EXPECT_TRUE(coordinator->isPaused());
    makeManager(settings480());
    coordinator->setCameraManager(manager);
    // The coordinator is already paused at this point, yet with a manager set the second call
    // still cancels the timeout.
    coordinator->pauseRecognition();
    runnertest::flushQueues();
    EXPECT_FALSE(coordinator->hasTimedOut());
}

// The origin is clamped to 0 to 1 first, then the size to what is left from there; negative sizes
// become 0. In the first case x goes from -0.1 to 0 and the width stays 0.5, while the height is
// cut to 1 - 0.2 = 0.8. In the last, the width 0.6 shrinks to 1 - 0.7 = 0.3.
TEST_F(QZVCameraCoordinatorTest, NativeRegionIsClampedIntoTheFrame) {
    struct Case {
        cv::Rect2d roi;
        cv::Rect_<float> native;
    };
    const Case cases[] = {
        {{-0.1, 0.2, 0.5, 1.0}, {0.0f, 0.2f, 0.5f, 0.8f}},
        {{0.25, 0.5, 0.5, 0.25}, {0.25f, 0.5f, 0.5f, 0.25f}},
        {{1.2, -0.3, -0.5, 0.4}, {1.0f, 0.0f, 0.0f, 0.4f}},
        {{0.7, 0.9, 0.6, -0.1}, {0.7f, 0.9f, 0.3f, 0.0f}},
    };
    for (const Case& c : cases) {
        const cv::Rect_<float> native = QZVCameraCoordinator::nativeRegionFromRoi(c.roi);
        // Compared with a float tolerance, since differences such as 1 - 0.7 are not exact.
        EXPECT_FLOAT_EQ(native.x, c.native.x) << c.roi;
        EXPECT_FLOAT_EQ(native.y, c.native.y) << c.roi;
        EXPECT_FLOAT_EQ(native.width, c.native.width) << c.roi;
        EXPECT_FLOAT_EQ(native.height, c.native.height) << c.roi;
    }

    makeManager(settings480());
    coordinator = QZVCameraCoordinator::create(collectionOf({FrameProbe::create()}), nullptr, {}, clock);
    coordinator->setCameraManager(manager);
    const cv::Rect2d region(0.1, 0.2, 0.6, 0.3);
    coordinator->setScanningRegion(region);
    const cv::Rect2d roi = manager->convertScanningRegionToRoi(region);
    // Makes sure the comparison below is not between two empty rectangles.
    EXPECT_GT(roi.width, 0);
    const cv::Rect_<float> native = coordinator->getNativeRecognizerDelegate()->roi();
    // A scanning region set on the coordinator is converted by the manager, then clamped, and ends
    // up in the delegate the native recognizers ask for their region.
    EXPECT_EQ(native, QZVCameraCoordinator::nativeRegionFromRoi(roi));
}

// Two states are told apart: isPaused() is the coordinator's own flag, while isRecognitionPaused()
// stays true until a camera manager is there to resume with.
TEST_F(QZVCameraCoordinatorTest, ResumeAttachesToTheVideoOutputAndPauseDetaches) {
    makeManager(settings480());
    coordinator = QZVCameraCoordinator::create(collectionOf({FrameProbe::create()}), nullptr, {}, clock);
    EXPECT_TRUE(coordinator->isRecognitionPaused());
    coordinator->resumeRecognition();  // no camera manager: flags only
    EXPECT_TRUE(coordinator->isRecognitionPaused());
    EXPECT_FALSE(coordinator->isPaused());

    coordinator->setCameraManager(manager);
    // The camera is started and settled before resuming, so that there is a video output to attach
    // to.
    manager->start();
    settle();
    coordinator->resumeRecognition();
    settle();
    EXPECT_FALSE(coordinator->isRecognitionPaused());
    const auto output = manager->videoDataOutput();
    ASSERT_TRUE(output);
    // The coordinator is cast to the delegate base, so that both sides are pointers to the same
    // type of subobject.
    EXPECT_EQ(output->sampleBufferDelegate().get(),
              static_cast<plat::CaptureVideoDataOutputSampleBufferDelegate*>(coordinator.get()));
    EXPECT_EQ(output->sampleBufferCallbackQueue(), &QZVCameraCoordinator::sampleBufferQueue());
    EXPECT_EQ(QZVCameraCoordinator::sampleBufferQueue().label(), "net.varnell.frame.callback");

    coordinator->pauseRecognition();
    settle();
    EXPECT_TRUE(coordinator->isRecognitionPaused());
    // Pausing takes away the delegate and its queue together, so no further buffers are delivered
    // to the coordinator.
    EXPECT_EQ(output->sampleBufferDelegate(), nullptr);
    EXPECT_EQ(output->sampleBufferCallbackQueue(), nullptr);
}

TEST_F(QZVCameraCoordinatorTest, EndOfShakingResetsSoftlyAndRefocusesUnlessPaused) {
    auto probe = FrameProbe::create();
    makeManager(settings480());
    coordinator = QZVCameraCoordinator::create(collectionOf({probe}), nullptr, {}, clock);
    coordinator->setCameraManager(manager);
    coordinator->resumeRecognition();
    runnertest::offMain([&] { coordinator->processImage(runnertest::plainImage()); });
    runnertest::flushQueues();
    coordinator->pauseRecognition();
    runnertest::flushQueues();
    auto& shake = *coordinator->accelerometerManager();

    // The callback is called directly, as if the device had just come to rest. While paused it
    // must neither reset the recognizers nor ask for focus.
    coordinator->accelerometerDidStopShaking(shake);
    runnertest::flushQueues();
    EXPECT_TRUE(probe->native().resets.empty());
    EXPECT_FALSE(manager->hasPendingAutofocusTimer());

    coordinator->resumeRecognition();
    coordinator->accelerometerDidStopShaking(shake);
    runnertest::flushQueues();
    // Exactly one reset, and false marks it as soft, in contrast to the resetState(true) used
    // further up.
    EXPECT_EQ(probe->native().resets, std::vector<bool>{false});
    EXPECT_TRUE(manager->hasPendingAutofocusTimer());
}

TEST_F(QZVCameraCoordinatorTest, BgraFramesFollowTheRecognizers) {
    auto settings = std::make_shared<QZVCameraSettings>();
    coordinator = QZVCameraCoordinator::create(collectionOf({FrameProbe::create()}), settings, {}, clock);
    EXPECT_FALSE(settings->requiresBgraFrames());
    // One recognizer that needs BGRA is enough to turn it on for the whole collection. Creating
    // the coordinator writes this into the settings passed in.
    coordinator = QZVCameraCoordinator::create(collectionOf({FrameProbe::create(), BgraProbe::create()}), settings,
                                               {}, clock);
    EXPECT_TRUE(settings->requiresBgraFrames());

    auto plain = collectionOf({FrameProbe::create()});
    plain->setPartialRecognitionTimeout(1.5);
    // Reconfiguring works out the frame format afresh, so the earlier BGRA demand goes away, and
    // it takes over the new collection's timeout.
    coordinator->reconfigureRecognizers(plain);
    EXPECT_FALSE(settings->requiresBgraFrames());
    EXPECT_DOUBLE_EQ(coordinator->timeoutLength(), 1.5);
    coordinator->reconfigureRecognizers(collectionOf({}));
    // An empty collection asks for BGRA frames, so the flag is not simply whether some recognizer
    // requires them.
    EXPECT_TRUE(settings->requiresBgraFrames());
    EXPECT_DOUBLE_EQ(coordinator->timeoutLength(), 0.0);
    runnertest::flushQueues();
}

TEST_F(QZVCameraCoordinatorTest, ScanningIsUnsupportedWithoutACameraAtThePosition) {
    plat::Error error;
    // The fixture installs a back camera only, so back is supported and front is not.
    EXPECT_FALSE(QZVCameraCoordinator::isScanningUnsupportedForCameraType(QZVCameraTypeBack, &error));
    EXPECT_TRUE(QZVCameraCoordinator::isScanningUnsupportedForCameraType(QZVCameraTypeFront, &error));
    EXPECT_EQ(error.domain, "KelvatriDomain");
    EXPECT_EQ(error.code, 101);
    // Cleared so that the code checked next cannot be left over from the call before.
    error = {};
    EXPECT_TRUE(QZVCameraCoordinator::isScanningUnsupportedForCameraType(2, &error));
    EXPECT_EQ(error.code, 101);
    // The error pointer is optional; the answer is the same without it.
    EXPECT_TRUE(QZVCameraCoordinator::isScanningUnsupportedForCameraType(2, nullptr));
}

}  // namespace
