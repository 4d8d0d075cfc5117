/*
 * Drives the scanning screen end to end with a camera whose frames come from a sample video.
 * makeRunner() gives an overlay the Recorder as both of its delegates and passes it to the
 * factory, which returns the runner; the tests then start the camera or scanning and check what
 * reached the Recorder. Work is spread over the main queue, the camera session queue and the frame
 * processing queue, so a test has to wait with runUntil(), settle() or onProcessingQueue() before
 * it checks the outcome. TearDown stops the camera and empties the queues before it lets go of the
 * overlay and the cameras.
 */
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVBarcodeRecognizer.h"
#include "CommonFramework/Camera/QZVCameraOrientationHelper.h"
#include "CommonFramework/UI/Controllers/QZVCustomOverlayViewController.h"
#include "CommonFramework/UI/Controllers/QZVViewControllerFactory.h"
#include "CommonFramework/UI/QZVSystemSound.h"
#include "platform/capture/CaptureSession.h"
#include "platform/ui/TreeRenderer.h"

#include <opencv2/imgproc.hpp>
#include "tests/CommonFramework/Camera/CameraTestDevices.h"
#include "tests/CommonFramework/UI/UITestSupport.h"
#include "tests/platform/CaptureTestSources.h"

namespace recognizer_runner_view_controller_test {

using namespace std::chrono_literals;

// Records results (with the queue they came on) and screen events.
class Recorder : public QZVScanningRecognizerRunnerViewControllerDelegate,
                 public QZVRecognizerRunnerViewControllerDelegate {
public:
    // The recognizer is optional: without one, valid results are still counted and their queue
    // noted, but no text is stored.
    explicit Recorder(std::shared_ptr<QZVBarcodeRecognizer> recognizer = nullptr) : recognizer_(std::move(recognizer)) {}
    // Runs on the processing queue while the test runs on the main thread, hence the lock. Every
    // state is counted, but only a valid one goes on to record its queue and text.
    void recognizerRunnerViewControllerDidFinishScanning(QZVRecognizerRunnerViewController&,
                                                         QZVRecognizerResultState state) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++results;
        if (state != QZVRecognizerResultStateValid) return;
        queues.insert(plat::Queue::currentLabel());
        if (recognizer_) texts.insert(recognizer_->result()->stringData());
    }
    void recognizerRunnerViewControllerUnauthorizedCamera(QZVRecognizerRunnerViewController&) override {}
    void recognizerRunnerViewControllerDidFindError(QZVRecognizerRunnerViewController&, const plat::Error&) override {}
    void recognizerRunnerViewControllerDidClose(QZVRecognizerRunnerViewController&) override {
        ++closes;
        closedOnMain = plat::MainQueue::isMainThread();
    }
    // Plays the part of an optional delegate method: the test switches the answer at run time
    // through offersHelp.
    bool respondsToWillPresentHelp() const override { return offersHelp; }
    void recognizerRunnerViewControllerWillPresentHelp(QZVRecognizerRunnerViewController&) override { ++helps; }
    void recognizerRunnerViewControllerDidResumeScanning(QZVRecognizerRunnerViewController&) override { ++resumes; }
    void recognizerRunnerViewControllerDidStopScanning(QZVRecognizerRunnerViewController&) override { ++stops; }

    std::mutex mutex;
    int results = 0;
    // Sets, because one code is read from many frames: repeats fall together, and a single label
    // in the queue set means that every valid result came on that queue.
    std::set<std::string> texts;
    std::set<std::string> queues;
    int closes = 0;
    bool closedOnMain = false;
    bool offersHelp = false;
    int helps = 0;
    // These two are raised without taking the mutex, so they are atomic to be readable from the
    // test's thread.
    std::atomic<int> resumes{0};
    std::atomic<int> stops{0};

private:
    std::shared_ptr<QZVBarcodeRecognizer> recognizer_;
};

