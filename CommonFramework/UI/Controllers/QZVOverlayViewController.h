#pragma once
// The base of every overlay: the view controller drawn over the camera
// preview. It carries what the scanning screen is built from (recognizers,
// camera settings, delegates, the success sound, status-bar and orientation
// choices) and, once the screen's runner exists, passes changes of those on
// to it so that a running screen can be reconfigured through its overlay.
//
// Values set before the overlay is hosted are kept and handed to the runner
// when it is attached: the scanning region (stored here until then) and the
// delegates (which the runner reads at its construction).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core/types.hpp>

#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerCollection.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunnerViewControllerMetadataDelegates.h"
#include "CommonFramework/Camera/QZVCameraSettings.h"
#include "CommonFramework/UI/Controllers/QZVOverlayContainerViewController.h"
#include "CommonFramework/UI/Controllers/QZVOverlayRunner.h"
#include "CommonFramework/UI/Controllers/QZVPermissionDeniedDelegate.h"
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewControllerDelegates.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"


class QZVOverlayViewController : public plat::ViewController, public QZVPermissionDeniedDelegate {
public:
    /// Defaults, then the collection and camera settings given (null camera
    /// settings keep the default ones).
    QZVOverlayViewController(std::shared_ptr<QZVRecognizerCollection> collection,
                             std::shared_ptr<QZVCameraSettings> cameraSettings);
    /// Defaults without a collection.
    QZVOverlayViewController();

    // Reconfiguration that reaches a running screen.
    void reconfigureRecognizers(std::shared_ptr<QZVRecognizerCollection> collection);
    const std::shared_ptr<QZVRecognizerCollection>& recognizerCollection() const { return recognizerCollection_; }
    const std::shared_ptr<QZVCameraSettings>& cameraSettings() const { return cameraSettings_; }
    void setCameraSettings(std::shared_ptr<QZVCameraSettings> settings);
    const std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates>& metadataDelegates() const {
        return metadataDelegates_;
    }
    void setMetadataDelegates(std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates> delegates);
    std::shared_ptr<QZVRecognizerRunnerViewControllerDelegate> recognizerRunnerViewControllerDelegate() const {
        return runnerDelegate_.lock();
    }
    void setRecognizerRunnerViewControllerDelegate(std::weak_ptr<QZVRecognizerRunnerViewControllerDelegate> delegate);
    std::shared_ptr<QZVScanningRecognizerRunnerViewControllerDelegate> scanningRecognizerRunnerViewControllerDelegate() const {
        return scanningDelegate_.lock();
    }
    void setScanningRecognizerRunnerViewControllerDelegate(
        std::weak_ptr<QZVScanningRecognizerRunnerViewControllerDelegate> delegate);
    std::shared_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate>
    frameRecognitionRecognizerRunnerViewControllerDelegate() const {
        return frameDelegate_.lock();
    }
    void setFrameRecognitionRecognizerRunnerViewControllerDelegate(
        std::weak_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate> delegate);
    /// The runner's region once hosted; before that the region last set here,
    /// or (0, 0, 0, 0) when none was.
    cv::Rect2d scanningRegion() const;
    void setScanningRegion(const cv::Rect2d& region);

    // Links set by the hosting runner.
    std::shared_ptr<QZVOverlayContainerViewController> recognizerRunnerViewController() const {
        return container_.lock();
    }
    void setRecognizerRunnerViewController(std::weak_ptr<QZVOverlayContainerViewController> container) {
        container_ = std::move(container);
    }
    std::shared_ptr<QZVOverlayRunner> recognizerRunnerViewControllerInstance() const { return runner_.lock(); }
    /// Attaches the runner and hands it a region set while unhosted.
    void setRecognizerRunnerViewControllerInstance(std::weak_ptr<QZVOverlayRunner> runner);
    std::shared_ptr<QZVOverlayViewControllerLayoutDelegate> overlayViewControllerLayoutDelegate() const {
        return layoutDelegate_.lock();
    }
    void setOverlayViewControllerLayoutDelegate(std::weak_ptr<QZVOverlayViewControllerLayoutDelegate> delegate) {
        layoutDelegate_ = std::move(delegate);
    }

