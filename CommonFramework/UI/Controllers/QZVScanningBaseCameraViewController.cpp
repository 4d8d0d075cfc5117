/*
 * Embeds the overlay's view controller over the camera picture and keeps its turn in step with the
 * device. setupOverlayChildAnimated must come before overlayDidAppearAnimated; viewWillDisappear
 * and viewDidDisappear later take the overlay out again. Device turns and interface turns restart
 * one timer, which ends in updateOrientation: it turns the overlay towards
 * futureOverlayOrientation_, then calls updateScanningRegion. overlayOrientation_ records the
 * orientation already applied, and both the rotation and the region mapping measure from it.
 */
#include "CommonFramework/UI/Controllers/QZVScanningBaseCameraViewController.h"

#include <bit>
#include <chrono>
#include <cmath>

#include "platform/dispatch/MainQueue.h"

QZVScanningBaseCameraViewController::QZVScanningBaseCameraViewController(std::shared_ptr<QZVCameraManager> cameraManager,
                                                                         bool showStatusBar)
    : QZVBaseCameraViewController(std::move(cameraManager)), presentStatusBar_(showStatusBar) {
    // During construction the virtual updateScanningRegion called in here resolves to this class's
    // empty one, so a derived override does not run for this first region.
    setScanningRegion({0, 0, 1, 1});
}

QZVScanningBaseCameraViewController::~QZVScanningBaseCameraViewController() { orientationTimer_.cancel(); }

bool QZVScanningBaseCameraViewController::isTorchOn() const { return cameraManager() && cameraManager()->isTorchOn(); }

bool QZVScanningBaseCameraViewController::overlayViewControllerShouldDisplayTorch(QZVOverlayViewController&) const {
    return cameraManager() && cameraManager()->isTorchSupported();
}

void QZVScanningBaseCameraViewController::willSetTorchOn(bool on) {
    if (!overlay_) return;
    // The request goes through the container, not straight to the camera manager, so an override
    // there decides what happens; its bool answer is dropped.
    if (auto container = overlay_->recognizerRunnerViewController())
        container->overlayViewControllerWillSetTorch(*overlay_, on);
}

int QZVScanningBaseCameraViewController::preferredStatusBarStyle() const {
    return overlay_ ? overlay_->preferredStatusBarStyle() : 0;
}

bool QZVScanningBaseCameraViewController::prefersStatusBarHidden() const {
    return overlay_ ? overlay_->prefersStatusBarHidden() : !presentStatusBar_;
}

void QZVScanningBaseCameraViewController::setOverlayViewController(std::shared_ptr<QZVOverlayViewController> overlay) {
    overlay_ = std::move(overlay);
    // shared_from_this needs a shared_ptr that already owns this screen, so an overlay cannot be
    // set from a constructor.
    if (overlay_)
        overlay_->setRecognizerRunnerViewController(
            std::static_pointer_cast<QZVScanningBaseCameraViewController>(shared_from_this()));
}

// ---- embedding -----------------------------------------------------------------------

void QZVScanningBaseCameraViewController::setupOverlayChildAnimated(bool animated) {
    if (!overlay_) return;
    const int64_t statusBar = statusBarOrientation();
    // Recorded before the rotation below, which measures from it: status bar 1 and preferred 3
    // give a turn of 1.
    setOverlayOrientation(statusBar);
    if (cameraManager()) cameraManager()->setVideoPreviewOrientation(static_cast<int>(statusBar));

    addChildViewController(overlay_);
    const auto& overlayView = overlay_->view();
    // An earlier embedding can leave a rotation here, and later turns are concatenated onto it, so
    // it is cleared before the frame is set.
    overlayView->setTransform(plat::AffineTransform::identity());
    overlayView->setFrame(cameraView() ? cameraView()->bounds() : view()->bounds());
    view()->addSubview(overlayView);
    overlay_->didMoveToParentViewController(this);

    const int64_t preferred = overlay_->preferredInterfaceOrientationForPresentation();
    if (shouldRotateOverlay()) {
        // Rotate first, record second: with overlayOrientation_ already at the preferred value the
        // turn would come out as 0.
        rotateOverlayInBounds(view()->bounds(), preferred, false);
        setOverlayOrientation(preferred);
    }
    // The overlay shows laid out from the first picture on, whoever draws the screen.
    view()->layoutIfNeeded();
    overlay_->beginAppearanceTransition(true, animated);
}

void QZVScanningBaseCameraViewController::overlayDidAppearAnimated(bool) {
    if (overlay_) overlay_->endAppearanceTransition();
}