// Collects the keys of the screen's notification.
struct CameraKeys {
    // The observer captures this, so the object must stay where it was built, and a copy would
    // have two destructors removing the same token. Keys are kept in order of arrival, repeats
    // included.
    CameraKeys() {
        token = plat::NotificationCenter::defaultCenter().addObserver(
            kQZVNotificationCamera, nullptr, [this](const plat::Notification& n) {
                for (const auto& [key, value] : n.userInfo) keys.push_back(key);
            });
    }
    ~CameraKeys() { plat::NotificationCenter::defaultCenter().removeObserver(token); }
    std::vector<std::string> keys;
    plat::NotificationCenter::Token token;
};

class QZVRecognizerRunnerViewControllerTest : public ScreenTest {
protected:
    // The camera has to be installed before makeRunner(), since the factory returns null when the
    // wanted camera is missing.
    void SetUp() override {
        ScreenTest::SetUp();
        QZVBaseCameraViewController::setStatusBarOrientation(1);
        // Silences the output only; plays are still counted, which the sound tests rely on.
        QZVSystemSound::setOutputEnabled(false);
        folderPath = capture_test::makeTempFolder();
        // Passes a function rather than one source, so each call opens the sample video from its
        // start.
        camera_test::installBackCamera(folderPath, [] {
            return std::make_unique<plat::VideoCaptureSource>(std::string(KELVATRI_SOURCE_DIR) +
                                                              "/examples/camera/sample.avi");
        });
    }
    // The camera stops first so that no new frames arrive, and settle() lets the stop and its
    // main-queue work finish while the runner still exists. The second settle() runs what ending
    // the processing queues left behind. The runner can be null if a test failed early, hence the
    // check.
    void TearDown() override {
        if (runner && runner->cameraManager()) runner->cameraManager()->stop();
        settle();
        runner.reset();
        QZVCoordinator::terminateProcessingQueues();
        settle();
        overlay.reset();
        camera_test::removeCameras();
        ScreenTest::TearDown();
    }
    // The empty sync block returns once the session work queued before it is done. The main queue
    // is drained second, so that blocks posted by that work run too; in the other order they would
    // be left waiting.
    static void settle() {
        QZVCameraManager::sessionQueue().sync([] {});
        plat::MainQueue::drain();
    }
    // Waits for the blocks already on the processing queue. It does not run the main queue, so
    // anything posted there still needs a drain.
    static void onProcessingQueue() { QZVCoordinator::frameProcessingQueue().sync([] {}); }

    // Without a collection the overlay gets an empty one, which is enough for the tests that
    // recognise nothing.
    void makeRunner(std::shared_ptr<QZVRecognizerCollection> collection = nullptr) {
        auto settings = std::make_shared<QZVCameraSettings>();
        settings->setCameraPreset(QZVCameraPreset480p);
        overlay = std::make_shared<QZVCustomOverlayViewController>(
            collection ? collection : std::make_shared<QZVRecognizerCollection>(), settings);
        // The recorder is handed over here, so a test that wants its own must replace the member
        // before calling makeRunner().
        overlay->setScanningRecognizerRunnerViewControllerDelegate(recorder);
        overlay->setRecognizerRunnerViewControllerDelegate(recorder);
        runner = QZVViewControllerFactory::recognizerRunnerViewControllerWithOverlayViewController(overlay);
        ASSERT_TRUE(runner);
        // Loads the view now, so that tests can work with the runner without going through the
        // appearance calls.
        runner->view();
    }

    std::string folderPath;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<QZVCustomOverlayViewController> overlay;
    std::shared_ptr<QZVRecognizerRunnerViewController> runner;
};

