#pragma once
// The camera of a scanning screen: chooses the capture device from the
// camera settings, builds and rebuilds the capture session's input and
// outputs on the process-wide "session queue", starts, pauses, resumes and
// stops the camera, drives focus, exposure, white balance, flash and torch,
// takes high-resolution stills and converts between preview coordinates, the
// camera's point of interest and the recognition region of interest.
//
// Create it with `create` (it hands itself to the capture framework as a
// shared pointer). Preview-layer changes, the store of the session preset,
// aperture updates and the start completion run on the main queue; timers
// run on the main queue, timed by the manager's clock.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <opencv2/core/types.hpp>

#include "CommonFramework/Camera/QZVCameraFrameAdjuster.h"
#include "CommonFramework/Camera/QZVCameraSettings.h"
#include "platform/Clock.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/CaptureInput.h"
#include "platform/capture/CapturePhotoOutput.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/CaptureVideoDataOutput.h"
#include "platform/capture/CaptureVideoPreviewLayer.h"
#include "platform/dispatch/OneShotTimer.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"

class QZVImage;
class QZVCameraManager;
class QZVCameraView;

/// Posted by pause and resume, with the manager as the object.
inline constexpr const char* kQZVCaptureSessionDidPauseRunningNotification =
    "QZX(CaptureSessionDidPauseRunningNotification)";
inline constexpr const char* kQZVCaptureSessionDidResumeRunningNotification =
    "QZX(CaptureSessionDidResumeRunningNotification)";

/// Hears failures of building the camera that the screen should know about.
class QZVCameraManagerDelegate {
public:
    virtual ~QZVCameraManagerDelegate() = default;
    /// The camera input could not be made; the session runs without one.
    virtual void cameraManagerDidFailWithError(QZVCameraManager& /*manager*/, const plat::Error& /*error*/) {}
};

class QZVCameraManager : public plat::CapturePhotoCaptureDelegate,
                         public std::enable_shared_from_this<QZVCameraManager> {
public:
    using ImageCompletion = std::function<void(std::shared_ptr<QZVImage>)>;

    /// Seconds after the end of an autofocus pass until the camera counts as focused.
    static constexpr double kFocusSettleSeconds = 0.4;
    /// Torch level used when the device can choose one.
    static constexpr float kTorchLevel = 0.1f;
    /// Highest frame rate the camera is run at.
    static constexpr double kMaxFrameRate = 31.0;

    /// Default settings when none are given. `clock` times the focus timers
    /// and must outlive the manager.
    static std::shared_ptr<QZVCameraManager> create(std::shared_ptr<QZVCameraSettings> settings = nullptr,
                                                    plat::Clock& clock = plat::Clock::steady());
    ~QZVCameraManager() override;

    QZVCameraManager(const QZVCameraManager&) = delete;
    QZVCameraManager& operator=(const QZVCameraManager&) = delete;

    // Life cycle.
    /// A new preview layer without a session, kept as videoPreviewLayer.
    std::shared_ptr<plat::CaptureVideoPreviewLayer> createPreviewLayer();
    /// The live camera view (0, 0, 320, 480) around a new preview layer.
    std::shared_ptr<QZVCameraView> createCameraView();
    void start(std::function<void()> completion = {});
    void stop();
    void pause();
    void resume();
    /// On the main queue, hands both to the video data output (both may be null).
    void setSampleBufferDelegate(std::weak_ptr<plat::CaptureVideoDataOutputSampleBufferDelegate> delegate,
                                 plat::Queue* queue);

    // Session building (on the session queue).
    void updateCameraWithCameraChanged(bool changed);
    void updateInputWithCameraChanged(bool changed);
    void updateOutput();
    void addCameraInputsOutputs();
    void removeCameraInputsOutputs();
    void updateCameraSession();
    /// Gives the preview's connection the preview orientation (when
    /// `orientation`) and the settings' mirroring, and the preview the
    /// settings' gravity. Main thread.
    void configurePreviewConnection(bool orientation);
    void configureCameraFrameRate(const plat::CaptureDeviceRef& device);
    static uint32_t optimalPixelFormat();
    plat::CaptureDeviceRef currentCameraDevice() const;

    static plat::Queue& sessionQueue();
    static plat::CaptureDeviceRef cameraWithPosition(plat::CaptureDevicePosition position);
    static plat::CaptureDeviceRef backFacingCamera();
    static plat::CaptureDeviceRef frontFacingCamera();
    static std::shared_ptr<plat::CaptureConnection> connectionWithMediaType(
        const std::string& mediaType, const std::vector<std::shared_ptr<plat::CaptureConnection>>& connections);

    // Device controls: true when applied.
    bool setAutofocus(int mode);
    bool setAutofocusRangeRestriction(int64_t restriction);
    bool setSmoothAutofocusEnabled(bool enabled);
    bool setAutoExposure(int mode);
    bool setWhiteBalance(int mode);
    bool setFlash(int mode);
    bool setTorch(int mode);
    bool isTorchOn() const;
    bool isTorchSupported() const;
    bool requestContinuousAutofocus() { return setAutofocus(plat::kFocusModeContinuousAutoFocus); }
    bool lockFocus() { return setAutofocus(plat::kFocusModeLocked); }
    bool requestContinuousAutoExposure() { return setAutoExposure(plat::kExposureModeContinuousAutoExposure); }
    bool requestAutofocusRangeRestriction(int64_t restriction);
    /// Custom exposure from the user defaults "ISO" and "Exposure" (1/Exposure
    /// seconds), both clamped to the device's ranges; false when either is
    /// 0 or less or the device has no custom exposure.
    bool overrideExposureMode();

    // Focus.
    void observeAutofocus();
    void stopObservingAutofocus();
    /// The device's "adjustingFocus" changed.
    void observeAdjustingFocus(bool adjusting);
    void autofocusingStarted();
    void autofocusingFinished();
    void setFocused();
    bool isCameraFocused() const;
    void requestFocus();
    void requestFocusAtPoint(const cv::Point2d& previewPoint);

    // Geometry.
    cv::Size2d previewSize() const;
    cv::Size2d apertureSize() const;
    cv::Rect2d adjustedRoi() const;
    void setRoi(const cv::Rect2d& roi);
    void updateApertureSize();
    cv::Point2d convertToPointOfInterestFromViewCoordinates(const cv::Point2d& viewPoint, const cv::Size2d& viewSize,
                                                            const cv::Size2d& apertureSize) const;
    cv::Point2d convertToViewCoordinatesFromCameraCoordinates(const cv::Point2d& cameraPoint,
                                                              const cv::Size2d& viewSize,
                                                              const cv::Size2d& apertureSize) const;
    int videoPreviewOrientation() const { return videoPreviewOrientation_.load(); }
    void setVideoPreviewOrientation(int interfaceOrientation);
    int interfaceOrientation() const { return interfaceOrientation_.load(); }
    void setInterfaceOrientation(int orientation) { interfaceOrientation_.store(orientation); }
    /// videoPreviewOrientation 1, 2, 3, 4 -> 3, 2, 0, 1; any other -> 0.
    int imageOrientation() const;
    cv::Size2d apertureSizeDefault() const;
    cv::Size2d apertureSizeFrontFacing() const;
    cv::Size2d apertureSizePresetHigh() const;
    cv::Size2d apertureSizePresetPhoto() const;
    /// A scanning region normalised to the preview as a region normalised to
    /// the aperture. Zero while the preview has no size; the whole aperture
    /// when the preview's corners do not span the frame.
    cv::Rect2d convertScanningRegionToRoi(const cv::Rect2d& scanningRegion) const;

    // Stills.
    /// The completion gets the still, or null when the capture yields none.
    void takeHighResolutionImage(ImageCompletion completion);
    void captureOutputDidFinishProcessingPhoto(plat::CapturePhotoOutput& output,
                                               const std::shared_ptr<plat::CapturePhoto>& photo,
                                               const plat::Error* error) override;

    // State.
    bool isRunning() const { return running_.load(); }
    bool isStarted() const { return started_.load(); }
    bool isFocusing() const { return focusing_.load(); }
    bool observingAutofocus() const;
    std::shared_ptr<QZVCameraSettings> cameraSettings() const;
    /// Applied at once (on the session queue) only while started and running.
    void setCameraSettings(std::shared_ptr<QZVCameraSettings> settings);
    std::shared_ptr<QZVCameraFrameAdjuster> cameraFrameAdjuster() const { return cameraFrameAdjuster_; }
    std::string sessionPreset() const;
    std::shared_ptr<plat::CaptureDeviceInput> videoInput() const;
    std::shared_ptr<plat::CapturePhotoOutput> photoStillImageOutput() const;
    std::shared_ptr<plat::CaptureVideoDataOutput> videoDataOutput() const;
    std::shared_ptr<plat::CaptureVideoPreviewLayer> videoPreviewLayer() const;
    const std::shared_ptr<plat::CaptureSession>& session() const { return session_; }
    bool hasPendingAutofocusTimer() const;
    std::shared_ptr<QZVCameraManagerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<QZVCameraManagerDelegate> delegate);

