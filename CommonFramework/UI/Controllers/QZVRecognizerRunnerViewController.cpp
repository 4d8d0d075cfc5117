/*
 * Hosts an overlay on a camera screen and connects three parties: the camera, the coordinator that
 * runs recognition, and the delegates taken from the overlay. Construction has two steps, because
 * init hands out weak pointers to the runner and these need a shared_ptr that already owns it.
 * Coordinator callbacks come in here and go on to whichever delegate is still alive. Scanning is
 * driven by a resume count changed on the frame processing queue, while the life cycle handlers
 * use the resumedScanningInternal flag to keep their own resumes and pauses paired. The camera has
 * a separate paused state, and results are dropped while it is set.
 */
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"

#include <any>
#include <map>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Utils/QZVKelvatriApp.h"
#include "CommonFramework/Camera/QZVCameraOrientationHelper.h"
#include "CommonFramework/UI/QZVSystemSound.h"
#include "core/runtime/Log.h"
#include "platform/capture/CaptureSession.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

std::shared_ptr<QZVCameraManager> managerFor(const std::shared_ptr<QZVOverlayViewController>& overlay) {
    return QZVCameraManager::create(overlay ? overlay->cameraSettings() : nullptr);
}

}  // namespace

// ---- construction ---------------------------------------------------------------------

std::shared_ptr<QZVRecognizerRunnerViewController> QZVRecognizerRunnerViewController::create(
    std::shared_ptr<QZVOverlayViewController> overlay) {
    // The constructor dereferences the overlay, so null has to be turned away before it runs.
    if (!overlay) return nullptr;
    std::shared_ptr<QZVRecognizerRunnerViewController> runner(new QZVRecognizerRunnerViewController(overlay));
    // Kept out of the constructor because shared_from_this works only once a shared_ptr owns the
    // object.
    runner->init(overlay);
    return runner;
}

// The base class takes the camera manager and the status bar choice at construction, so both are
// read from the overlay before init runs. The overlay must not be null here.
QZVRecognizerRunnerViewController::QZVRecognizerRunnerViewController(
    const std::shared_ptr<QZVOverlayViewController>& overlay)
    : QZVScanningBaseCameraViewController(managerFor(overlay), overlay->showStatusBar()) {}

void QZVRecognizerRunnerViewController::init(const std::shared_ptr<QZVOverlayViewController>& overlay) {
    // Strong only for the length of init. The coordinator and the overlay receive weak pointers
    // made from it, so the runner's ownership of them forms no cycle through these links.
    std::shared_ptr<QZVRecognizerRunnerViewController> self =
        std::static_pointer_cast<QZVRecognizerRunnerViewController>(shared_from_this());
    // Until the overlay is attached the camera follows the status bar, so
    // that regions and aperture sizes are mapped in a real orientation.
    if (const auto& manager = cameraManager()) {
        const int statusBar = static_cast<int>(statusBarOrientation());
        // Only an orientation of 0 is filled in, so one the manager already has is kept.
        if (manager->videoPreviewOrientation() == 0) manager->setVideoPreviewOrientation(statusBar);
        if (manager->interfaceOrientation() == 0) manager->setInterfaceOrientation(statusBar);
    }
    metadataDelegates_ = overlay->metadataDelegates();
    coordinator_ = QZVCameraCoordinator::create(overlay->recognizerCollection(), overlay->cameraSettings(),
                                                std::weak_ptr<QZVRecognitionDelegate>(self));
    // The native delegate comes from the coordinator, so this has to follow its creation. The
    // coordinator made above was given the runner as its recognition delegate.
    if (auto delegates = overlay->metadataDelegates())
        delegates->setNativeDelegate(coordinator_->getNativeRecognizerDelegate());
    // Results are dropped from the start. The flag is cleared in resumeCamera, once the session is
    // really running.
    cameraPaused_ = true;
    scanningDelegate_ = overlay->scanningRecognizerRunnerViewControllerDelegate();
    runnerDelegate_ = overlay->recognizerRunnerViewControllerDelegate();
    frameDelegate_ = overlay->frameRecognitionRecognizerRunnerViewControllerDelegate();
    setOverlayViewController(overlay);
    overlay->setRecognizerRunnerViewControllerInstance(std::weak_ptr<QZVOverlayRunner>(self));
    setRotateOverlay(overlay->autorotateOverlay());
    overlay->setOverlayViewControllerLayoutDelegate(std::weak_ptr<QZVOverlayViewControllerLayoutDelegate>(self));
    collectOverlayViewControllerViewInfo();  // loads the overlay's view
}