TEST_F(QZVRecognizerRunnerViewControllerTest, FactoryNeedsTheCameraAndLoadsTheOverlay) {
    // The fixture installs only a back camera, so asking for the front one must fail. The
    // overlay's view stays unloaded, which shows that the camera is checked before the overlay is
    // touched.
    auto front = std::make_shared<QZVCameraSettings>();
    front->setCameraType(QZVCameraTypeFront);
    auto frontOverlay = std::make_shared<QZVCustomOverlayViewController>(std::make_shared<QZVRecognizerCollection>(), front);
    EXPECT_EQ(QZVViewControllerFactory::recognizerRunnerViewControllerWithOverlayViewController(frontOverlay), nullptr);
    EXPECT_FALSE(frontOverlay->isViewLoaded());
    EXPECT_EQ(QZVViewControllerFactory::recognizerRunnerViewControllerWithOverlayViewController(nullptr), nullptr);

    overlay = std::make_shared<QZVCustomOverlayViewController>();
    runner = QZVViewControllerFactory::recognizerRunnerViewControllerWithOverlayViewController(overlay);
    ASSERT_TRUE(runner);
    EXPECT_TRUE(overlay->isViewLoaded());
    EXPECT_EQ(runner->overlayViewController(), overlay);
    // The runner has several base classes, whose parts can lie at different addresses. The cast
    // picks the right one before the pointers are compared.
    EXPECT_EQ(overlay->recognizerRunnerViewController().get(),
              static_cast<QZVOverlayContainerViewController*>(runner.get()));
    EXPECT_EQ(overlay->recognizerRunnerViewControllerInstance().get(), static_cast<QZVOverlayRunner*>(runner.get()));
    EXPECT_TRUE(runner->cameraPaused());
    EXPECT_EQ(runner->scanningRegion(), cv::Rect2d(0, 0, 1, 1));
}

TEST_F(QZVRecognizerRunnerViewControllerTest, QrVideoGivesValidResultsOnTheProcessingQueue) {
    auto recognizer = QZVBarcodeRecognizer::create();
    recognizer->setScanQrCode(true);
    recorder = std::make_shared<Recorder>(recognizer);
    auto collection = std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer});
    makeRunner(collection);

    // Before the camera runs, results are dropped.
    runner->didOutputResultsWithState(QZVRecognizerResultStateValid);
    EXPECT_EQ(recorder->results, 0);

    // Created after makeRunner(), so that only keys sent while the screen appears and disappears
    // are collected.
    CameraKeys keys;
    // The appearance calls are made by hand in the usual order. The camera starts asynchronously,
    // so the main queue has to be kept running until it is no longer paused.
    runner->viewWillAppear(false);
    runner->viewDidAppear(false);
    ASSERT_TRUE(plat::MainQueue::runUntil([&] { return !runner->cameraPaused(); }, 10s));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(overlay->view()->isHidden());
    const auto session = runner->cameraManager()->session();
    ASSERT_TRUE(plat::MainQueue::runUntil([&] { return session->sourceEnded(); }, 30s));
    // The end of the source only means that the last frame was handed over. The output must also
    // become idle and the processing queues finish, or the texts of the last frames could still be
    // missing when they are checked.
    ASSERT_TRUE(runner->cameraManager()->videoDataOutput()->waitUntilIdle(30s));
    QZVCoordinator::terminateProcessingQueues();
    {
        std::lock_guard<std::mutex> lock(recorder->mutex);
        EXPECT_EQ(recorder->texts, (std::set<std::string>{"KELVATRI LIVE ONE", "https://example.org/live/2"}));
        EXPECT_EQ(recorder->queues, std::set<std::string>{QZVCoordinator::kFrameProcessingQueueLabel});
    }
    EXPECT_EQ(recorder->resumes, 1);
    EXPECT_EQ(keys.keys, std::vector<std::string>{kQZVNotificationCameraKeyDidAppear});

    // The screen shows the camera picture (the video's last frame) under the overlay.
    plat::MainQueue::drain();
    advance(1.0);
    // The last subview is drawn on top, so this proves that the overlay lies over the camera
    // picture.
    ASSERT_EQ(runner->view()->subviews().back(), overlay->view());
    const cv::Mat picture = plat::TreeRenderer::render(*runner->view(), 1.0, plat::Color::black());
    ASSERT_FALSE(picture.empty());
    cv::Mat gray;
    // The picture can have three or four channels, and cvtColor fails when the conversion code
    // does not match the count.
    cv::cvtColor(picture, gray, picture.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    double low = 0, high = 0;
    cv::minMaxLoc(gray, &low, &high);
    // A flat, single-colour screen would give 0. A darkest pixel of 20 and a brightest of 200
    // would give 180.
    EXPECT_GT(high - low, 60) << "no camera picture on the screen";

    runner->viewWillDisappear(false);
    runner->viewDidDisappear(false);
    // The order follows the work: first the session and main queues, then the processing queue, so
    // that the stop has been reported before it is counted.
    settle();
    onProcessingQueue();
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_TRUE(runner->cameraPaused());
    EXPECT_EQ(keys.keys.back(), kQZVNotificationCameraKeyWillDissppear);
    // How many results the video yields is not fixed, so the later check compares with this count
    // instead of a number.
    const int before = recorder->results;
    runner->didOutputResultsWithState(QZVRecognizerResultStateValid);  // camera paused: dropped
    EXPECT_EQ(recorder->results, before);
}

