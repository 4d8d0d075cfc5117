/*
 * Drives a camera view controller through resume and pause calls, view lifecycle calls and posted
 * notifications, and checks what its camera manager and preview do. The fixture puts a PNG
 * sequence in place of the back camera and a hand-moved clock behind the animations, so no
 * hardware or real fade time is involved. Camera work runs on a session queue and can report back
 * on the main queue, so tests call settle() before they read results that arrive that way. Checks
 * made without settle() show that the effect is there as soon as the call returns. Permission
 * tests script the system's answer before the controller is made.
 */
#include "CommonFramework/UI/Controllers/QZVBaseCameraViewController.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/capture/CaptureSession.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Animator.h"
#include "tests/CommonFramework/Camera/CameraTestDevices.h"
#include "tests/platform/CaptureTestSources.h"

namespace {

using namespace std::chrono_literals;

// Counts the hooks the scanning screens fill.
class CountingCameraViewController : public QZVBaseCameraViewController {
public:
    using QZVBaseCameraViewController::QZVBaseCameraViewController;
    // The overrides count and do not call the base version, so a count shows how often the base
    // class reached the hook.
    void resumeScanningOnAppear() override { ++appearResumes; }
    void resumeScanningOnAppDidBecomeActive() override { ++activeResumes; }
    int appearResumes = 0;
    int activeResumes = 0;
};

class QZVBaseCameraViewControllerTest : public ::testing::Test {
protected:
    // Runs before any controller exists, because the camera and the animation clock are
    // process-wide and have to be in place when makeController() builds on them.
    void SetUp() override {
        folder = capture_test::makeTempFolder();
        const std::string pattern = capture_test::writePngSequence(folder, 4);
        // The lambda holds its own copy of the pattern, so it can still build a source after SetUp
        // has returned.
        camera_test::installBackCamera(folder, [pattern] { return std::make_unique<plat::ImageSequenceSource>(pattern); });
        plat::Animator::shared().setClock(&clock);
    }

    // Takes things down in dependency order: stop the camera, let queued work finish, drop the
    // controller, let whatever that queued finish, then drop the manager. The shared animator
    // holds a plain pointer to this fixture's clock, so it is cleared before the fixture dies. The
    // manager is null in tests that run without a camera.
    void TearDown() override {
        if (manager) manager->stop();
        settle();
        controller.reset();
        settle();
        manager.reset();
        plat::Animator::shared().setClock(nullptr);
        camera_test::removeCameras();
    }

    // The empty block waits its turn on the session queue, and the drain then runs what that work
    // posted to the main queue. In the opposite order, those posted blocks would still be pending
    // on return. A single round is made, so work that a drained block sends back to the session
    // queue needs another call.
    static void settle() {
        QZVCameraManager::sessionQueue().sync([] {});
        plat::MainQueue::drain();
    }

    // Without a camera the manager stays null and the controller is built on that null.
    // viewDidLoad() is called by hand after view(), since no screen host is there to do it.
    void makeController(bool withCamera = true) {
        if (withCamera) {
            auto settings = std::make_shared<QZVCameraSettings>();
            settings->setCameraPreset(QZVCameraPreset480p);
            manager = QZVCameraManager::create(settings, clock);
        }
        controller = std::make_shared<CountingCameraViewController>(manager);
        controller->view();
        controller->viewDidLoad();
    }