private:
    QZVCameraManager(std::shared_ptr<QZVCameraSettings> settings, plat::Clock& clock);
    plat::CaptureDeviceRef inputDevice() const;
    /// Runs `change` on `device` under its configuration lock; false when
    /// there is no device or the lock fails.
    static bool withLockedDevice(const plat::CaptureDeviceRef& device, const std::function<void()>& change);
    /// Sets a mode the device supports under its lock; false without device,
    /// lock or support.
    static bool setSupportedMode(const plat::CaptureDeviceRef& device, bool (plat::CaptureDevice::*supports)(int) const,
                                 void (plat::CaptureDevice::*apply)(int), int mode);

    plat::Clock& clock_;
    mutable std::mutex mutex_;
    std::atomic<bool> running_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> focusing_{false};
    std::atomic<bool> cameraFocused_{false};
    bool observingAutofocus_ = false;
    plat::CaptureDeviceRef observedDevice_;
    plat::CaptureDevice::ObserverToken observerToken_ = 0;
    std::shared_ptr<QZVCameraSettings> cameraSettings_;
    std::atomic<int> videoPreviewOrientation_{0};
    std::atomic<int> interfaceOrientation_{0};
    ImageCompletion highResoulutionImageCapturedCopy_;
    std::shared_ptr<QZVCameraFrameAdjuster> cameraFrameAdjuster_;
    std::string sessionPreset_;
    std::shared_ptr<plat::CaptureDeviceInput> videoInput_;
    std::shared_ptr<plat::CapturePhotoOutput> photoStillImageOutput_;
    std::shared_ptr<plat::CaptureVideoDataOutput> videoDataOutput_;
    std::shared_ptr<plat::CaptureVideoPreviewLayer> videoPreviewLayer_;
    std::unique_ptr<plat::OneShotTimer> autofocusTimer_;
    std::unique_ptr<plat::OneShotTimer> focusedTimer_;
    std::shared_ptr<plat::CaptureSession> session_;
    std::weak_ptr<QZVCameraManagerDelegate> delegate_;
};
