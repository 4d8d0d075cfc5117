/*
 * Runs a camera preview in step with the view's life cycle, the application's active state and the
 * camera permission. Resumes and pauses are counted: the camera starts or resumes when the count
 * reaches one and pauses when it falls back to zero, and the controller's own hold is tracked by
 * resumedCameraInternal_. The session's notifications, not the resume calls, drive the preview of
 * a real camera: started or resumed fades it in or lifts the veil, paused lays the veil over it.
 * Handlers that touch views because of a session notification go through the main queue, and
 * stored callbacks hold the controller weakly.
 */
#include "CommonFramework/UI/Controllers/QZVBaseCameraViewController.h"

#include "CommonFramework/Camera/QZVCameraCoordinator.h"
#include "core/runtime/Log.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/CaptureSession.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Animator.h"

namespace {

// Two mask bits, 2 and 16, set together; the root and the camera view both use them to follow
// their parent's size.
constexpr unsigned kFlexibleWidthAndHeight = 18;

// One value shared by all controllers in the process, created on first use and 1 until
// setStatusBarOrientation() changes it. It is atomic, so reads and writes may come from different
// threads.
std::atomic<int64_t>& statusBarOrientationValue() {
    static std::atomic<int64_t> value{1};
    return value;
}

}  // namespace

// Status 3 maps to granted and 0 to not determined; every other value counts as denied. Later
// decisions ask the platform again, and the stored status then mainly tells whether a permission
// request is open.
QZVBaseCameraViewController::QZVBaseCameraViewController(std::shared_ptr<QZVCameraManager> cameraManager)
    : cameraManager_(std::move(cameraManager)) {
    switch (cameraAuthorizationStatus()) {
        case 3: cameraPermissionStatus_ = QZVCameraPermissionGranted; break;
        case 0: cameraPermissionStatus_ = QZVCameraPermissionNotDetermined; break;
        default: cameraPermissionStatus_ = QZVCameraPermissionDenied; break;
    }
}

// The registrations hold the controller weakly, so they do not keep it alive and have to be taken
// back here.
QZVBaseCameraViewController::~QZVBaseCameraViewController() {
    for (plat::NotificationCenter::Token token : observers_) plat::NotificationCenter::defaultCenter().removeObserver(token);
}

// ---- platform questions ------------------------------------------------------

int64_t QZVBaseCameraViewController::cameraAuthorizationStatus() {
    return int64_t(plat::CaptureDevice::authorizationStatusForMediaType(plat::kMediaTypeVideo));
}

// The completion is passed on without a change of queue; requestCameraAccessWithCompletion() moves
// to the main queue itself.
void QZVBaseCameraViewController::requestCameraAccessWithCompletionHandler(std::function<void(bool)> completion) {
    plat::CaptureDevice::requestAccessForMediaType(plat::kMediaTypeVideo, std::move(completion));
}

bool QZVBaseCameraViewController::isDeviceNotSupportedForCameraType(int64_t cameraType, plat::Error* error) {
    return QZVCameraCoordinator::isScanningUnsupportedForCameraType(cameraType, error);
}

int64_t QZVBaseCameraViewController::statusBarOrientation() { return statusBarOrientationValue().load(); }

void QZVBaseCameraViewController::setStatusBarOrientation(int64_t orientation) {
    statusBarOrientationValue().store(orientation);
}

// Needs a shared_ptr that already owns the controller, so it must not be called from the
// constructor or the destructor.
std::weak_ptr<QZVBaseCameraViewController> QZVBaseCameraViewController::weakSelf() {
    return std::static_pointer_cast<QZVBaseCameraViewController>(shared_from_this());
}