TEST_F(QZVRecognizerRunnerViewControllerTest, ScanningPausesAndResumesByCount) {
    makeRunner();
    // A pause on a fresh screen only counts.
    runner->pauseScanning();
    // Called from the main thread, pauses and resumes take effect on the processing queue, so the
    // count may only be read after this wait.
    onProcessingQueue();
    EXPECT_EQ(runner->scanningResumeCount(), -1);
    EXPECT_EQ(recorder->stops, 0);
    // The count goes from -1 over 0 to 1. Only reaching 1 starts recognition, so two resumes are
    // reported as one.
    runner->resumeScanning();
    runner->resumeScanning();
    onProcessingQueue();
    EXPECT_EQ(runner->scanningResumeCount(), 1);
    EXPECT_EQ(recorder->resumes, 1);
    EXPECT_TRUE(runner->cameraCoordinator()->recognitionRunning());

    // From 1 over 0 to -1: recognition stops when the count leaves 1, and the second pause finds
    // nothing left to stop.
    runner->pauseScanning();
    runner->pauseScanning();
    onProcessingQueue();
    EXPECT_EQ(runner->scanningResumeCount(), -1);
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_TRUE(runner->isScanningPaused());
    // This only brings the count from -1 back to 0, so nothing is reported; the next resume
    // reaches 1 and is the second one reported.
    runner->resumeScanning();
    onProcessingQueue();
    EXPECT_EQ(recorder->resumes, 1);
    runner->resumeScanning();
    onProcessingQueue();
    EXPECT_EQ(recorder->resumes, 2);
    EXPECT_FALSE(runner->isScanningPaused());

    // Above 1, a resume restarts recognition only when it was stopped
    // underneath: the count 2 at the boundary, then 3 while running, then 4.
    struct Step {
        bool stopped;
        int64_t count;
        // The running total of reported resumes, not the change in this step. The loop starts from
        // a count of 1 and a total of 2.
        int resumes;
    };
    for (const Step& step : {Step{true, 2, 3}, Step{false, 3, 3}, Step{true, 4, 4}}) {
        // Pausing the coordinator directly goes past the runner's count, so the count stays up
        // while recognition is off. That is the state the next resume has to repair.
        if (step.stopped) runner->cameraCoordinator()->pauseRecognition();
        QZVCoordinator::frameProcessingQueue().sync([&] { runner->resumeScanning(); });  // on the queue: at once
        EXPECT_EQ(runner->scanningResumeCount(), step.count);
        EXPECT_EQ(recorder->resumes, step.resumes) << "count " << step.count;
        EXPECT_TRUE(runner->cameraCoordinator()->recognitionRunning()) << "count " << step.count;
    }
}

TEST_F(QZVRecognizerRunnerViewControllerTest, ResumeAfterAnInterruptionRecoversTheCameraFirst) {
    makeRunner();
    // Set by hand to stand for an interrupted camera. The resume clears the flag and starts the
    // camera, and the count goes up only once the camera is running.
    runner->setShouldRecoverFromInterruption(true);
    runner->resumeScanningAndResetState(true);
    onProcessingQueue();
    EXPECT_EQ(runner->scanningResumeCount(), 0);  // the camera comes first
    EXPECT_FALSE(runner->shouldRecoverFromInterruption());
    ASSERT_TRUE(plat::MainQueue::runUntil([&] { return !runner->cameraPaused(); }, 10s));
    onProcessingQueue();
    EXPECT_EQ(runner->scanningResumeCount(), 1);
    EXPECT_EQ(recorder->resumes, 1);

    // Off the main thread it is logged and still done.
    std::thread([&] { runner->resumeScanningAndResetState(false); }).join();
    onProcessingQueue();
    EXPECT_EQ(runner->scanningResumeCount(), 2);
}