void QZVScanningBaseCameraViewController::viewDidLoad() {
    QZVBaseCameraViewController::viewDidLoad();
    // Without a camera manager tapToFocus_ stays null, and handleTap then shows no mark.
    if (cameraManager()) {
        tapToFocus_ = std::make_shared<QZVTapToFocusSubview>(view()->bounds());
        view()->addSubview(tapToFocus_);
    }
}

void QZVScanningBaseCameraViewController::viewWillDisappear(bool animated) {
    if (overlay_) overlay_->beginAppearanceTransition(false, animated);
    QZVBaseCameraViewController::viewWillDisappear(animated);
}

void QZVScanningBaseCameraViewController::viewDidDisappear(bool animated) {
    QZVBaseCameraViewController::viewDidDisappear(animated);
    if (!overlay_) return;
    overlay_->endAppearanceTransition();
    // Only the embedding is undone; overlay_ keeps its pointer, so the same overlay can be
    // embedded again.
    overlay_->willMoveToParentViewController(nullptr);
    if (overlay_->isViewLoaded()) overlay_->view()->removeFromSuperview();
    overlay_->removeFromParentViewController();
}

void QZVScanningBaseCameraViewController::applicationWillResignActive(const plat::Notification& notification) {
    // Drops the pending turn but not futureOverlayOrientation_, which the next scheduled update
    // uses unless a newer device turn replaces it.
    orientationTimer_.cancel();
    QZVBaseCameraViewController::applicationWillResignActive(notification);
}

// ---- orientation ---------------------------------------------------------------------

bool QZVScanningBaseCameraViewController::shouldRotateOverlay() const {
    if (!rotateOverlay_ || autorotate_ || !overlay_) return false;
    // A mask with a single bit, such as 2 for portrait only, leaves nothing to turn to.
    return std::popcount(overlay_->supportedOrientations()) > 1;
}

int QZVScanningBaseCameraViewController::rotationCaseForOrientation(int64_t target) const {
    // Position of each orientation in the turn order portrait, landscape
    // right, upside down, landscape left.
    static constexpr int kStep[5] = {0, 0, 2, 1, 3};
    const int64_t current = overlayOrientation_;
    // overlayOrientation_ starts at 0, so no turn is computed until an orientation has been set.
    if (target < 1 || target > 4 || current < 1 || current > 4) return 0;
    // Adding 4 keeps a backward difference positive: from 4 (step 3) to 1 (step 0) gives (0 - 3 +
    // 4) % 4 = 1.
    return (kStep[target] - kStep[current] + 4) % 4;
}

void QZVScanningBaseCameraViewController::rotateOverlayInBounds(const cv::Rect2d& bounds, int64_t orientation,
                                                                bool animated) {
    if (!overlay_) return;
    int64_t preview = cameraManager() ? cameraManager()->videoPreviewOrientation() : 0;
    if (preview == 0) preview = statusBarOrientation();
    const bool portraitTarget = orientation == 1 || orientation == 2;
    const bool portraitPreview = preview == 1 || preview == 2;
    const bool same = portraitTarget == portraitPreview;
    const int turn = rotationCaseForOrientation(orientation);
    // The size is given in the overlay's own, unturned coordinates. For bounds 400 x 800, preview
    // 1 and target 3, the sides swap to 800 x 400, and the quarter turn makes that fill the
    // bounds.
    const double w = same ? bounds.width : bounds.height;
    const double h = same ? bounds.height : bounds.width;
    const auto view = overlay_->view();
    auto step = [view, w, h, turn] {
        view->setBounds({0, 0, w, h});
        // Angles are relative, since each turn is added to the transform already there; case 3 is
        // one quarter turn back instead of three forward.
        static constexpr double kAngle[4] = {0, M_PI / 2, -M_PI, -M_PI / 2};
        if (turn != 0) view->setTransform(view->transform().concat(plat::AffineTransform::rotation(kAngle[turn])));
        view->setNeedsLayout();
        // Layout is forced inside the step so that subviews take their new places as part of it,
        // not in a later pass.
        view->layoutIfNeeded();
    };
    if (animated) {
        plat::View::animate(kOverlayRotationSeconds, step, [](bool) {});
    } else {
        step();
    }
}

void QZVScanningBaseCameraViewController::updateOverlayToOrientation(int64_t orientation, bool animated) {
    // The range check also protects the shift below, which is undefined for negative amounts and
    // for 64 or more.
    if (!shouldRotateOverlay() || orientation < 0 || orientation > 63) return;
    if ((overlay_->supportedInterfaceOrientations() & (uint64_t{1} << orientation)) == 0) return;
    rotateOverlayInBounds(view()->bounds(), orientation, animated);
    // The rotation step holds its turn by value, so the new orientation can be recorded at once
    // even while the animation runs.
    setOverlayOrientation(orientation);
}