QZVRecognizerRunnerViewController::~QZVRecognizerRunnerViewController() {
    // 0 means that no sound was made, so there is nothing to dispose of.
    if (successSound_ != 0) QZVSystemSound::disposeSystemSound(successSound_);
    successSound_ = 0;
}

std::weak_ptr<QZVRecognizerRunnerViewController> QZVRecognizerRunnerViewController::weakRunner() {
    return std::static_pointer_cast<QZVRecognizerRunnerViewController>(shared_from_this());
}

void QZVRecognizerRunnerViewController::postCameraNotification(const char* key) {
    plat::NotificationCenter::defaultCenter().post(
        plat::Notification{kQZVNotificationCamera, nullptr, {{key, std::any(true)}}});
}

// ---- delegates --------------------------------------------------------------------------

std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates>
QZVRecognizerRunnerViewController::metadataDelegates() const {
    // The lock covers only the copy to a strong pointer; the caller then uses the delegate with
    // the mutex free. Calling a delegate under this non-recursive mutex would deadlock as soon as
    // the delegate called one of the accessors here. The other delegate getters work the same way.
    std::lock_guard<std::mutex> lock(mutex_);
    return metadataDelegates_.lock();
}

void QZVRecognizerRunnerViewController::setMetadataDelegates(
    const std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates>& delegates) {
    // The old object is kept alive past the swap so that it can be detached after the lock is
    // released.
    std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates> previous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        previous = metadataDelegates_.lock();
        metadataDelegates_ = delegates;
    }
    // The old object is detached first, so it stops receiving native callbacks before the new one
    // starts. Setting the same object again skips the detaching and only renews its native
    // delegate. Passing null detaches the old one and connects nothing.
    if (previous && previous != delegates) previous->setNativeDelegate({});
    if (delegates && coordinator_) delegates->setNativeDelegate(coordinator_->getNativeRecognizerDelegate());
}

std::shared_ptr<QZVRecognizerRunnerViewControllerDelegate>
QZVRecognizerRunnerViewController::recognizerRunnerViewControllerDelegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return runnerDelegate_.lock();
}

void QZVRecognizerRunnerViewController::setRecognizerRunnerViewControllerDelegate(
    const std::weak_ptr<QZVRecognizerRunnerViewControllerDelegate>& delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    runnerDelegate_ = delegate;
}

std::shared_ptr<QZVScanningRecognizerRunnerViewControllerDelegate>
QZVRecognizerRunnerViewController::scanningRecognizerRunnerViewControllerDelegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return scanningDelegate_.lock();
}

void QZVRecognizerRunnerViewController::setScanningRecognizerRunnerViewControllerDelegate(
    const std::weak_ptr<QZVScanningRecognizerRunnerViewControllerDelegate>& delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    scanningDelegate_ = delegate;
}

std::shared_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate>
QZVRecognizerRunnerViewController::frameRecognitionRecognizerRunnerViewControllerDelegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frameDelegate_.lock();
}

void QZVRecognizerRunnerViewController::setFrameRecognitionRecognizerRunnerViewControllerDelegate(
    const std::weak_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate>& delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    frameDelegate_ = delegate;
}

void QZVRecognizerRunnerViewController::reconfigureRecognizers(
    const std::shared_ptr<QZVRecognizerCollection>& collection) {
    // Without a coordinator, as after applicationWillTerminate, the request is ignored.
    if (coordinator_) coordinator_->reconfigureRecognizers(collection);
}