void QZVBaseCameraViewController::onMainQueue(std::function<void(QZVBaseCameraViewController&)> work) {
    std::weak_ptr<QZVBaseCameraViewController> weak = weakSelf();
    plat::MainQueue::shared().async([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

// ---- camera control ------------------------------------------------------------

void QZVBaseCameraViewController::resumeCamera(Completion completion) {
    // Without a manager no session will announce itself, so the preview is shown at once. The
    // count stays untouched, matching the early return in pauseCamera().
    if (!cameraManager_) {
        fadeInImagePreview(true);
        if (completion) completion();
        return;
    }
    ++cameraResumeCount_;
    resumeCameraInternal(std::move(completion));
}

// Acts only when the count is exactly 1. From 0, a first resume makes it 1 and starts the camera,
// and a second makes it 2 and merely runs its completion. If an extra pause has taken the count to
// -1, the next resume reaches 0 and the camera stays off.
void QZVBaseCameraViewController::resumeCameraInternal(Completion completion) {
    // Refers to the parameter itself, so each path either calls done() or moves the completion
    // onward, never both; after a move done() would find nothing to run.
    auto done = [&completion] {
        if (completion) completion();
    };
    if (cameraResumeCount_ != 1 || !cameraManager_) {
        done();  // the camera is already held running (or held paused)
        return;
    }
    // A session that was started and then paused only needs resuming; the permission is not asked
    // about again.
    if (cameraManager_->isStarted()) {
        cameraManager_->resume();
        done();
        return;
    }
    switch (cameraAuthorizationStatus()) {
        case 3:
            cameraManager_->start(std::move(completion));
            return;
        case 0:
            // The requesting state keeps a second question from being opened. A pause and a new
            // resume while the first is open bring the count from 1 to 0 and back to 1, and land
            // in the branch below.
            if (cameraPermissionStatus_ == QZVCameraPermissionNotDetermined) {
                cameraPermissionStatus_ = QZVCameraPermissionRequesting;
                requestCameraAccessWithCompletion(std::move(completion));
            } else {
                done();  // a request is already open
            }
            return;
        default:
            handleCameraNotAuthorized();
            done();
            return;
    }
}

// The answer is handled on the main queue because it changes the gesture, the status and the
// camera. If the controller is gone by then, the completion is not run.
void QZVBaseCameraViewController::requestCameraAccessWithCompletion(Completion completion) {
    std::weak_ptr<QZVBaseCameraViewController> weak = weakSelf();
    requestCameraAccessWithCompletionHandler([weak, completion = std::move(completion)](bool granted) {
        plat::MainQueue::shared().async([weak, completion, granted] {
            auto self = weak.lock();
            if (!self) return;
            if (granted) {
                self->tapToFocusGestureRecognizer()->setEnabled(true);
                if (self->cameraPermissionStatus_ == QZVCameraPermissionRequesting) {
                    self->cameraPermissionStatus_ = QZVCameraPermissionGranted;
                    // Resumes made while the question was open count too: the
                    // camera starts while any of them holds it.
                    if (self->cameraResumeCount_ > 1 && self->cameraManager_ && !self->cameraManager_->isStarted()) {
                        // resumeCameraInternal() would do nothing at a count of 2 or more, so the
                        // camera is started directly here.
                        self->cameraManager_->start(completion);
                    } else {
                        // With a count of 1 this goes on to start the camera, as permission is now
                        // granted. With a count of 0, after a pause made while the question was
                        // open, it only runs the completion.
                        self->resumeCameraInternal(completion);
                    }
                } else {
                    self->cameraPermissionStatus_ = QZVCameraPermissionGranted;
                    if (completion) completion();
                }
            } else {
                self->handleCameraNotAuthorized();
                self->cameraPermissionStatus_ = QZVCameraPermissionDenied;
                if (completion) completion();
            }
        });
    });
}

// Focusing by tap is switched off while there is no permission; a later grant in
// requestCameraAccessWithCompletion() switches it on again.
void QZVBaseCameraViewController::handleCameraNotAuthorized() {
    qzx::log(qzx::kLogError, "func", "line", __LINE__, "Camera is not nauthorized!");
    tapToFocusGestureRecognizer()->setEnabled(false);
}

bool QZVBaseCameraViewController::pauseCamera() {
    if (!cameraManager_) return false;
    // The count drops before the permission is looked at, because resumeCamera() raised it without
    // looking either; otherwise the pairs would drift apart.
    --cameraResumeCount_;
    // True is returned only when this call paused the camera. Going from 2 to 1 returns false, as
    // another resume still holds it.
    if (cameraAuthorizationStatus() != 3 || cameraResumeCount_ != 0) return false;
    // This check only logs; the pause below is sent either way.
    if (!cameraManager_->isRunning()) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Assertion failed: (%s), %s, %s, file %s, line %d",
                 "[self.cameraManager isRunning]", "Camera must be running to pause",
                 "-[QZVBaseCameraViewController pauseCamera]", __FILE__, __LINE__);
    }
    cameraManager_->pause();
    return true;
}

// ---- preview effects -------------------------------------------------------------

void QZVBaseCameraViewController::animatePreview(bool animated, const std::function<void()>& changes,
                                                 std::function<void(bool)> completion) {
    if (animated) {
        plat::AnimationOptions options;
        options.duration = kPreviewAnimationSeconds;
        plat::View::animate(options, changes, std::move(completion));
    } else {
        // Without animation both the changes and the completion, with true, are finished before
        // this method returns.
        plat::View::performWithoutAnimation(changes);
        if (completion) completion(true);
    }
}

void QZVBaseCameraViewController::fadeOutImagePreview(bool animated) {
    if (!cameraView_) return;
    // The copy lets the animation hold the view itself instead of the controller.
    auto view = cameraView_;
    animatePreview(animated, [view] { view->setAlpha(0); });
}

void QZVBaseCameraViewController::fadeInImagePreview(bool animated) {
    if (!cameraView_) return;
    auto view = cameraView_;
    animatePreview(animated, [view] { view->setAlpha(1); });
}

// Creates the veil on first use, fully transparent so that it can be faded in. A non-null
// blurView_ also serves as the sign that the preview is veiled, which cameraSessionStarted()
// reads.
const plat::ViewRef& QZVBaseCameraViewController::blurView() {
    if (!blurView_) {
        blurView_ = plat::View::create();
        // A light veil: white at most opacity, over a preview that keeps showing through.
        blurView_->setBackgroundColor(plat::Color::white(1.0, 0.85));
        blurView_->setAlpha(0);
    }
    return blurView_;
}

void QZVBaseCameraViewController::blurImagePreview(bool animated) {
    if (!cameraView_) return;
    const plat::ViewRef& blur = blurView();
    // The veil becomes a child of the camera view, so it takes that view's bounds and not its
    // frame.
    blur->setFrame(cameraView_->bounds());
    cameraView_->addSubview(blur);
    if (animated) animatePreview(true, [blur] { blur->setAlpha(1); });
}

void QZVBaseCameraViewController::unblurImagePreview(bool animated) {
    if (!blurView_) return;
    if (!animated) {
        blurView_->removeFromSuperview();
        blurView_.reset();
        return;
    }
    // The veil must stay in the view tree until the fade ends, so its removal waits for the
    // completion. The member is cleared only if it still holds this veil: an unanimated unblur
    // during the fade may have dropped it, and a later blur may have made a new one.
    plat::ViewRef blur = blurView_;
    std::weak_ptr<QZVBaseCameraViewController> weak = weakSelf();
    animatePreview(true, [blur] { blur->setAlpha(0); },
                   [weak, blur](bool) {
                       blur->removeFromSuperview();
                       auto self = weak.lock();
                       if (self && self->blurView_ == blur) self->blurView_.reset();
                   });
}

// ---- gestures and motion ----------------------------------------------------------

const std::shared_ptr<plat::TapGestureRecognizer>& QZVBaseCameraViewController::tapToFocusGestureRecognizer() {
    // Built on first use and not in the constructor, since weakSelf() needs an owner. The
    // controller owns the recognizer, so the weak capture avoids a cycle that would keep both
    // alive.
    if (!tapToFocusGestureRecognizer_) {
        std::weak_ptr<QZVBaseCameraViewController> weak = weakSelf();
        tapToFocusGestureRecognizer_ = std::make_shared<plat::TapGestureRecognizer>([weak](plat::GestureRecognizer& r) {
            if (auto self = weak.lock()) self->handleTap(r);
        });
        tapToFocusGestureRecognizer_->delegate = weak;
    }
    return tapToFocusGestureRecognizer_;
}

void QZVBaseCameraViewController::handleTap(plat::GestureRecognizer& recognizer) {
    // Taps are ignored unless the camera is running; the point is measured in the camera view's
    // own coordinates.
    if (cameraManager_ && cameraManager_->isRunning())
        cameraManager_->requestFocusAtPoint(recognizer.locationInView(cameraView_.get()));
}

void QZVBaseCameraViewController::accelerometerDidStopShaking(QZVAccelerometerManager&) {
    // Once shaking stops, focus is requested again, without a point.
    if (cameraManager_ && cameraManager_->isRunning()) cameraManager_->requestFocus();
}

// ---- view life cycle --------------------------------------------------------------

void QZVBaseCameraViewController::observe(const char* name,
                                          void (QZVBaseCameraViewController::*handler)(const plat::Notification&)) {
    // The null object subscribes to the name whoever the sender is, so handlers that care about
    // the sender compare notification.object themselves. The token is kept for the destructor.
    std::weak_ptr<QZVBaseCameraViewController> weak = weakSelf();
    observers_.push_back(plat::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [weak, handler](const plat::Notification& notification) {
            if (auto self = weak.lock()) ((*self).*handler)(notification);
        }));
}

