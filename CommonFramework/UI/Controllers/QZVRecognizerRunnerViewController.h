#pragma once
// The public scanning screen. An application configures an overlay and asks
// QZVViewControllerFactory for a runner that hosts it; the runner owns the
// camera manager and the camera coordinator that feeds camera frames to the
// overlay's recognizers, forwards the coordinator's callbacks to the
// delegates the overlay carries, counts pause and resume requests for
// scanning, reports camera and overlay events through the "kJQVNotificationCamera"
// notification, plays the scan-success sound, switches the torch and takes
// high-resolution stills.
//
// Threads: view life cycle, notifications, torch and help on the main thread.
// Scanning pause, resume and the state reset run on the frame processing
// queue, where recognition also runs; the scanning count is touched only
// there. Recognition callbacks arrive on the processing queue and are passed
// on there; results that arrive while the camera is paused are dropped. The
// close callback and the animation counter are always delivered
// asynchronously on the main queue.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <opencv2/core/types.hpp>

#include "CommonFramework/API/Images/QZVAffineTransform.h"
#include "CommonFramework/API/Runner/QZVRecognitionDelegate.h"
#include "CommonFramework/Camera/QZVCameraCoordinator.h"
#include "CommonFramework/UI/Controllers/QZVOverlayRunner.h"
#include "CommonFramework/UI/Controllers/QZVScanningBaseCameraViewController.h"
#include "CommonFramework/UI/Views/QZVSubview.h"
#include "platform/graphics/AffineTransform.h"

/// The screen's notification and the keys of its user info (value true).
inline constexpr const char* kQZVNotificationCamera = "kJQVNotificationCamera";
inline constexpr const char* kQZVNotificationCameraKeyDidAppear = "kJQVNotificationCameraKeyDidAppear";
inline constexpr const char* kQZVNotificationCameraKeyDidBecomeActive = "kJQVNotificationCameraKeyDidBecomeActive";
inline constexpr const char* kQZVNotificationCameraKeyWillDissppear = "kJQVNotificationCameraKeyWillDissppear";
inline constexpr const char* kQZVNotificationCameraKeyWillPresentHelp = "kJQVNotificationCameraKeyWillPresentHelp";
inline constexpr const char* kQZVNotificationCameraKeyDidTurnOnTorch = "kJQVNotificationCameraKeyDidTurnOnTorch";
inline constexpr const char* kQZVNotificationCameraKeyDidTurnOffTorch = "kJQVNotificationCameraKeyDidTurnOffTorch";
inline constexpr const char* kQZVNotificationCameraKeyOverlayPortrait = "kJQVNotificationCameraKeyOverlayPortrait";
inline constexpr const char* kQZVNotificationCameraKeyOverlayPortraitUpside =
    "kJQVNotificationCameraKeyOverlayPortraitUpside";
inline constexpr const char* kQZVNotificationCameraKeyOverlayLandscapeRight =
    "kJQVNotificationCameraKeyOverlayLandscapeRight";
inline constexpr const char* kQZVNotificationCameraKeyOverlayLandscapeLeft =
    "kJQVNotificationCameraKeyOverlayLandscapeLeft";