    // Declared first, so it is destroyed last, after the manager that was created with it.
    plat::ManualClock clock;
    std::string folder;
    std::shared_ptr<QZVCameraManager> manager;
    std::shared_ptr<CountingCameraViewController> controller;
};

// Follows the resume count: two resumes give 2, the first pause leaves 1 and the camera running,
// the second reaches 0 and pauses it. pauseCamera() returns true just for that step to 0. A third
// pause goes to -1, so the next resume only gets back to 0, and one more is needed to reach 1 and
// run the camera.
TEST_F(QZVBaseCameraViewControllerTest, CameraRunsWhileResumesOutnumberPauses) {
    makeController();
    int completions = 0;
    controller->resumeCamera([&] { ++completions; });
    controller->resumeCamera([&] { ++completions; });
    settle();
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(manager->isStarted());
    EXPECT_TRUE(manager->isRunning());

    EXPECT_FALSE(controller->pauseCamera());
    EXPECT_TRUE(manager->isRunning());
    EXPECT_FALSE(controller->isCameraPaused());
    EXPECT_TRUE(controller->pauseCamera());
    EXPECT_FALSE(manager->isRunning());
    EXPECT_TRUE(controller->isCameraPaused());
    EXPECT_FALSE(controller->pauseCamera());
    EXPECT_EQ(controller->cameraResumeCount(), -1);

    controller->resumeCamera([&] { ++completions; });  // back to 0: the camera stays paused
    settle();
    EXPECT_EQ(completions, 3);
    EXPECT_FALSE(manager->isRunning());
    // An empty completion is accepted. The count goes from 0 to 1 here, which starts the frames
    // again.
    controller->resumeCamera({});
    settle();
    EXPECT_TRUE(manager->isRunning());
}

TEST_F(QZVBaseCameraViewControllerTest, UndeterminedPermissionIsAskedOnceAndAGrantStartsTheCamera) {
    // The first argument is the status before asking, the second the answer given once the
    // question is put.
    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::NotDetermined, true);
    makeController();
    EXPECT_EQ(controller->cameraPermissionStatus(), QZVCameraPermissionNotDetermined);
    int first = 0, second = 0;
    controller->resumeCamera([&] { ++first; });
    EXPECT_EQ(controller->cameraPermissionStatus(), QZVCameraPermissionRequesting);
    controller->resumeCamera([&] { ++second; });  // the question is still open
    // The second resume completes at once, while the first waits for the answer. Neither is
    // dropped, because both still count as holds on the camera.
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 0);

    // The answer arrives later through the main queue, so the test pumps that queue until the
    // first completion runs, for ten seconds at most. ASSERT stops the test here, as the checks
    // below mean nothing without an answer.
    ASSERT_TRUE(plat::MainQueue::runUntil([&] { return first == 1; }, 10s));
    EXPECT_EQ(controller->cameraPermissionStatus(), QZVCameraPermissionGranted);
    EXPECT_TRUE(manager->isStarted());
    EXPECT_TRUE(controller->tapToFocusGestureRecognizer()->isEnabled());
    // Still 1: the grant does not complete the second resume again.
    EXPECT_EQ(second, 1);
    // Both resumes hold the camera.
    EXPECT_FALSE(controller->pauseCamera());
    // The count was 2, so the pause above left 1 and this one reaches 0.
    EXPECT_TRUE(controller->pauseCamera());
}

// A refusal still runs the completion, so a caller waiting on it is not left hanging.
TEST_F(QZVBaseCameraViewControllerTest, RefusedPermissionCompletesWithoutCameraAndDisablesTapToFocus) {
    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::NotDetermined, false);
    makeController();
    int completions = 0;
    controller->resumeCamera([&] { ++completions; });
    ASSERT_TRUE(plat::MainQueue::runUntil([&] { return completions == 1; }, 10s));
    EXPECT_EQ(controller->cameraPermissionStatus(), QZVCameraPermissionDenied);
    EXPECT_FALSE(manager->isStarted());
    EXPECT_FALSE(controller->tapToFocusGestureRecognizer()->isEnabled());
    EXPECT_FALSE(controller->pauseCamera());  // not authorised: never pauses
}

TEST_F(QZVBaseCameraViewControllerTest, DeniedPermissionIsNotAskedAgain) {
    // The scripted answer is a grant, so a status that is still Denied at the end shows that the
    // question was never put.
    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::Denied, true);
    makeController();
    EXPECT_EQ(controller->cameraPermissionStatus(), QZVCameraPermissionDenied);
    int completions = 0;
    controller->resumeCamera([&] { ++completions; });
    // Checked before settle(): with the permission already denied, the completion runs inside the
    // call.
    EXPECT_EQ(completions, 1);
    settle();
    EXPECT_FALSE(manager->isStarted());
    EXPECT_EQ(plat::CaptureDevice::authorizationStatusForMediaType(plat::kMediaTypeVideo),
              plat::AuthorizationStatus::Denied);
}

// The reason for the interruption decides. Going to the background leaves the camera started and
// asks for no recovery, while losing the device to another client takes the count from 1 to 0,
// stops the camera and sets the recovery flag.
TEST_F(QZVBaseCameraViewControllerTest, AnotherClientTakingTheCameraPausesStopsAndAsksForRecovery) {
    makeController();
    controller->resumeCamera({});
    settle();
    ASSERT_TRUE(manager->isRunning());

    manager->session()->interrupt(plat::kCaptureSessionInterruptionReasonVideoDeviceNotAvailableInBackground);
    settle();
    EXPECT_FALSE(controller->shouldRecoverFromInterruption());
    EXPECT_TRUE(manager->isStarted());
    // Ends the first interruption so that the second one begins from an uninterrupted session.
    manager->session()->endInterruption();

    manager->session()->interrupt(plat::kCaptureSessionInterruptionReasonVideoDeviceInUseByAnotherClient);
    settle();
    EXPECT_TRUE(controller->shouldRecoverFromInterruption());
    EXPECT_FALSE(manager->isStarted());
    EXPECT_EQ(controller->cameraResumeCount(), 0);

    // Recovery: the next resume starts the camera again.
    controller->resumeCamera({});
    settle();
    EXPECT_TRUE(manager->isRunning());
}