TEST_F(QZVRecognizerRunnerViewControllerTest, FailedStillCompletesWithNothingAndTheNextOneWorks) {
    makeRunner();
    // An empty completion is accepted; the wait below watches cameraPaused() instead.
    runner->resumeCamera({});
    ASSERT_TRUE(plat::MainQueue::runUntil([&] { return !runner->cameraPaused(); }, 10s));
    const auto session = runner->cameraManager()->session();
    // Waits up to 20 seconds for the video to end. If that runs out, one delivered frame is enough
    // to go on.
    ASSERT_TRUE(session->waitForSourceEnd(20s) || session->sourceFrameCount() > 0);
    const auto output = runner->cameraManager()->photoStillImageOutput();
    ASSERT_TRUE(output);
    std::vector<bool> images;
    // The injected error hits only the next capture: the first completion gets a null image, the
    // second a real one.
    output->injectError({"Test", 7, "injected"});
    runner->captureHighResImage([&](std::shared_ptr<QZVImage> image) { images.push_back(image != nullptr); });
    // Must come before the second capture, so that the first one uses up the error and the two
    // answers arrive in the expected order.
    output->waitUntilReported();
    runner->captureHighResImage([&](std::shared_ptr<QZVImage> image) { images.push_back(image != nullptr); });
    output->waitUntilReported();
    EXPECT_EQ(images, (std::vector<bool>{false, true}));
}

TEST_F(QZVRecognizerRunnerViewControllerTest, SoundIsMadeOncePlayedEachTime) {
    makeRunner();
    const std::string wav = folder("sound") + "/beep.wav";
    // Works on a copy, because the file is deleted later in the test.
    std::filesystem::copy_file(KELVATRI_SOURCE_DIR "/resources/JQVbeep.wav", wav);
    overlay->setSoundFilePath(wav);
    // The count belongs to the whole process, so the check uses the difference from this starting
    // value.
    const uint64_t plays = QZVSystemSound::playCount();
    // The sound is made on the first play, not with the screen, so its id is still 0 here.
    EXPECT_EQ(runner->successSound(), 0u);
    runner->playScanSuccessSound();
    const uint32_t id = runner->successSound();
    EXPECT_NE(id, 0u);
    std::filesystem::remove(wav);  // a second creation would fail
    // With both the file and the path gone, the second play can only succeed by using the id kept
    // from the first.
    overlay->setSoundFilePath(std::nullopt);
    runner->playScanSuccessSound();
    EXPECT_EQ(runner->successSound(), id);
    EXPECT_EQ(QZVSystemSound::playCount(), plays + 2);
}

TEST_F(QZVRecognizerRunnerViewControllerTest, NoSoundFileMeansNothingPlayed) {
    makeRunner();
    // Cleared explicitly, so the test does not depend on the path a new overlay starts with.
    overlay->setSoundFilePath(std::nullopt);
    const uint64_t plays = QZVSystemSound::playCount();
    runner->playScanSuccessSound();
    EXPECT_EQ(runner->successSound(), 0u);
    EXPECT_EQ(QZVSystemSound::playCount(), plays);
}

TEST_F(QZVRecognizerRunnerViewControllerTest, CloseArrivesLaterOnTheMainQueue) {
    makeRunner();
    // The close is posted to the main queue instead of being reported inside this call. A host
    // that takes the screen down in the callback therefore does not do so while the overlay's call
    // is still on the stack.
    runner->overlayViewControllerWillCloseCamera(*overlay);
    EXPECT_EQ(recorder->closes, 0);
    plat::MainQueue::drain();
    EXPECT_EQ(recorder->closes, 1);
    EXPECT_TRUE(recorder->closedOnMain);
}