class QZVRecognizerRunnerViewController : public QZVScanningBaseCameraViewController,
                                          public QZVOverlayRunner,
                                          public QZVRecognitionDelegate,
                                          public QZVOverlayViewControllerLayoutDelegate,
                                          public QZVSubviewDelegate {
public:
    using ImageCompletion = std::function<void(std::shared_ptr<QZVImage>)>;

    /// A runner hosting `overlay` (loads the overlay's view); null without an overlay.
    static std::shared_ptr<QZVRecognizerRunnerViewController> create(std::shared_ptr<QZVOverlayViewController> overlay);
    ~QZVRecognizerRunnerViewController() override;

    // Scanning.
    /// Counted: recognition stops when the count falls to 0.
    void pauseScanning() override;
    /// Counted: recognition resumes when the count reaches 1 (or 2 or more
    /// with recognition stopped).
    void resumeScanning() override;
    /// Main thread: resumes scanning (first the camera after an
    /// interruption) and resets the recognizers (`reset`) or only the best frame.
    void resumeScanningAndResetState(bool reset) override;
    bool isScanningPaused() override;
    void resetState() override;
    /// Plays the overlay's sound; made once, on the first successful attempt.
    void playScanSuccessSound() override;
    /// The completion gets the still, or null when the camera gave none.
    void captureHighResImage(ImageCompletion completion);

    // The overlay's reconfiguration.
    void reconfigureRecognizers(const std::shared_ptr<QZVRecognizerCollection>& collection) override;
    void reconfigureCameraSettings(const std::shared_ptr<QZVCameraSettings>& settings) override;
    std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates> metadataDelegates() const;
    void setMetadataDelegates(const std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates>& delegates) override;
    std::shared_ptr<QZVRecognizerRunnerViewControllerDelegate> recognizerRunnerViewControllerDelegate() const;
    void setRecognizerRunnerViewControllerDelegate(
        const std::weak_ptr<QZVRecognizerRunnerViewControllerDelegate>& delegate) override;
    std::shared_ptr<QZVScanningRecognizerRunnerViewControllerDelegate> scanningRecognizerRunnerViewControllerDelegate() const;
    void setScanningRecognizerRunnerViewControllerDelegate(
        const std::weak_ptr<QZVScanningRecognizerRunnerViewControllerDelegate>& delegate) override;
    std::shared_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate>
    frameRecognitionRecognizerRunnerViewControllerDelegate() const;
    void setFrameRecognitionRecognizerRunnerViewControllerDelegate(
        const std::weak_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate>& delegate) override;
    cv::Rect2d scanningRegion() const override { return QZVScanningBaseCameraViewController::scanningRegion(); }
    void setScanningRegion(const cv::Rect2d& region) override {
        QZVScanningBaseCameraViewController::setScanningRegion(region);
    }
    void updateScanningRegion() override;

    // Container answers the runner gives itself.
    /// Switches the torch, then posts the torch's real state.
    bool overlayViewControllerWillSetTorch(QZVOverlayViewController& overlay, bool on) override;
    void overlayViewControllerWillCloseCamera(QZVOverlayViewController& overlay) override;
    bool shouldDisplayHelpButton() const override;
    void overlayViewControllerWillDisplayHelp(QZVOverlayViewController& overlay) override;
    void overlayViewControllerDidLayoutSubviews(QZVOverlayViewController& overlay) override;
    void subviewAnimationDidStart(QZVSubview& subview) override;
    void subviewAnimationDidFinish(QZVSubview& subview) override;
    void openHelp();
    bool shouldDisplayHelpOnAppear() const { return shouldPresentHelpOnStartup_; }
    void rotateOverlayInBounds(const cv::Rect2d& bounds, int64_t orientation, bool animated) override;
    void setOverlayOrientation(int64_t orientation) override;

    // Camera.
    bool pauseCamera() override;
    void resumeCamera(Completion completion) override;
    void resumeScanningOnAppear() override;
    void resumeScanningOnAppDidBecomeActive() override;
    void handleCameraNotAuthorized() override;
    void cameraSessionError(const plat::Notification& notification) override;
    void applicationWillResignActive(const plat::Notification& notification) override;
    void applicationWillTerminate(const plat::Notification& notification) override;

    // Coordinator callbacks (frame processing queue).
    void didFinishFrameRecognitionWithState(QZVRecognizerResultState state) override;
    void didOutputResultsWithState(QZVRecognizerResultState state) override;
    void didFinishDetectionWithDisplayableQuad(const std::shared_ptr<QZVDisplayableQuadDetection>& quad) override;
    void didFinishDetectionWithDisplayablePoints(const std::shared_ptr<QZVDisplayablePointsDetection>& points) override;
    void didFailDetection() override;
    void didObtainOcrResult(const std::shared_ptr<QZVOcrLayout>& layout, const std::string& resultName) override;
    void didOutputDebugImage(const std::shared_ptr<QZVCvMatImage>& image) override;
    void didOutputDebugText(const std::string& text) override;
    void didDetectGlare(bool glare) override;
    /// Normalised camera coordinates to the overlay view's points, from the
    /// stored geometry only.
    QZVAffineTransform affineTransformMatrixToScreen() override;

    // View life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    // State.
    const std::shared_ptr<QZVCameraCoordinator>& cameraCoordinator() const { return coordinator_; }
    bool shouldPresentHelpOnStartup() const { return shouldPresentHelpOnStartup_; }
    void setShouldPresentHelpOnStartup(bool value) { shouldPresentHelpOnStartup_ = value; }
    bool cameraPaused() const { return cameraPaused_.load(); }
    int64_t resultReturningAvailableCount() const { return resultReturningAvailableCount_.load(); }
    uint32_t successSound() const { return successSound_; }
    /// The overlay view's centre, bounds and transform as last collected.
    void collectOverlayViewControllerViewInfo();
    cv::Point2d ovcViewCenter() const;
    cv::Rect2d ovcViewBounds() const;
    plat::AffineTransform ovcViewTransform() const;
    /// True on the frame processing queue.
    static bool checkIfFrameProcessingThread();

protected:
    explicit QZVRecognizerRunnerViewController(const std::shared_ptr<QZVOverlayViewController>& overlay);

private:
    void init(const std::shared_ptr<QZVOverlayViewController>& overlay);
    std::weak_ptr<QZVRecognizerRunnerViewController> weakRunner();
    /// Runs `work` at once on the frame processing queue, else queues it
    /// there (dropped when the runner is gone by then).
    void onProcessingQueue(std::function<void(QZVRecognizerRunnerViewController&)> work);
    void pauseScanningInternal();
    void resumeScanningInternal();
    void resetStateInternal(bool reset);
    static void postCameraNotification(const char* key);

    bool shouldPresentHelpOnStartup_ = false;
    std::atomic<bool> cameraPaused_{true};
    uint32_t successSound_ = 0;
    std::atomic<int64_t> resultReturningAvailableCount_{0};
    std::shared_ptr<QZVCameraCoordinator> coordinator_;

    mutable std::mutex mutex_;  // guards the delegates and the overlay geometry
    std::weak_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates> metadataDelegates_;
    std::weak_ptr<QZVScanningRecognizerRunnerViewControllerDelegate> scanningDelegate_;
    std::weak_ptr<QZVRecognizerRunnerViewControllerDelegate> runnerDelegate_;
    std::weak_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate> frameDelegate_;
    cv::Point2d ovcViewCenter_{0, 0};
    cv::Rect2d ovcViewBounds_{0, 0, 0, 0};
    plat::AffineTransform ovcViewTransform_{0, 0, 0, 0, 0, 0};
};