void QZVRecognizerRunnerViewController::reconfigureCameraSettings(const std::shared_ptr<QZVCameraSettings>& settings) {
    if (coordinator_) coordinator_->reconfigureCameraSettings(settings);
}

// ---- scanning ---------------------------------------------------------------------------

bool QZVRecognizerRunnerViewController::checkIfFrameProcessingThread() {
    // Compares the label of the current queue, so the answer depends on the queue the code runs on
    // and not on a particular thread.
    return plat::Queue::currentLabel() == QZVCoordinator::kFrameProcessingQueueLabel;
}

// Work requested from the processing queue, for example by a delegate inside a recognition
// callback, takes effect before this returns. From elsewhere it is only queued, so the caller must
// not expect the new state on return.
void QZVRecognizerRunnerViewController::onProcessingQueue(std::function<void(QZVRecognizerRunnerViewController&)> work) {
    if (checkIfFrameProcessingThread()) {
        work(*this);
        return;
    }
    // A weak pointer, so queued work does not prolong the runner's life.
    auto weak = weakRunner();
    QZVCoordinator::frameProcessingQueue().async([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

void QZVRecognizerRunnerViewController::pauseScanning() {
    onProcessingQueue([](QZVRecognizerRunnerViewController& self) { self.pauseScanningInternal(); });
}

void QZVRecognizerRunnerViewController::resumeScanning() {
    onProcessingQueue([](QZVRecognizerRunnerViewController& self) { self.resumeScanningInternal(); });
}

// Works on the count after the increment. From 0 to 1 recognition resumes. From 1 to 2 it returns
// early if recognition is running, but resumes if the coordinator reports it stopped. From -1 to
// 0, after one pause too many, nothing resumes and a further call is needed. Must run on the
// processing queue, so that the count and the coordinator change together.
void QZVRecognizerRunnerViewController::resumeScanningInternal() {
    const int64_t count = ++scanningResumeCount_;
    if (count != 1 && (!coordinator_ || coordinator_->recognitionRunning() || count < 2)) return;
    if (coordinator_) coordinator_->resumeRecognition();
    if (auto d = recognizerRunnerViewControllerDelegate()) d->recognizerRunnerViewControllerDidResumeScanning(*this);
}

// Acts only on reaching exactly 0. With two resumes outstanding, the first pause goes from 2 to 1
// and recognition goes on; the second reaches 0, stops it and tells the delegate. A pause at 0
// gives -1, which does nothing now but cancels the next resume.
void QZVRecognizerRunnerViewController::pauseScanningInternal() {
    if (--scanningResumeCount_ != 0) return;
    if (coordinator_) coordinator_->pauseRecognition();
    if (auto d = recognizerRunnerViewControllerDelegate()) d->recognizerRunnerViewControllerDidStopScanning(*this);
}

void QZVRecognizerRunnerViewController::resumeScanningAndResetState(bool reset) {
    // Only logs: a call from another thread still goes on with the steps below.
    if (!plat::MainQueue::isMainThread()) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Assertion failed: (%s), %s, %s, file %s, line %d",
                 "NSThread.isMainThread", "Should be called on the main thread",
                 "-[QZVRecognizerRunnerViewController resumeScanningAndResetState:]", __FILE__, __LINE__);
    }
    if (shouldRecoverFromInterruption()) {
        // Cleared before the camera is resumed, because the completion calls this method again.
        // With the flag still set, that second call would come back into this branch instead of
        // resuming scanning.
        setShouldRecoverFromInterruption(false);
        auto weak = weakRunner();
        resumeCamera([weak, reset] {
            if (auto self = weak.lock()) self->resumeScanningAndResetState(reset);
        });
        return;
    }
    // The resume is handed over before the reset, and both go through onProcessingQueue. Called
    // from the main thread, this queues them in that order and returns before either has
    // necessarily run.
    resumeScanning();
    onProcessingQueue([reset](QZVRecognizerRunnerViewController& self) { self.resetStateInternal(reset); });
}

// True resets the recognition state through the coordinator; false resets only its frame provider
// and leaves the rest of the state as it was.
void QZVRecognizerRunnerViewController::resetStateInternal(bool reset) {
    if (!coordinator_) return;
    if (reset) {
        coordinator_->resetState();
    } else {
        coordinator_->resetFrameProvider();
    }
}

// Answers from the coordinator and not from scanningResumeCount_, which belongs to the processing
// queue. Without a coordinator scanning counts as paused.
bool QZVRecognizerRunnerViewController::isScanningPaused() { return !coordinator_ || coordinator_->isRecognitionPaused(); }

void QZVRecognizerRunnerViewController::resetState() {
    if (coordinator_) coordinator_->resetState();
}

void QZVRecognizerRunnerViewController::playScanSuccessSound() {
    // The sound is made on first use and then kept, so a later change of the overlay's path has no
    // effect once it exists. If creation gives 0, the next call tries again.
    if (successSound_ == 0) {
        const auto& overlay = overlayViewController();
        if (!overlay || !overlay->soundFilePath() || overlay->soundFilePath()->empty()) return;
        successSound_ = QZVSystemSound::createSystemSound(*overlay->soundFilePath());
    }
    if (successSound_ != 0) QZVSystemSound::playSystemSound(successSound_);
}

void QZVRecognizerRunnerViewController::captureHighResImage(ImageCompletion completion) {
    if (!completion) return;
    // Without a camera manager the completion is still called, at once and with null, so the
    // caller is not left waiting.
    if (!cameraManager()) {
        completion(nullptr);
        return;
    }
    cameraManager()->takeHighResolutionImage(std::move(completion));
}

// The region is kept in the overlay's terms and has to be mapped to the view before the
// coordinator gets it. Does nothing while the coordinator has no camera manager; viewDidLoad hands
// it one.
void QZVRecognizerRunnerViewController::updateScanningRegion() {
    if (!coordinator_ || !coordinator_->cameraManager()) return;
    coordinator_->setScanningRegion(viewRegionFromOverlayRegion(scanningRegion()));
}

// ---- overlay-facing ---------------------------------------------------------------------

bool QZVRecognizerRunnerViewController::overlayViewControllerWillSetTorch(QZVOverlayViewController&, bool on) {
    // The delegate hears of the request before the torch is touched, whether or not the switch
    // then succeeds.
    if (auto d = recognizerRunnerViewControllerDelegate(); d && d->respondsToWillSetTorch())
        d->recognizerRunnerViewControllerWillSetTorch(*this, on);
    const bool switched = cameraManager() && cameraManager()->setTorch(on ? 1 : 0);
    // The state is read back instead of being taken from the request. Asked to turn on with no
    // camera manager, this posts the turned-off key and returns false.
    const bool lit = cameraManager() && cameraManager()->isTorchOn();
    postCameraNotification(lit ? kQZVNotificationCameraKeyDidTurnOnTorch : kQZVNotificationCameraKeyDidTurnOffTorch);
    return switched;
}

void QZVRecognizerRunnerViewController::overlayViewControllerWillCloseCamera(QZVOverlayViewController&) {
    // Deferred even when called on the main thread, so the overlay's call has returned before the
    // delegate is told and perhaps takes the screen down.
    auto weak = weakRunner();
    plat::MainQueue::shared().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->recognizerRunnerViewControllerDelegate()) d->recognizerRunnerViewControllerDidClose(*self);
    });
}