void QZVBaseCameraViewController::loadView() {
    auto root = plat::View::create({0, 0, 320, 480});
    root->setAutoresizingMask(kFlexibleWidthAndHeight);
    root->setBackgroundColor(plat::Color::black());
    setView(root);

    if (cameraManager_) cameraView_ = cameraManager_->createCameraView();
    // A mock view stands in when there is no manager or the manager makes no view, so from here on
    // cameraView_ is expected to be set.
    if (!cameraView_) cameraView_ = QZVCameraView::initMockWithFrame(root->bounds());
    cameraView_->setFrame(root->bounds());
    viewSize_ = cameraView_->frame().size();
    currentOrientation_ = statusBarOrientation();
    visible_ = false;
    cameraView_->setAutoresizingMask(kFlexibleWidthAndHeight);
    root->addSubview(cameraView_);
    // The preview starts transparent over the black root and appears once a session start, a
    // session error or a resume without a manager fades it in.
    fadeOutImagePreview(false);

    // If the view is loaded a second time the registrations already exist; adding them again would
    // run each handler twice per notification.
    if (observers_.empty()) {
        observe(kQZVApplicationWillResignActiveNotification, &QZVBaseCameraViewController::applicationWillResignActive);
        observe(kQZVApplicationDidBecomeActiveNotification, &QZVBaseCameraViewController::applicationDidBecomeActive);
        observe(kQZVApplicationWillTerminateNotification, &QZVBaseCameraViewController::applicationWillTerminate);
        observe(kQZVDeviceOrientationDidChangeNotification, &QZVBaseCameraViewController::deviceOrientationChanged);
        observe(plat::kCaptureSessionRuntimeErrorNotification, &QZVBaseCameraViewController::cameraSessionError);
        observe(plat::kCaptureSessionDidStopRunningNotification, &QZVBaseCameraViewController::cameraSessionStopped);
        observe(plat::kCaptureSessionDidStartRunningNotification, &QZVBaseCameraViewController::cameraSessionStarted);
        observe(plat::kCaptureSessionWasInterruptedNotification, &QZVBaseCameraViewController::sessionWasInterrupted);
        observe(kQZVCaptureSessionDidResumeRunningNotification, &QZVBaseCameraViewController::cameraSessionResumed);
        observe(kQZVCaptureSessionDidPauseRunningNotification, &QZVBaseCameraViewController::cameraSessionPaused);
    }
}

