#pragma once
// The coordinator of the live camera. It is the camera's video output
// delegate: each sample buffer becomes a QZVSampleBufferImage carrying the
// camera's focus state, the device's shake state, the region of interest,
// the processing orientation and the mirroring settings, and goes into the
// coordinator's image road. It decides when a partial (Uncertain) result may
// be handed to the owner, resets recognition softly when the device stops
// shaking, and turns a scanning region into the camera's region of interest
// and the native delegate's region.
//
// Partial-recognition timeout: while no timer is pending and the timeout is
// above 0, an Uncertain state starts a one-shot timer on the frame
// processing queue and any other state cancels the timed-out state. Valid
// states are always handed over; after the timer has fired every non-Empty
// state is, until a non-Uncertain state met with no timer pending cancels it.
// Each timer carries a generation number: only the newest timer that was not
// cancelled may mark the coordinator as timed out.
//
// Sample buffers arrive on the "net.varnell.frame.callback" queue; the
// timeout rule, the timer and cancelTimeout run on the frame processing
// queue. The flags are atomic.

#include <atomic>
#include <cstdint>
#include <memory>

#include <opencv2/core/types.hpp>

#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/Camera/QZVAccelerometerManager.h"
#include "CommonFramework/Camera/QZVCameraManager.h"
#include "CommonFramework/Camera/QZVCameraSettings.h"
#include "platform/Clock.h"
#include "platform/capture/CaptureVideoDataOutput.h"
#include "platform/dispatch/OneShotTimer.h"
#include "platform/foundation/Error.h"

/// Error domain and code of a camera position the device does not have.
inline constexpr const char* kQZVErrorDomain = "KelvatriDomain";
inline constexpr long kQZVErrorCameraNotSupported = 101;

class QZVCameraCoordinator : public QZVCoordinator,
                             public plat::CaptureVideoDataOutputSampleBufferDelegate,
                             public QZVAccelerometerDelegate {
public:
    static constexpr const char* kSampleBufferQueueLabel = "net.varnell.frame.callback";
    /// Sample period of the shake detection, in seconds.
    static constexpr double kAccelerometerSamplePeriod = 1.0 / 12;

    /// A coordinator over `collection` reporting to `delegate` (weak), with
    /// `cameraSettings` (made when null). The timeout timers run on `clock`,
    /// which must outlive the coordinator.
    static std::shared_ptr<QZVCameraCoordinator> create(std::shared_ptr<QZVRecognizerCollection> collection,
                                                        std::shared_ptr<QZVCameraSettings> cameraSettings,
                                                        std::weak_ptr<QZVRecognitionDelegate> delegate,
                                                        plat::Clock& clock = plat::Clock::steady());
    ~QZVCameraCoordinator() override;

    /// The serial queue sample buffers are delivered on (made once, never released).
    static plat::Queue& sampleBufferQueue();

    /// Clears the timeout state and starts listening for shakes.
    void start();
    /// Stops listening for shakes.
    void stop();

    /// The coordinator's pause; with a camera manager also detaches from the
    /// video output and cancels the timeout.
    void pauseRecognition() override;
    /// The coordinator's resume; with a camera manager also attaches to the
    /// video output on the sample-buffer queue.
    void resumeRecognition() override;
    bool isRecognitionPaused() const { return !recognitionRunning_.load(); }

    /// On the processing queue (at once when called there): no timer
    /// pending, not timed out, the current timer cancelled.
    void cancelTimeout() override;
    /// The coordinator's reconfiguration, then the BGRA requirement and the
    /// timeout are taken from `collection`.
    void reconfigureRecognizers(std::shared_ptr<QZVRecognizerCollection> collection) override;
    /// Hands the settings to the camera manager, then keeps them.
    void reconfigureCameraSettings(std::shared_ptr<QZVCameraSettings> settings);
    /// `region` (normalised to the preview) becomes the camera manager's
    /// region of interest and, clamped into the unit square, the native
    /// delegate's region.
    void setScanningRegion(const cv::Rect2d& region);
    /// `roi` in single precision, clamped into the unit square: x and y into
    /// [0, 1], a negative width or height to 0, and the far edges to 1.
    static cv::Rect_<float> nativeRegionFromRoi(const cv::Rect2d& roi);

    void captureOutputDidOutputSampleBuffer(plat::CaptureOutput& output, const plat::SampleBufferRef& sampleBuffer,
                                            plat::CaptureConnection& connection) override;
    /// Wraps `sampleBuffer` with the camera's state and recognises it
    /// (blocks until the frame has been analysed).
    void processSampleBuffer(const plat::SampleBufferRef& sampleBuffer);

    void accelerometerDidStartShaking(QZVAccelerometerManager& /*manager*/) override {}
    /// Unless reset is prevented (paused): a soft reset and a focus request.
    void accelerometerDidStopShaking(QZVAccelerometerManager& manager) override;

    /// The partial-recognition rule for the native state of the frame just
    /// recognised; call on the frame processing queue.
    bool checkUserCallbackForState(uint8_t state);

    /// True (with `error` filled when given) when the device has no camera
    /// at the position of `cameraType` (0 back, 1 front; any other type is
    /// never supported).
    static bool isScanningUnsupportedForCameraType(int64_t cameraType, plat::Error* error);

    bool recognitionRunning() const { return recognitionRunning_.load(); }
    bool timeoutActivated() const { return timeoutActivated_.load(); }
    bool hasTimedOut() const { return hasTimedOut_.load(); }
    bool isTimeoutCanceled() const { return isTimeoutCanceled_.load(); }
    double timeoutLength() const { return timeoutLength_.load(); }
    std::shared_ptr<QZVCameraManager> cameraManager() const;
    void setCameraManager(std::shared_ptr<QZVCameraManager> manager);
    const std::shared_ptr<QZVAccelerometerManager>& accelerometerManager() const { return accelerometerManager_; }
    std::shared_ptr<QZVCameraSettings> cameraSettings() const;

protected:
    QZVCameraCoordinator(std::shared_ptr<QZVRecognizerCollection> collection,
                         std::shared_ptr<QZVCameraSettings> cameraSettings,
                         std::weak_ptr<QZVRecognitionDelegate> delegate, plat::Clock& clock);

    bool shouldCallUserCallbackForState(uint8_t state, IosCameraFrame& frame) override;
    void internalResetState(bool hard) override;

private:
    std::shared_ptr<QZVCameraCoordinator> self();
    /// The timer of generation `generation` fired (processing queue).
    void timeoutFired(uint64_t generation);
    static bool collectionRequiresBgra(const QZVRecognizerCollection* collection);

    plat::Clock& clock_;
    std::atomic<bool> recognitionRunning_{false};
    std::atomic<bool> timeoutActivated_{false};
    std::atomic<bool> hasTimedOut_{false};
    std::atomic<bool> isTimeoutCanceled_{false};
    std::atomic<double> timeoutLength_{0};
    /// Generation of the newest timer; a cancel moves it on too.
    std::atomic<uint64_t> timeoutGeneration_{0};
    std::unique_ptr<plat::OneShotTimer> timer_;  // processing queue only
    mutable std::mutex mutex_;
    std::shared_ptr<QZVCameraManager> cameraManager_;
    std::shared_ptr<QZVCameraSettings> cameraSettings_;
    std::shared_ptr<QZVAccelerometerManager> accelerometerManager_;
};