// The button is offered only if the delegate can present help; otherwise a tap would have nothing
// to open.
bool QZVRecognizerRunnerViewController::shouldDisplayHelpButton() const {
    auto d = recognizerRunnerViewControllerDelegate();
    return d && d->respondsToWillPresentHelp();
}

void QZVRecognizerRunnerViewController::overlayViewControllerWillDisplayHelp(QZVOverlayViewController&) {
    openHelp();
}

void QZVRecognizerRunnerViewController::openHelp() {
    // Posted even when no delegate handles help, so observers see the request either way.
    postCameraNotification(kQZVNotificationCameraKeyWillPresentHelp);
    auto d = recognizerRunnerViewControllerDelegate();
    if (d && d->respondsToWillPresentHelp()) d->recognizerRunnerViewControllerWillPresentHelp(*this);
}

void QZVRecognizerRunnerViewController::overlayViewControllerDidLayoutSubviews(QZVOverlayViewController&) {
    collectOverlayViewControllerViewInfo();
}

// Counts subview animations in progress. Start and finish both go through the main queue, so they
// are applied there in the order they were queued; viewWillAppear sets the count back to 0.
void QZVRecognizerRunnerViewController::subviewAnimationDidStart(QZVSubview&) {
    auto weak = weakRunner();
    plat::MainQueue::shared().async([weak] {
        if (auto self = weak.lock()) ++self->resultReturningAvailableCount_;
    });
}

