#pragma once
// The root of the camera screens: shows the live preview of a camera manager
// in a camera view, asks for camera permission when needed, pauses and
// resumes the camera with a counter so that several callers can hold it
// running, reacts to application and capture-session notifications, hides
// the preview behind a blur or a fade while the camera is not delivering,
// and turns taps into focus requests. It knows nothing about recognition:
// the scanning screens derive from it and fill its hooks.
//
// Everything runs on the main thread; the permission answer and the
// capture-session notifications (which may come on other threads) are moved
// to the main queue before they touch views or state.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core/types.hpp>

#include "CommonFramework/Camera/QZVAccelerometerManager.h"
#include "CommonFramework/Camera/QZVCameraManager.h"
#include "CommonFramework/Camera/QZVCameraView.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

/// Application and device notifications the camera screens follow.
inline constexpr const char* kQZVApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kQZVApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kQZVApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* kQZVDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

/// cameraPermissionStatus values.
enum QZVCameraPermissionStatus : int64_t {
    QZVCameraPermissionGranted = 0,
    QZVCameraPermissionRequesting = 1,
    QZVCameraPermissionNotDetermined = 2,
    QZVCameraPermissionDenied = 3,
};

class QZVBaseCameraViewController : public plat::ViewController,
                                    public plat::GestureRecognizerDelegate,
                                    public QZVAccelerometerDelegate {
public:
    using Completion = std::function<void()>;

    /// Length of the preview's fades and blurs, in seconds.
    static constexpr double kPreviewAnimationSeconds = 0.3;
    /// Code of a capture session whose media services were reset.
    static constexpr long kMediaServicesWereResetCode = -11819;

    /// `cameraManager` may be null: the screen then shows the placeholder.
    explicit QZVBaseCameraViewController(std::shared_ptr<QZVCameraManager> cameraManager);
    ~QZVBaseCameraViewController() override;

    // Platform questions.
    /// The platform's camera authorisation: 0 not determined, 1 restricted,
    /// 2 denied, 3 authorised.
    static int64_t cameraAuthorizationStatus();
    /// Asks the platform for camera access; the answer comes on the platform's thread.
    static void requestCameraAccessWithCompletionHandler(std::function<void(bool granted)> completion);
    /// True (with error 101 of "KelvatriDomain" when asked for) when the
    /// device has no camera at the position of `cameraType`.
    static bool isDeviceNotSupportedForCameraType(int64_t cameraType, plat::Error* error);
    /// The interface orientation the screen is shown in (1 portrait unless set).
    static int64_t statusBarOrientation();
    static void setStatusBarOrientation(int64_t orientation);

    // Camera control (main thread).
    /// Counted resume: the camera starts or resumes when the count reaches 1.
    virtual void resumeCamera(Completion completion);
    /// Counted pause: true only when this call paused the camera.
    virtual bool pauseCamera();
    bool isCameraPaused() const { return cameraResumeCount_ < 1; }
    void resumeCameraInternal(Completion completion);
    void requestCameraAccessWithCompletion(Completion completion);
    /// Logs the refusal and disables tap-to-focus.
    virtual void handleCameraNotAuthorized();

    // Preview effects.
    void fadeOutImagePreview(bool animated);
    void fadeInImagePreview(bool animated);
    void blurImagePreview(bool animated);
    void unblurImagePreview(bool animated);
    /// Made on first use: a light veil over the preview, transparent at first.
    const plat::ViewRef& blurView();
    bool hasBlurView() const { return blurView_ != nullptr; }

    // Hooks for the scanning screens; nothing here.
    virtual void pauseScanning() {}
    virtual void resumeScanning() {}
    virtual void resumeScanningOnAppear() {}
    virtual void resumeScanningOnAppDidBecomeActive() {}
    virtual bool isScanningPaused() { return true; }
    virtual void applicationWillTerminate(const plat::Notification&) {}
    virtual void deviceOrientationChanged(const plat::Notification&) {}
    virtual void cameraSessionStopped(const plat::Notification&) {}
    void accelerometerDidStartShaking(QZVAccelerometerManager&) override {}
    /// Refocuses when the camera runs.
    void accelerometerDidStopShaking(QZVAccelerometerManager&) override;

    // Gestures.
    virtual void handleTap(plat::GestureRecognizer& recognizer);
    bool gestureRecognizerShouldReceiveTouch(plat::GestureRecognizer&, const plat::Touch&) override { return true; }

    // Orientation answers.
    bool shouldAutorotate() const override { return false; }
    uint64_t supportedInterfaceOrientations() const override { return 2; }
    virtual bool shouldAutorotateToInterfaceOrientation(int64_t orientation) const { return orientation == 1; }

    // Notifications.
    virtual void applicationWillResignActive(const plat::Notification&);
    virtual void applicationDidBecomeActive(const plat::Notification&);
    virtual void cameraSessionError(const plat::Notification& notification);
    void cameraSessionStarted(const plat::Notification& notification);
    void cameraSessionResumed(const plat::Notification& notification);
    void cameraSessionPaused(const plat::Notification& notification);
    void sessionWasInterrupted(const plat::Notification& notification);

    // View life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // State.
    const std::shared_ptr<QZVCameraManager>& cameraManager() const { return cameraManager_; }
    const std::shared_ptr<QZVCameraView>& cameraView() const { return cameraView_; }
    bool visible() const { return visible_; }
    bool resumedScanningInternal() const { return resumedScanningInternal_; }
    void setResumedScanningInternal(bool value) { resumedScanningInternal_ = value; }
    bool resumedCameraInternal() const { return resumedCameraInternal_; }
    bool resumeCameraOnWillAppear() const { return resumeCameraOnWillAppear_; }
    void setResumeCameraOnWillAppear(bool value) { resumeCameraOnWillAppear_ = value; }
    bool stopCameraOnDidDissappear() const { return stopCameraOnDidDissappear_; }
    void setStopCameraOnDidDissappear(bool value) { stopCameraOnDidDissappear_ = value; }
    bool shouldRecoverFromInterruption() const { return shouldRecoverFromInterruption_; }
    void setShouldRecoverFromInterruption(bool value) { shouldRecoverFromInterruption_ = value; }
    int64_t currentOrientation() const { return currentOrientation_; }
    int64_t cameraResumeCount() const { return cameraResumeCount_; }
    int64_t cameraPermissionStatus() const { return cameraPermissionStatus_; }
    const std::shared_ptr<plat::TapGestureRecognizer>& tapToFocusGestureRecognizer();
    const plat::ViewRef& tapToFocusSubview() const { return tapToFocusSubview_; }
    void setTapToFocusSubview(plat::ViewRef view) { tapToFocusSubview_ = std::move(view); }
    cv::Size2d viewSize() const { return viewSize_; }

private:
    std::weak_ptr<QZVBaseCameraViewController> weakSelf();
    /// Runs `work` on the main queue later, while this controller lives.
    void onMainQueue(std::function<void(QZVBaseCameraViewController&)> work);
    void observe(const char* name, void (QZVBaseCameraViewController::*handler)(const plat::Notification&));
    static void animatePreview(bool animated, const std::function<void()>& changes,
                               std::function<void(bool)> completion = {});

    bool visible_ = false;
    bool resumedScanningInternal_ = false;
    bool resumedCameraInternal_ = false;
    bool resumeCameraOnWillAppear_ = false;
    bool stopCameraOnDidDissappear_ = false;
    bool shouldRecoverFromInterruption_ = false;
    std::shared_ptr<QZVCameraManager> cameraManager_;
    std::shared_ptr<QZVCameraView> cameraView_;
    int64_t currentOrientation_ = 1;
    int64_t cameraResumeCount_ = 0;
    int64_t cameraPermissionStatus_ = QZVCameraPermissionNotDetermined;
    plat::ViewRef blurView_;
    std::shared_ptr<plat::TapGestureRecognizer> tapToFocusGestureRecognizer_;
    plat::ViewRef tapToFocusSubview_;
    cv::Size2d viewSize_{0, 0};
    std::vector<plat::NotificationCenter::Token> observers_;
};