void QZVScanningBaseCameraViewController::updateOrientation() {
    updateOverlayToOrientation(futureOverlayOrientation_, true);
    // Needed even when the overlay did not turn: the region mapping also depends on the status
    // bar's orientation.
    updateScanningRegion();
}

void QZVScanningBaseCameraViewController::scheduleOrientationUpdate() {
    // The timer belongs to this screen, so a strong pointer in its callback would make a cycle
    // while the update is pending.
    std::weak_ptr<QZVScanningBaseCameraViewController> weak =
        std::static_pointer_cast<QZVScanningBaseCameraViewController>(shared_from_this());
    // Assigning cancels the pending update: the last orientation wins.
    orientationTimer_ = plat::OneShotTimer(
        plat::MainQueue::shared(),
        std::chrono::duration_cast<plat::Clock::Duration>(std::chrono::duration<double>(kOrientationDebounceSeconds)),
        [weak] {
            if (auto self = weak.lock()) self->updateOrientation();
        },
        *orientationClock_);
}

void QZVScanningBaseCameraViewController::deviceOrientationChanged(const plat::Notification& notification) {
    int64_t orientation = 0;
    const auto found = notification.userInfo.find(kQZVDeviceOrientationKey);
    if (found != notification.userInfo.end()) {
        // The pointer form of any_cast gives null for another type instead of throwing. A missing
        // key or a foreign type therefore leaves 0, which deviceOrientationChangedTo ignores.
        if (const auto* i = std::any_cast<int>(&found->second)) orientation = *i;
        if (const auto* l = std::any_cast<int64_t>(&found->second)) orientation = *l;
    }
    deviceOrientationChangedTo(orientation);
}

void QZVScanningBaseCameraViewController::deviceOrientationChangedTo(int64_t deviceOrientation) {
    if (deviceOrientation < 1 || deviceOrientation > 4) return;  // unknown, face up, face down
    if (overlay_) overlay_->setDeviceOrientation(static_cast<int>(deviceOrientation));
    // The device value is taken as the interface orientation of the same number, without
    // conversion.
    futureOverlayOrientation_ = deviceOrientation;
    scheduleOrientationUpdate();
}

void QZVScanningBaseCameraViewController::willRotateToInterfaceOrientation(int64_t orientation, double) {
    if (cameraManager()) cameraManager()->setVideoPreviewOrientation(static_cast<int>(orientation));
    // With rotateOverlay_ set, overlayOrientation_ must go on describing the turn applied to the
    // overlay itself; otherwise the overlay simply follows the screen.
    if (!rotateOverlay_) setOverlayOrientation(orientation);
    scheduleOrientationUpdate();
}

// ---- region and focus -----------------------------------------------------------------

void QZVScanningBaseCameraViewController::setScanningRegion(const cv::Rect2d& region) {
    scanningRegion_ = region;
    updateScanningRegion();
}

cv::Rect2d QZVScanningBaseCameraViewController::viewRegionFromOverlayRegion(const cv::Rect2d& region) const {
    const int64_t statusBar = statusBarOrientation();
    return viewRegionFromOverlayRegion(region, rotationCaseForOrientation(statusBar), statusBar);
}

cv::Rect2d QZVScanningBaseCameraViewController::viewRegionFromOverlayRegion(const cv::Rect2d& r, int rotationCase,
                                                                            int64_t statusBar) {
    // A turned region is mapped only under status bar orientation 1; under the others it comes
    // back unchanged.
    if (rotationCase != 0 && statusBar != 1) return r;
    // For the region {0.1, 0.2, 0.3, 0.4}, case 1 gives {0.2, 0.6, 0.4, 0.3}, case 2 {0.6, 0.4,
    // 0.3, 0.4} and case 3 {0.4, 0.1, 0.4, 0.3}. Odd cases swap width and height.
    switch (rotationCase) {
    case 1: return {r.y, 1 - r.x - r.width, r.height, r.width};
    case 2: return {1 - r.x - r.width, 1 - r.y - r.height, r.width, r.height};
    case 3: return {1 - r.y - r.height, r.x, r.height, r.width};
    default: return r;
    }
}

void QZVScanningBaseCameraViewController::handleTap(plat::GestureRecognizer& recognizer) {
    QZVBaseCameraViewController::handleTap(recognizer);
    // The tap is located in the overlay's view, so an overlay whose view is not loaded gets no
    // mark.
    if (tapToFocus_ && overlay_ && overlay_->isViewLoaded())
        tapToFocus_->willFocusAtPoint(recognizer.locationInView(overlay_->view().get()));
}