void QZVRecognizerRunnerViewController::subviewAnimationDidFinish(QZVSubview&) {
    auto weak = weakRunner();
    plat::MainQueue::shared().async([weak] {
        if (auto self = weak.lock()) --self->resultReturningAvailableCount_;
    });
}

void QZVRecognizerRunnerViewController::rotateOverlayInBounds(const cv::Rect2d& bounds, int64_t orientation,
                                                              bool animated) {
    // Indexed directly by orientation, 1 to 4, with slot 0 as filler: orientation 3 posts the
    // landscape right key. The range check below keeps other values from indexing outside the
    // table or posting a null key. The base class rotates the overlay in either case.
    static constexpr const char* kKeys[5] = {nullptr, kQZVNotificationCameraKeyOverlayPortrait,
                                             kQZVNotificationCameraKeyOverlayPortraitUpside,
                                             kQZVNotificationCameraKeyOverlayLandscapeRight,
                                             kQZVNotificationCameraKeyOverlayLandscapeLeft};
    if (orientation >= 1 && orientation <= 4) postCameraNotification(kKeys[orientation]);
    QZVScanningBaseCameraViewController::rotateOverlayInBounds(bounds, orientation, animated);
}

void QZVRecognizerRunnerViewController::setOverlayOrientation(int64_t orientation) {
    QZVScanningBaseCameraViewController::setOverlayOrientation(orientation);
    // The camera manager has to follow the overlay's orientation, because regions and aperture
    // sizes are mapped with it.
    if (cameraManager()) cameraManager()->setInterfaceOrientation(static_cast<int>(orientation));
}

// Copies the overlay view's geometry so that affineTransformMatrixToScreen can work without
// touching the view. It has to be called again whenever the layout changes, which
// overlayViewControllerDidLayoutSubviews does. Without an overlay the stored values become zero.
void QZVRecognizerRunnerViewController::collectOverlayViewControllerViewInfo() {
    const auto& overlay = overlayViewController();
    cv::Point2d center(0, 0);
    cv::Rect2d bounds(0, 0, 0, 0);
    plat::AffineTransform transform{0, 0, 0, 0, 0, 0};
    if (overlay) {
        if (const auto& view = overlay->view()) {
            center = view->center();
            bounds = view->bounds();
            transform = view->transform();
        }
    }
    // Taken only after the view has been read, since overlay->view() may load it and run other
    // code that needs this mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    ovcViewCenter_ = center;
    ovcViewBounds_ = bounds;
    ovcViewTransform_ = transform;
}

cv::Point2d QZVRecognizerRunnerViewController::ovcViewCenter() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ovcViewCenter_;
}

cv::Rect2d QZVRecognizerRunnerViewController::ovcViewBounds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ovcViewBounds_;
}

plat::AffineTransform QZVRecognizerRunnerViewController::ovcViewTransform() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ovcViewTransform_;
}

// ---- camera ---------------------------------------------------------------------------

bool QZVRecognizerRunnerViewController::pauseCamera() {
    // If the base class refuses, nothing here changes: the coordinator goes on and results still
    // pass.
    if (!QZVBaseCameraViewController::pauseCamera()) return false;
    if (coordinator_) coordinator_->stop();
    // Set as well as stopping the coordinator, so that a result already on its way from the
    // processing queue is dropped.
    cameraPaused_ = true;
    blurImagePreview(true);
    return true;
}