void QZVBaseCameraViewController::viewDidLoad() {
    view()->addGestureRecognizer(tapToFocusGestureRecognizer());
}

// Layout passes also refresh the stored orientation and preview size that loadView() first
// recorded.
void QZVBaseCameraViewController::viewDidLayoutSubviews() {
    currentOrientation_ = statusBarOrientation();
    if (cameraView_) viewSize_ = cameraView_->frame().size();
}

void QZVBaseCameraViewController::viewWillAppear(bool) {
    visible_ = true;
    if (resumeCameraOnWillAppear_ && !resumedCameraInternal_) {
        // The flag is set before the call because resumeCamera() may run its completion before it
        // returns. It marks the controller's single hold on the count, so later appearances do not
        // add another.
        resumedCameraInternal_ = true;
        std::weak_ptr<QZVBaseCameraViewController> weak = weakSelf();
        resumeCamera([weak] {
            if (auto self = weak.lock()) self->resumeScanningOnAppear();
        });
    }
}

void QZVBaseCameraViewController::viewDidAppear(bool) {
    if (!resumeCameraOnWillAppear_ && !resumedCameraInternal_) {
        resumedCameraInternal_ = true;
        std::weak_ptr<QZVBaseCameraViewController> weak = weakSelf();
        resumeCamera([weak] {
            auto self = weak.lock();
            // The completion can come late, for example after the permission question. If the hold
            // has been given back by then, scanning is not resumed.
            if (self && self->resumedCameraInternal_) self->resumeScanningOnAppear();
        });
    }
}

void QZVBaseCameraViewController::viewWillDisappear(bool) {
    // stopCameraOnDidDissappear_ chooses whether the hold is given back here or in
    // viewDidDisappear(). Clearing the flag afterwards keeps it from being given back twice.
    if (!stopCameraOnDidDissappear_ && resumedCameraInternal_) {
        pauseCamera();
        resumedCameraInternal_ = false;
    }
}