TEST_F(QZVBaseCameraViewControllerTest, AppearanceAndActivityDriveTheCamera) {
    makeController();
    controller->viewWillAppear(false);
    controller->viewDidAppear(false);
    settle();
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(controller->appearResumes, 1);

    plat::NotificationCenter::defaultCenter().post(kQZVApplicationWillResignActiveNotification, nullptr);
    // Read without settle(): resigning active has paused the camera by the time the post returns.
    // Coming back is settled first, since starting goes through the session queue.
    EXPECT_FALSE(manager->isRunning());
    plat::NotificationCenter::defaultCenter().post(kQZVApplicationDidBecomeActiveNotification, nullptr);
    settle();
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(controller->activeResumes, 1);

    // Leaving has two steps: the first pauses the camera but need not stop it, and after the
    // second the manager is no longer started.
    controller->viewWillDisappear(false);
    EXPECT_FALSE(manager->isRunning());
    controller->viewDidDisappear(false);
    EXPECT_FALSE(manager->isStarted());
    EXPECT_FALSE(controller->visible());
    // Not visible: activity changes leave the camera alone.
    plat::NotificationCenter::defaultCenter().post(kQZVApplicationDidBecomeActiveNotification, nullptr);
    settle();
    EXPECT_FALSE(manager->isStarted());
}

// The notifications are posted by hand and the camera is never resumed, so the preview changes
// come from the notifications alone. The sender matters for pauses but not for session starts.
TEST_F(QZVBaseCameraViewControllerTest, SessionNotificationsFadeAndBlurThePreview) {
    makeController();
    const auto& preview = controller->cameraView();
    EXPECT_DOUBLE_EQ(preview->alpha(), 0.0);  // invisible until the camera delivers

    // A start of any session fades the preview in.
    auto other = plat::CaptureSession::create();
    plat::NotificationCenter::defaultCenter().post(plat::kCaptureSessionDidStartRunningNotification, other.get());
    settle();
    // The clock has not moved, so this is the value the fade heads for, not one on the way.
    EXPECT_DOUBLE_EQ(preview->alpha(), 1.0);

    // Pauses of another camera manager are ignored; this one's blur the preview.
    auto otherManager = QZVCameraManager::create(nullptr, clock);
    plat::NotificationCenter::defaultCenter().post(kQZVCaptureSessionDidPauseRunningNotification, otherManager.get());
    settle();
    EXPECT_FALSE(controller->hasBlurView());
    plat::NotificationCenter::defaultCenter().post(kQZVCaptureSessionDidPauseRunningNotification, manager.get());
    settle();
    ASSERT_TRUE(controller->hasBlurView());
    // Keeps the veil alive after the controller lets go of it, so that its missing superview can
    // be checked at the end.
    const plat::ViewRef blur = controller->blurView();
    EXPECT_EQ(blur->superview(), preview.get());
    EXPECT_DOUBLE_EQ(blur->alpha(), 1.0);
    EXPECT_EQ(blur->frame(), preview->bounds());

    // Resuming unblurs: the veil goes once its 0.3 s fade has run.
    plat::NotificationCenter::defaultCenter().post(kQZVCaptureSessionDidResumeRunningNotification, manager.get());
    settle();
    EXPECT_TRUE(controller->hasBlurView());
    // 290 ms is short of the 300 ms fade, and the further 20 ms makes 310 ms. The veil has to
    // outlast the fade, so it is removed at the end of it and not when the resume arrives. The
    // drain after each step runs what the clock has made due.
    clock.advance(290ms);
    plat::MainQueue::drain();
    EXPECT_TRUE(controller->hasBlurView());
    clock.advance(20ms);
    plat::MainQueue::drain();
    EXPECT_FALSE(controller->hasBlurView());
    EXPECT_EQ(blur->superview(), nullptr);
}

TEST_F(QZVBaseCameraViewControllerTest, WithoutCameraThePlaceholderShowsAndResumeOnlyFadesIn) {
    makeController(false);
    const auto& preview = controller->cameraView();
    ASSERT_TRUE(preview->placeholderLabel());
    EXPECT_EQ(preview->placeholderLabel()->text(), "Camera not available");
    EXPECT_EQ(preview->frame(), cv::Rect2d(0, 0, 320, 480));
    int completions = 0;
    controller->resumeCamera([&] { ++completions; });
    // No settle() is needed, because with no session to start the completion runs inside the call.
    EXPECT_EQ(completions, 1);
    EXPECT_DOUBLE_EQ(preview->alpha(), 1.0);
    EXPECT_FALSE(controller->pauseCamera());
    EXPECT_EQ(controller->cameraResumeCount(), 0);
}

// Type 2 is reported as unsupported and the reason goes into the error. Type 0 is accepted, and
// there the error pointer may be null.
TEST_F(QZVBaseCameraViewControllerTest, UnknownCameraTypesAreNeverSupported) {
    plat::Error error;
    EXPECT_TRUE(QZVBaseCameraViewController::isDeviceNotSupportedForCameraType(2, &error));
    EXPECT_EQ(error.domain, "KelvatriDomain");
    EXPECT_EQ(error.code, 101);
    EXPECT_FALSE(QZVBaseCameraViewController::isDeviceNotSupportedForCameraType(0, nullptr));
}

}  // namespace