void QZVRecognizerRunnerViewController::resumeCamera(Completion completion) {
    auto weak = weakRunner();
    QZVBaseCameraViewController::resumeCamera([weak, completion = std::move(completion)] {
        if (auto self = weak.lock()) {
            // The base completion does not by itself mean that the camera runs. If it does not,
            // the paused flag stays set and the coordinator is not started.
            if (self->cameraManager() && self->cameraManager()->isRunning()) {
                // Cleared before the coordinator starts; the other way round, its first results
                // could be dropped.
                self->cameraPaused_ = false;
                if (self->coordinator_) self->coordinator_->start();
                self->updateScanningRegion();
            }
        }
        // Called even if the camera did not start or the runner is gone, so callers must check the
        // state themselves.
        if (completion) completion();
    });
}

void QZVRecognizerRunnerViewController::resumeScanningOnAppear() {
    postCameraNotification(kQZVNotificationCameraKeyDidAppear);
    // The flag allows one automatic resume until viewWillDisappear or applicationWillResignActive
    // pauses and clears it. Without it, repeated appearances would raise the count and a single
    // pause would no longer stop recognition.
    if (resumedScanningInternal() || !isCameraAuthorized()) return;
    if (!(cameraManager() && cameraManager()->isStarted() && cameraManager()->isRunning())) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Assertion failed: (%s), %s, %s, file %s, line %d",
                 "[self.cameraManager isStarted] && [self.cameraManager isRunning]",
                 "Camera session should be started and running to resume scanning",
                 "-[QZVRecognizerRunnerViewController resumeScanningOnAppear]", __FILE__, __LINE__);
    }
    // After an interruption this only starts the camera and scanning follows in its completion,
    // yet the flag below is set at once.
    resumeScanningAndResetState(true);
    setResumedScanningInternal(true);
}

void QZVRecognizerRunnerViewController::resumeScanningOnAppDidBecomeActive() {
    postCameraNotification(kQZVNotificationCameraKeyDidBecomeActive);
    const int64_t permission = cameraPermissionStatus();
    if (resumedScanningInternal()) return;
    // A permission request still in progress counts like a granted one, here and in
    // applicationWillResignActive, so the two stay paired while the user is being asked.
    if (permission != QZVCameraPermissionGranted && permission != QZVCameraPermissionRequesting) return;
    // No reset is asked for, unlike in resumeScanningOnAppear.
    resumeScanning();
    setResumedScanningInternal(true);
}

void QZVRecognizerRunnerViewController::applicationWillResignActive(const plat::Notification& notification) {
    const int64_t permission = cameraPermissionStatus();
    // Pauses only what the screen itself resumed. Clearing the flag keeps viewWillDisappear from
    // pausing a second time and taking the count below its proper value.
    if (visible() && resumedScanningInternal() &&
        (permission == QZVCameraPermissionGranted || permission == QZVCameraPermissionRequesting)) {
        pauseScanning();
        setResumedScanningInternal(false);
    }
    QZVScanningBaseCameraViewController::applicationWillResignActive(notification);
}

void QZVRecognizerRunnerViewController::applicationWillTerminate(const plat::Notification& notification) {
    // The runner lets go of the coordinator before the queues it works with are terminated. From
    // here on the null checks on coordinator_ elsewhere make late calls do nothing.
    coordinator_.reset();
    QZVCoordinator::terminateProcessingQueues();
    QZVScanningBaseCameraViewController::applicationWillTerminate(notification);
}

void QZVRecognizerRunnerViewController::handleCameraNotAuthorized() {
    QZVScanningBaseCameraViewController::handleCameraNotAuthorized();
    if (auto d = recognizerRunnerViewControllerDelegate()) d->recognizerRunnerViewControllerUnauthorizedCamera(*this);
}

void QZVRecognizerRunnerViewController::cameraSessionError(const plat::Notification& notification) {
    QZVScanningBaseCameraViewController::cameraSessionError(notification);
    const auto found = notification.userInfo.find(plat::kCaptureSessionErrorKey);
    if (found == notification.userInfo.end()) return;
    // The pointer form of any_cast gives null for a value of another type instead of throwing.
    // With no error in the notification, only the base class handles it.
    const auto* error = std::any_cast<plat::Error>(&found->second);
    if (!error) return;
    if (auto d = recognizerRunnerViewControllerDelegate()) d->recognizerRunnerViewControllerDidFindError(*this, *error);
}

