#pragma once
// The running scanning screen as its overlay reconfigures it: the overlay's
// setters pass recognizers, camera settings, delegates and the scanning
// region on to it once it exists, and an overlay pauses and resumes scanning
// through it.

#include <memory>

#include <opencv2/core/types.hpp>

#include "CommonFramework/API/Recognizers/QZVRecognizerCollection.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunnerViewControllerMetadataDelegates.h"
#include "CommonFramework/Camera/QZVCameraSettings.h"
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewControllerDelegates.h"

class QZVOverlayRunner {
public:
    virtual ~QZVOverlayRunner() = default;
    virtual void reconfigureRecognizers(const std::shared_ptr<QZVRecognizerCollection>& collection) = 0;
    virtual void reconfigureCameraSettings(const std::shared_ptr<QZVCameraSettings>& settings) = 0;
    virtual void setMetadataDelegates(const std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates>& delegates) = 0;
    virtual void setRecognizerRunnerViewControllerDelegate(
        const std::weak_ptr<QZVRecognizerRunnerViewControllerDelegate>& delegate) = 0;
    virtual void setScanningRecognizerRunnerViewControllerDelegate(
        const std::weak_ptr<QZVScanningRecognizerRunnerViewControllerDelegate>& delegate) = 0;
    virtual void setFrameRecognitionRecognizerRunnerViewControllerDelegate(
        const std::weak_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate>& delegate) = 0;
    /// The region of the camera view that is scanned, as fractions of the overlay's view.
    virtual cv::Rect2d scanningRegion() const = 0;
    virtual void setScanningRegion(const cv::Rect2d& region) = 0;
    /// Counted pause of recognition.
    virtual void pauseScanning() = 0;
    /// Main thread: counted resume, resetting the recognizers (`reset`) or
    /// only the frame held for recognition.
    virtual void resumeScanningAndResetState(bool reset) = 0;
};
