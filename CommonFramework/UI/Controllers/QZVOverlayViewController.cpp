/*
 * Keeps the configuration of a scanning screen and mirrors later changes to the screen's runner
 * while one is attached. Most setters follow one pattern: lock the weak runner, hand it the new
 * value, then store that value here, so the getters answer with or without a runner. The scanning
 * region differs, being held either by the runner or as a pending value until attachment. The
 * runner, container and layout delegate are held weakly, so calls to one that has gone do nothing.
 */
#include "CommonFramework/UI/Controllers/QZVOverlayViewController.h"

#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"
#include "CommonFramework/UI/Settings/QZVOverlaySettings.h"

QZVOverlayViewController::QZVOverlayViewController(std::shared_ptr<QZVRecognizerCollection> collection,
                                                   std::shared_ptr<QZVCameraSettings> cameraSettings) {
    // The defaults go in first so that the arguments overwrite them. A null collection is stored
    // as it is, while null camera settings leave the default object in place.
    setupDefaultProperties();
    recognizerCollection_ = std::move(collection);
    if (cameraSettings) cameraSettings_ = std::move(cameraSettings);
}

QZVOverlayViewController::QZVOverlayViewController() { setupDefaultProperties(); }

void QZVOverlayViewController::setupDefaultProperties() {
    // The screen's images, texts and sound come from the resource bundle,
    // which the library singleton finds when it is first made.
    QZVKelvatriSDK::sharedInstance();
    showStatusBar_ = false;
    autorotateOverlay_ = false;
    cameraSettings_ = std::make_shared<QZVCameraSettings>();
    metadataDelegates_ = std::make_shared<QZVRecognizerRunnerViewControllerMetadataDelegates>();
    soundFilePath_ = QZVDefaultSoundFilePath();
    supportedOrientations_ = kQZVInterfaceOrientationMaskPortrait;
}

void QZVOverlayViewController::reconfigureRecognizers(std::shared_ptr<QZVRecognizerCollection> collection) {
    // The runner is served before the member because the move on the next line empties the
    // parameter; in the other order the runner would receive null.
    if (auto runner = runner_.lock()) runner->reconfigureRecognizers(collection);
    recognizerCollection_ = std::move(collection);
}

void QZVOverlayViewController::setCameraSettings(std::shared_ptr<QZVCameraSettings> settings) {
    // Unlike the constructor, this does not swap null for defaults: null reaches both the runner
    // and the getter.
    if (auto runner = runner_.lock()) runner->reconfigureCameraSettings(settings);
    cameraSettings_ = std::move(settings);
}

void QZVOverlayViewController::setMetadataDelegates(
    std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates> delegates) {
    if (auto runner = runner_.lock()) runner->setMetadataDelegates(delegates);
    metadataDelegates_ = std::move(delegates);
}

void QZVOverlayViewController::setRecognizerRunnerViewControllerDelegate(
    std::weak_ptr<QZVRecognizerRunnerViewControllerDelegate> delegate) {
    if (auto runner = runner_.lock()) runner->setRecognizerRunnerViewControllerDelegate(delegate);
    // Stored weakly, so the overlay does not keep its delegate alive and the getter returns null
    // once the owner drops it.
    runnerDelegate_ = std::move(delegate);
}

void QZVOverlayViewController::setScanningRecognizerRunnerViewControllerDelegate(
    std::weak_ptr<QZVScanningRecognizerRunnerViewControllerDelegate> delegate) {
    if (auto runner = runner_.lock()) runner->setScanningRecognizerRunnerViewControllerDelegate(delegate);
    scanningDelegate_ = std::move(delegate);
}

void QZVOverlayViewController::setFrameRecognitionRecognizerRunnerViewControllerDelegate(
    std::weak_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate> delegate) {
    // Passed on like the other delegates, so that a change after the screen
    // was built is not silently lost.
    if (auto runner = runner_.lock()) runner->setFrameRecognitionRecognizerRunnerViewControllerDelegate(delegate);
    frameDelegate_ = std::move(delegate);
}

cv::Rect2d QZVOverlayViewController::scanningRegion() const {
    if (auto runner = runner_.lock()) return runner->scanningRegion();
    return pendingRegion_.value_or(cv::Rect2d(0, 0, 0, 0));
}

void QZVOverlayViewController::setScanningRegion(const cv::Rect2d& region) {
    if (auto runner = runner_.lock()) {
        runner->setScanningRegion(region);
        // Dropping the pending value keeps an older region from being handed to a runner attached
        // later.
        pendingRegion_.reset();
        return;
    }
    pendingRegion_ = region;
}

void QZVOverlayViewController::setRecognizerRunnerViewControllerInstance(std::weak_ptr<QZVOverlayRunner> runner) {
    runner_ = std::move(runner);
    // An empty or expired runner leaves the pending region untouched, ready for the next
    // attachment. Of the stored values, this method pushes only the region.
    auto attached = runner_.lock();
    if (attached && pendingRegion_) {
        attached->setScanningRegion(*pendingRegion_);
        pendingRegion_.reset();
    }
}

void QZVOverlayViewController::viewDidLayoutSubviews() {
    if (auto delegate = layoutDelegate_.lock()) delegate->overlayViewControllerDidLayoutSubviews(*this);
}

bool QZVOverlayViewController::prefersStatusBarHidden() const {
    auto container = container_.lock();
    return !(container && container->isStatusBarPresented());
}

bool QZVOverlayViewController::shouldAutorotateToInterfaceOrientation(int orientation) const {
    // Shifting a 64-bit value by a negative count or by 64 and more is undefined, hence the range
    // check. Orientation 3, for example, tests mask bit 3, whose value is 8.
    if (orientation < 0 || orientation > 63) return false;
    return (supportedOrientations_ & (uint64_t{1} << orientation)) != 0;
}

int QZVOverlayViewController::preferredInterfaceOrientation(int device, int statusBar, uint64_t mask) {
    auto allows = [mask](int o) { return o >= 0 && o < 64 && (mask & (uint64_t{1} << o)) != 0; };
    // Unknown, face up and face down name no interface orientation, so they are skipped even if
    // the mask has their bits. With device 5, status bar 1 and mask 16, the first two choices fail
    // and the loop returns 4.
    if (device != 0 && device != 5 && device != 6 && allows(device)) return device;
    if (allows(statusBar)) return statusBar;
    // Portrait, landscape right, landscape left, upside down.
    for (int orientation : {1, 3, 4, 2}) {
        if (allows(orientation)) return orientation;
    }
    // Reached only when the mask has none of bits 1 to 4 and neither earlier choice was allowed.
    return 1;
}

int QZVOverlayViewController::preferredInterfaceOrientationForPresentation() const {
    return preferredInterfaceOrientation(deviceOrientation_, statusBarOrientation_, supportedOrientations_);
}

void QZVOverlayViewController::userDidTapCancel() {
    if (auto container = container_.lock()) container->overlayViewControllerWillCloseCamera(*this);
}