TEST_F(QZVRecognizerRunnerViewControllerTest, HelpIsAskedForOnlyWhenOffered) {
    makeRunner();
    CameraKeys keys;
    EXPECT_FALSE(runner->shouldDisplayHelpButton());
    runner->openHelp();
    EXPECT_EQ(recorder->helps, 0);
    runner->overlayViewControllerWillDisplayHelp(*overlay);
    EXPECT_EQ(recorder->helps, 0);
    // Both ways of asking for help send the notification even though the delegate was not called.
    // The parentheses build two copies of the same key; braces would make a different list.
    EXPECT_EQ(keys.keys, (std::vector<std::string>(2, kQZVNotificationCameraKeyWillPresentHelp)));

    recorder->offersHelp = true;
    EXPECT_TRUE(runner->shouldDisplayHelpButton());
    runner->openHelp();
    EXPECT_EQ(recorder->helps, 1);
}

TEST_F(QZVRecognizerRunnerViewControllerTest, TorchNotificationTellsTheTorchsRealState) {
    // Replaces the fixture's camera with one that has no torch, before makeRunner() looks for a
    // device.
    plat::CaptureDeviceProfile dark;
    dark.uniqueID = "back";
    dark.focusPassSeconds = 0;
    dark.hasTorch = false;
    dark.torchModes = {};
    dark.source = [] { return std::make_unique<plat::VideoCaptureSource>(std::string(KELVATRI_SOURCE_DIR) +
                                                                        "/examples/camera/sample.avi"); };
    plat::CaptureDevice::setDevices({plat::CaptureDevice::create(dark)});
    makeRunner();
    runner->resumeCamera({});
    // Lets the camera start finish before the observer exists, so that only the torch key is
    // collected.
    settle();
    CameraKeys keys;
    EXPECT_FALSE(runner->overlayViewControllerShouldDisplayTorch(*overlay));
    // The answer is the torch's state after the attempt, not the state asked for: turning it on
    // returns false here, and the notification says off.
    EXPECT_FALSE(runner->overlayViewControllerWillSetTorch(*overlay, true));
    EXPECT_EQ(keys.keys, std::vector<std::string>{kQZVNotificationCameraKeyDidTurnOffTorch});
}

TEST_F(QZVRecognizerRunnerViewControllerTest, ScreenTransformMatchesTheCameraToViewMapping) {
    makeRunner();
    runner->viewDidLayoutSubviews();
    const cv::Size2d size = runner->viewSize();
    // The transform is reset before the frame is set, because a frame has no plain meaning on a
    // rotated view. An upright overlay that fills the view has its centre at half the size, which
    // is checked first.
    overlay->view()->setTransform(plat::AffineTransform::identity());
    overlay->view()->setFrame({0, 0, size.width, size.height});
    // Takes a snapshot of the overlay's geometry for the matrix below, so it has to follow the
    // frame change.
    runner->collectOverlayViewControllerViewInfo();
    ASSERT_EQ(runner->ovcViewCenter(), cv::Point2d(size.width / 2, size.height / 2));
    const QZVAffineTransform t = runner->affineTransformMatrixToScreen();
    const auto manager = runner->cameraManager();
    // Three points not on one line fix an affine map completely; the fourth lies inside and
    // confirms it.
    for (const cv::Point2d p : {cv::Point2d(0, 0), cv::Point2d(1, 0), cv::Point2d(0, 1), cv::Point2d(0.25, 0.75)}) {
        const cv::Point2d expected = QZVCameraOrientationHelper::convertToViewCoordinatesFromCameraCoordinates(
            p, size, static_cast<int>(runner->currentOrientation()), manager->apertureSize(), 3,
            manager->cameraSettings()->videoGravity());
        const cv::Point2d got = t.apply(p);
        EXPECT_NEAR(got.x, expected.x, 1e-9) << p;
        EXPECT_NEAR(got.y, expected.y, 1e-9) << p;
    }
    // A determinant other than zero means that the map can be inverted and does not flatten the
    // picture to a line.
    EXPECT_NE(t.a * t.d - t.b * t.c, 0.0);
}

}  // namespace recognizer_runner_view_controller_test
