#pragma once
// A camera screen that hosts an overlay: the overlay is embedded as a child
// view controller over the preview (its appearance calls are forwarded by
// hand), follows the device's orientation inside a screen that does not
// rotate (the last orientation within 0.03 s wins), has its scanning region
// mapped into the camera view's coordinates, and gets its questions about the
// status bar, the torch and the camera permission answered. The recognition
// hooks stay empty; the runner view controller fills them.
//
// Orientations are the interface orientations 1 portrait, 2 portrait upside
// down, 3 landscape right, 4 landscape left; a mask has bit (1 << o) set for
// each allowed orientation. Main thread only.

#include <cstdint>
#include <memory>

#include <opencv2/core/types.hpp>

#include "CommonFramework/UI/Controllers/QZVBaseCameraViewController.h"
#include "CommonFramework/UI/Controllers/QZVOverlayContainerViewController.h"
#include "CommonFramework/UI/Controllers/QZVOverlayViewController.h"
#include "CommonFramework/UI/Views/QZVTapToFocusSubview.h"
#include "platform/Clock.h"
#include "platform/dispatch/OneShotTimer.h"

/// Key of the device orientation (an int: 0 unknown, 1..4, 5 face up, 6 face
/// down) in the user info of the device-orientation notification.
inline constexpr const char* kQZVDeviceOrientationKey = "orientation";

class QZVScanningBaseCameraViewController : public QZVBaseCameraViewController,
                                            public QZVOverlayContainerViewController {
public:
    /// Delay after the last orientation change before the overlay follows it.
    static constexpr double kOrientationDebounceSeconds = 0.03;
    /// Length of an animated overlay rotation (0.4 in single precision).
    static constexpr double kOverlayRotationSeconds = static_cast<double>(0.4f);

    QZVScanningBaseCameraViewController(std::shared_ptr<QZVCameraManager> cameraManager, bool showStatusBar = false);
    ~QZVScanningBaseCameraViewController() override;

    // Container answers.
    bool isStatusBarPresented() const override { return presentStatusBar_; }
    bool isTorchOn() const override;
    bool overlayViewControllerShouldDisplayTorch(QZVOverlayViewController& overlay) const override;
    bool isCameraAuthorized() const override { return cameraAuthorizationStatus() == 3; }
    bool overlayViewControllerWillSetTorch(QZVOverlayViewController&, bool) override { return false; }
    void overlayViewControllerWillCloseCamera(QZVOverlayViewController&) override {}
    bool shouldDisplayHelpButton() const override { return false; }
    /// Asks the overlay's container (normally this screen) to switch the torch.
    void willSetTorchOn(bool on) override;

    // Hooks the runner fills.
    virtual bool overlayViewControllerShouldDisplayHelp(QZVOverlayViewController&) { return false; }
    virtual void overlayViewControllerWillDisplayHelp(QZVOverlayViewController&) {}
    virtual void overlayViewControllerDidDisableResultReturning() {}
    virtual void overlayViewControllerDidEnableResultReturning() {}
    virtual void orientationChanged(const plat::Notification&) {}
    virtual void playScanSuccessSound() {}
    virtual void applySettings() {}
    virtual void resetState() {}
    virtual void resumeScanningAndResetState(bool) {}
    virtual void updateScanningRegion() {}
    bool isScanningPaused() override { return false; }

    // Platform answers.
    bool shouldAutorotate() const override { return autorotate_; }
    uint64_t supportedInterfaceOrientations() const override { return supportedOrientations_; }
    int preferredStatusBarStyle() const override;
    bool prefersStatusBarHidden() const override;

    // The overlay.
    const std::shared_ptr<QZVOverlayViewController>& overlayViewController() const { return overlay_; }
    /// Keeps the overlay and makes this screen its container.
    virtual void setOverlayViewController(std::shared_ptr<QZVOverlayViewController> overlay);
    /// Embeds the overlay over the preview and begins its appearance.
    void setupOverlayChildAnimated(bool animated);
    /// Ends the overlay's appearance.
    void overlayDidAppearAnimated(bool animated);

    // Orientation.
    bool autorotate() const { return autorotate_; }
    void setAutorotate(bool value) { autorotate_ = value; }
    bool rotateOverlay() const { return rotateOverlay_; }
    void setRotateOverlay(bool value) { rotateOverlay_ = value; }
    /// Whether this screen turns the overlay: only when asked, when the screen
    /// itself does not rotate and the overlay allows more than one orientation.
    bool shouldRotateOverlay() const;
    bool shouldPresentStatusBar() const { return presentStatusBar_; }
    uint64_t supportedOrientations() const { return supportedOrientations_; }
    void setSupportedOrientations(uint64_t mask) { supportedOrientations_ = mask; }
    int64_t overlayOrientation() const { return overlayOrientation_; }
    virtual void setOverlayOrientation(int64_t orientation) { overlayOrientation_ = orientation; }
    int64_t futureOverlayOrientation() const { return futureOverlayOrientation_; }
    /// Quarter turns from the overlay's orientation to `target` (0..3); 0 for
    /// orientations outside 1..4.
    int rotationCaseForOrientation(int64_t target) const;
    /// Sizes and turns the overlay's view for `orientation`.
    virtual void rotateOverlayInBounds(const cv::Rect2d& bounds, int64_t orientation, bool animated);
    void updateOverlayToOrientation(int64_t orientation, bool animated);
    void updateOrientation();
    /// The device turned: remembers the orientation and (re)starts the short wait.
    void deviceOrientationChanged(const plat::Notification& notification) override;
    void deviceOrientationChangedTo(int64_t deviceOrientation);
    void willRotateToInterfaceOrientation(int64_t orientation, double duration);
    bool isOrientationUpdatePending() const { return orientationTimer_.isPending(); }
    void cancelOrientationUpdate() { orientationTimer_.cancel(); }
    /// The clock of the orientation wait (must outlive this screen; tests use a manual one).
    void setOrientationClock(plat::Clock& clock) { orientationClock_ = &clock; }

    // Scanning region.
    cv::Rect2d scanningRegion() const { return scanningRegion_; }
    void setScanningRegion(const cv::Rect2d& region);
    /// A region normalised to the overlay (in its orientation) as a region
    /// normalised to the camera view.
    cv::Rect2d viewRegionFromOverlayRegion(const cv::Rect2d& region) const;
    /// The same mapping for a given turn case and status-bar orientation.
    static cv::Rect2d viewRegionFromOverlayRegion(const cv::Rect2d& region, int rotationCase, int64_t statusBar);

    int64_t scanningResumeCount() const { return scanningResumeCount_; }
    const std::shared_ptr<QZVTapToFocusSubview>& tapToFocus() const { return tapToFocus_; }
    /// Focus request, then the focus mark where the overlay was tapped.
    void handleTap(plat::GestureRecognizer& recognizer) override;

    // View life cycle.
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void applicationWillResignActive(const plat::Notification& notification) override;

protected:
    int64_t scanningResumeCount_ = 0;

private:
    void scheduleOrientationUpdate();

    bool autorotate_ = false;
    bool rotateOverlay_ = false;
    bool presentStatusBar_ = false;
    uint64_t supportedOrientations_ = 2;
    std::shared_ptr<QZVOverlayViewController> overlay_;
    int64_t overlayOrientation_ = 0;
    int64_t futureOverlayOrientation_ = 0;
    std::shared_ptr<QZVTapToFocusSubview> tapToFocus_;
    cv::Rect2d scanningRegion_{0, 0, 1, 1};
    plat::Clock* orientationClock_ = &plat::Clock::steady();
    plat::OneShotTimer orientationTimer_;
};