// ---- coordinator callbacks ----------------------------------------------------------------

void QZVRecognizerRunnerViewController::didFinishFrameRecognitionWithState(QZVRecognizerResultState state) {
    // Read on the processing queue but written elsewhere, which is why the flag is atomic.
    if (cameraPaused_) return;
    if (auto d = frameRecognitionRecognizerRunnerViewControllerDelegate())
        d->recognizerRunnerViewControllerDidFinishFrameRecognition(*this, state);
}

void QZVRecognizerRunnerViewController::didOutputResultsWithState(QZVRecognizerResultState state) {
    if (cameraPaused_) return;
    if (auto d = scanningRecognizerRunnerViewControllerDelegate())
        d->recognizerRunnerViewControllerDidFinishScanning(*this, state);
}

// This and the metadata callbacks below look up two weak links, first the delegates object and
// then the delegate for the kind of data, and drop the data if either is gone. They do not look at
// cameraPaused_, unlike the two result callbacks above.
void QZVRecognizerRunnerViewController::didFinishDetectionWithDisplayableQuad(
    const std::shared_ptr<QZVDisplayableQuadDetection>& quad) {
    if (auto m = metadataDelegates())
        if (auto d = m->detectionRecognizerRunnerViewControllerDelegate())
            d->recognizerRunnerViewControllerDidFinishDetectionWithDisplayableQuad(*this, quad);
}

void QZVRecognizerRunnerViewController::didFinishDetectionWithDisplayablePoints(
    const std::shared_ptr<QZVDisplayablePointsDetection>& points) {
    if (auto m = metadataDelegates())
        if (auto d = m->detectionRecognizerRunnerViewControllerDelegate())
            d->recognizerRunnerViewControllerDidFinishDetectionWithDisplayablePoints(*this, points);
}

void QZVRecognizerRunnerViewController::didFailDetection() {
    if (auto m = metadataDelegates())
        if (auto d = m->detectionRecognizerRunnerViewControllerDelegate())
            d->recognizerRunnerViewControllerDidFailDetection(*this);
}

void QZVRecognizerRunnerViewController::didObtainOcrResult(const std::shared_ptr<QZVOcrLayout>& layout,
                                                           const std::string& resultName) {
    if (auto m = metadataDelegates())
        if (auto d = m->ocrRecognizerRunnerViewControllerDelegate())
            d->recognizerRunnerViewControllerDidObtainOcrResult(*this, layout, resultName);
}

void QZVRecognizerRunnerViewController::didOutputDebugImage(const std::shared_ptr<QZVCvMatImage>& image) {
    if (auto m = metadataDelegates())
        if (auto d = m->debugRecognizerRunnerViewControllerDelegate())
            d->recognizerRunnerViewControllerDidOutputDebugImage(*this, image);
}

void QZVRecognizerRunnerViewController::didOutputDebugText(const std::string& text) {
    if (auto m = metadataDelegates())
        if (auto d = m->debugRecognizerRunnerViewControllerDelegate())
            d->recognizerRunnerViewControllerDidOutputDebugText(*this, text);
}

void QZVRecognizerRunnerViewController::didDetectGlare(bool glare) {
    if (auto m = metadataDelegates())
        if (auto d = m->glareRecognizerRunnerViewControllerDelegate())
            d->recognizerRunnerViewControllerDidFinishGlareDetectionWithResult(*this, glare);
}