void QZVBaseCameraViewController::viewDidDisappear(bool) {
    if (stopCameraOnDidDissappear_ && resumedCameraInternal_) {
        pauseCamera();
        resumedCameraInternal_ = false;
    }
    // Stopping does not depend on the count: a started session ends here even if other resumes
    // still hold it.
    if (cameraManager_ && cameraManager_->isStarted()) cameraManager_->stop();
    visible_ = false;
}

// ---- notifications ---------------------------------------------------------------

void QZVBaseCameraViewController::applicationWillResignActive(const plat::Notification&) {
    // The notification reaches hidden controllers too, so only a visible one that holds the camera
    // reacts. Clearing the flag lets applicationDidBecomeActive() take the hold again.
    if (visible_ && resumedCameraInternal_) {
        pauseCamera();
        resumedCameraInternal_ = false;
    }
}

void QZVBaseCameraViewController::applicationDidBecomeActive(const plat::Notification&) {
    if (visible_ && !resumedCameraInternal_) {
        resumedCameraInternal_ = true;
        std::weak_ptr<QZVBaseCameraViewController> weak = weakSelf();
        resumeCamera([weak] {
            auto self = weak.lock();
            // If the application became inactive again before the camera was ready, the flag is
            // false and scanning stays off.
            if (self && self->resumedCameraInternal_) self->resumeScanningOnAppDidBecomeActive();
        });
    }
}

void QZVBaseCameraViewController::cameraSessionStarted(const plat::Notification&) {
    onMainQueue([](QZVBaseCameraViewController& self) {
        if (!self.cameraView_) return;
        // Without a veil this is a fresh start: the preview drops to alpha 0 and fades in. With a
        // veil the picture is already there, so only the veil is faded away.
        if (!self.blurView_) {
            plat::View::performWithoutAnimation([&] { self.cameraView_->setAlpha(0); });
            self.cameraView_->setBackgroundColor(plat::Color::clear());
            self.fadeInImagePreview(true);
        } else {
            self.unblurImagePreview(true);
        }
    });
}

void QZVBaseCameraViewController::cameraSessionResumed(const plat::Notification& notification) {
    // Several managers may post under this name, so only this controller's own manager counts.
    if (!cameraManager_ || notification.object != cameraManager_.get()) return;
    cameraSessionStarted(notification);
}

void QZVBaseCameraViewController::cameraSessionPaused(const plat::Notification& notification) {
    if (!cameraManager_ || notification.object != cameraManager_.get()) return;
    onMainQueue([](QZVBaseCameraViewController& self) { self.blurImagePreview(true); });
}

void QZVBaseCameraViewController::cameraSessionError(const plat::Notification& notification) {
    long code = 0;
    const auto found = notification.userInfo.find(plat::kCaptureSessionErrorKey);
    if (found != notification.userInfo.end()) {
        // The pointer form of any_cast gives null when the entry holds another type, so the code
        // stays 0 instead of an exception being thrown.
        if (const auto* error = std::any_cast<plat::Error>(&found->second)) code = error->code;
    }
    if (code == kMediaServicesWereResetCode) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Camera session error! Code: AVErrorMediaServicesWereReset");
    } else {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Camera session error! Code: %ld", code);
    }
    onMainQueue([](QZVBaseCameraViewController& self) { self.fadeInImagePreview(true); });
}

void QZVBaseCameraViewController::sessionWasInterrupted(const plat::Notification& notification) {
    int reason = 0;
    const auto found = notification.userInfo.find(plat::kCaptureSessionInterruptionReasonKey);
    if (found != notification.userInfo.end()) {
        if (const auto* value = std::any_cast<int>(&found->second)) reason = *value;
    }
    // Only the loss of the camera to another client is acted on; a missing or differently typed
    // reason stays 0.
    if (reason != plat::kCaptureSessionInterruptionReasonVideoDeviceInUseByAnotherClient) return;
    // The sender is compared with the capture session here, whereas the pause and resume
    // notifications are compared with the manager.
    if (!cameraManager_ || notification.object != cameraManager_->session().get()) return;
    onMainQueue([](QZVBaseCameraViewController& self) {
        self.pauseCamera();
        self.cameraManager_->stop();
        self.shouldRecoverFromInterruption_ = true;
    });
}