    // Plain values.
    bool showStatusBar() const { return showStatusBar_; }
    void setShowStatusBar(bool value) { showStatusBar_ = value; }
    bool autorotateOverlay() const { return autorotateOverlay_; }
    void setAutorotateOverlay(bool value) { autorotateOverlay_ = value; }
    uint64_t supportedOrientations() const { return supportedOrientations_; }
    void setSupportedOrientations(uint64_t mask) { supportedOrientations_ = mask; }
    /// The scan-success sound; by default the library's beep (nothing when the bundle lacks it).
    const std::optional<std::string>& soundFilePath() const { return soundFilePath_; }
    void setSoundFilePath(std::optional<std::string> path) { soundFilePath_ = std::move(path); }
    const plat::ViewRef& permissionDeniedView() const { return permissionDeniedView_; }
    void setPermissionDeniedView(plat::ViewRef view) { permissionDeniedView_ = std::move(view); }
    const std::shared_ptr<plat::Button>& appSettingsButton() const { return appSettingsButton_; }
    void setAppSettingsButton(std::shared_ptr<plat::Button> button) { appSettingsButton_ = std::move(button); }

    // Answers to the platform and the container.
    void viewDidLayoutSubviews() override;
    int preferredStatusBarStyle() const override { return 0; }
    /// Hidden unless the container presents the status bar.
    bool prefersStatusBarHidden() const override;
    bool shouldAutorotate() const override { return autorotateOverlay_; }
    uint64_t supportedInterfaceOrientations() const override { return supportedOrientations_; }
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;
    /// The device's orientation when the mask allows it, else the status
    /// bar's, else the first of portrait, landscape right, landscape left,
    /// upside down that the mask allows (portrait when none).
    int preferredInterfaceOrientationForPresentation() const;
    static int preferredInterfaceOrientation(int deviceOrientation, int statusBarOrientation, uint64_t mask);
    /// The permission screen was cancelled: ask the container to close.
    void userDidTapCancel() override;

    /// The device's orientation (0 unknown, 1 to 4 as the interface
    /// orientations, 5 face up, 6 face down) and the status bar's; the screen
    /// sets them as the device turns.
    int deviceOrientation() const { return deviceOrientation_; }
    void setDeviceOrientation(int orientation) { deviceOrientation_ = orientation; }
    int statusBarOrientation() const { return statusBarOrientation_; }
    void setStatusBarOrientation(int orientation) { statusBarOrientation_ = orientation; }

private:
    void setupDefaultProperties();

    bool showStatusBar_ = false;
    bool autorotateOverlay_ = false;
    std::weak_ptr<QZVOverlayContainerViewController> container_;
    plat::ViewRef permissionDeniedView_;
    std::shared_ptr<plat::Button> appSettingsButton_;
    std::shared_ptr<QZVRecognizerCollection> recognizerCollection_;
    std::shared_ptr<QZVCameraSettings> cameraSettings_;
    std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates> metadataDelegates_;
    std::weak_ptr<QZVScanningRecognizerRunnerViewControllerDelegate> scanningDelegate_;
    std::weak_ptr<QZVRecognizerRunnerViewControllerDelegate> runnerDelegate_;
    std::weak_ptr<QZVOverlayRunner> runner_;
    std::weak_ptr<QZVOverlayViewControllerLayoutDelegate> layoutDelegate_;
    std::weak_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate> frameDelegate_;
    std::optional<std::string> soundFilePath_;
    uint64_t supportedOrientations_ = kQZVInterfaceOrientationMaskPortrait;
    // A region set while no runner is attached, handed over on attachment.
    std::optional<cv::Rect2d> pendingRegion_;
    int deviceOrientation_ = 0;
    int statusBarOrientation_ = 1;
};