// Finds the matrix by mapping three points of the camera's unit square: the origin gives the
// translation, and the steps to (1, 0) and (0, 1) give the two columns. If they land on (10, 20),
// (10, 420) and (210, 20), the result is {0, 400, 200, 0, 10, 20}, which sends (1, 1) to (210,
// 420).
QZVAffineTransform QZVRecognizerRunnerViewController::affineTransformMatrixToScreen() {
    const auto manager = cameraManager();
    const cv::Size2d videoSize = manager ? manager->apertureSize() : cv::Size2d(0, 0);
    const std::string gravity =
        manager && manager->cameraSettings() ? manager->cameraSettings()->videoGravity() : std::string();
    const plat::AffineTransform inverse = ovcViewTransform().inverted();
    const cv::Point2d c = ovcViewCenter();
    const cv::Rect2d b = ovcViewBounds();
    auto toOverlay = [&](cv::Point2d camera) {
        const cv::Point2d v = QZVCameraOrientationHelper::convertToViewCoordinatesFromCameraCoordinates(
            camera, viewSize(), static_cast<int>(currentOrientation()), videoSize, 3, gravity);
        // A view's transform acts about its centre, so the centre is subtracted, the inverse
        // applied and the middle of the bounds added. For a view scaled by 2, centred at (100,
        // 200) with bounds of 100 by 200 at the origin, the point (140, 200) becomes (0.5 * 40 +
        // 50, 0 + 100) = (70, 100).
        return cv::Point2d(inverse.a * (v.x - c.x) + inverse.c * (v.y - c.y) + (b.x + b.width) / 2 + inverse.tx,
                           inverse.b * (v.x - c.x) + inverse.d * (v.y - c.y) + (b.y + b.height) / 2 + inverse.ty);
    };
    const cv::Point2d q0 = toOverlay({0, 0}), q1 = toOverlay({1, 0}), q2 = toOverlay({0, 1});
    return {q1.x - q0.x, q1.y - q0.y, q2.x - q0.x, q2.y - q0.y, q0.x, q0.y};
}

// ---- view life cycle --------------------------------------------------------------------

void QZVRecognizerRunnerViewController::viewDidLoad() {
    QZVScanningBaseCameraViewController::viewDidLoad();
    if (!coordinator_) return;
    // Until the coordinator has a camera manager, updateScanningRegion returns early. The region
    // set next is the unmapped one; resumeCamera sends the mapped one once the camera runs.
    coordinator_->setCameraManager(cameraManager());
    coordinator_->setScanningRegion(scanningRegion());
}

void QZVRecognizerRunnerViewController::viewWillAppear(bool animated) {
    QZVScanningBaseCameraViewController::viewWillAppear(animated);
    // The overlay stays hidden during the transition; viewDidAppear shows it again.
    if (const auto& overlay = overlayViewController()) overlay->view()->setHidden(true);
    resultReturningAvailableCount_ = 0;
    setupOverlayChildAnimated(animated);
    // With no help due at startup, help is recorded as already shown.
    if (!shouldPresentHelpOnStartup_) QZVKelvatriApp::sharedInstance()->setHelpShown(true);
}

void QZVRecognizerRunnerViewController::viewDidAppear(bool animated) {
    QZVScanningBaseCameraViewController::viewDidAppear(animated);
    if (shouldPresentHelpOnStartup_) {
        // Cleared first, so help opens by itself only once; the next appearance takes the other
        // branch. overlayDidAppearAnimated is not called on the appearance that opens help.
        shouldPresentHelpOnStartup_ = false;
        openHelp();
    } else {
        overlayDidAppearAnimated(animated);
    }
    if (const auto& overlay = overlayViewController()) overlay->view()->setHidden(false);
}

void QZVRecognizerRunnerViewController::viewDidLayoutSubviews() {
    QZVScanningBaseCameraViewController::viewDidLayoutSubviews();
    // The aperture depends on the view's size, so it is worked out again after each layout.
    if (cameraManager()) cameraManager()->updateApertureSize();
}

void QZVRecognizerRunnerViewController::viewWillDisappear(bool animated) {
    // The flag is clear if applicationWillResignActive has already paused, so leaving the screen
    // from the background does not count a second pause.
    if (resumedScanningInternal()) {
        pauseScanning();
        setResumedScanningInternal(false);
    }
    QZVScanningBaseCameraViewController::viewWillDisappear(animated);
    postCameraNotification(kQZVNotificationCameraKeyWillDissppear);
}
