/*
 * Runs recognition on live camera frames. Resuming makes the coordinator the camera manager's
 * frame delegate and pausing detaches it; start and stop control the accelerometer instead. Each
 * frame is wrapped in an image, stamped with the focus, shake, region and orientation of that
 * moment, and passed to processImage. Recognition states come back through
 * checkUserCallbackForState, where a timer decides when partial results may reach the user. The
 * manager and settings pointers are read and replaced under mutex_, and self() requires that a
 * shared_ptr owns the object.
 */
#include "CommonFramework/Camera/QZVCameraCoordinator.h"

#include <algorithm>
#include <chrono>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/dispatch/SerialQueue.h"

std::shared_ptr<QZVCameraCoordinator> QZVCameraCoordinator::create(
    std::shared_ptr<QZVRecognizerCollection> collection, std::shared_ptr<QZVCameraSettings> cameraSettings,
    std::weak_ptr<QZVRecognitionDelegate> delegate, plat::Clock& clock) {
    std::shared_ptr<QZVCameraCoordinator> coordinator(
        new QZVCameraCoordinator(std::move(collection), std::move(cameraSettings), std::move(delegate), clock));
    // By this point a shared_ptr owns the coordinator, so self() works; inside the constructor it
    // would throw.
    coordinator->bindNativeDelegate();
    return coordinator;
}

// The collection is copied into the base class, not moved, because the body still reads it. Null
// settings are replaced by defaults, and reconfigureCameraSettings ignores null, so
// cameraSettings_ is never null.
QZVCameraCoordinator::QZVCameraCoordinator(std::shared_ptr<QZVRecognizerCollection> collection,
                                           std::shared_ptr<QZVCameraSettings> cameraSettings,
                                           std::weak_ptr<QZVRecognitionDelegate> delegate, plat::Clock& clock)
    : QZVCoordinator(collection, std::move(delegate)),
      clock_(clock),
      cameraSettings_(cameraSettings ? std::move(cameraSettings) : std::make_shared<QZVCameraSettings>()),
      accelerometerManager_(std::make_shared<QZVAccelerometerManager>(kAccelerometerSamplePeriod)) {
    timeoutLength_ = collection ? collection->partialRecognitionTimeout() : 0.0;
    // Only ever switched on here: a recognizer that needs BGRA frames gets them.
    if (collection && collection->recognizerList()) {
        for (const auto& recognizer : *collection->recognizerList()) {
            if (recognizer && recognizer->requiresBgraFrame()) {
                // This changes the caller's own settings object, since the pointer is shared.
                cameraSettings_->setRequiresBgraFrames(true);
                break;
            }
        }
    }
}

// The timeout is not cancelled through cancelTimeout here, because self() throws once the last
// shared_ptr is gone. A late timer callback holds only a weak pointer and finds nothing to lock.
QZVCameraCoordinator::~QZVCameraCoordinator() {
    accelerometerManager_->stop();
    accelerometerManager_->setDelegate({});
}

plat::Queue& QZVCameraCoordinator::sampleBufferQueue() {
    // One queue serves all coordinators and is never deleted, so it outlives each of them and
    // static destruction at exit.
    static plat::SerialQueue* const queue = new plat::SerialQueue(kSampleBufferQueueLabel);
    return *queue;
}

std::shared_ptr<QZVCameraCoordinator> QZVCameraCoordinator::self() {
    return std::static_pointer_cast<QZVCameraCoordinator>(shared_from_this());
}

// Returns a copy of the pointer, so the manager stays alive while the caller uses it, even if
// another thread replaces it meanwhile.
std::shared_ptr<QZVCameraManager> QZVCameraCoordinator::cameraManager() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cameraManager_;
}

void QZVCameraCoordinator::setCameraManager(std::shared_ptr<QZVCameraManager> manager) {
    std::lock_guard<std::mutex> lock(mutex_);
    cameraManager_ = std::move(manager);
}

std::shared_ptr<QZVCameraSettings> QZVCameraCoordinator::cameraSettings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cameraSettings_;
}

// ---- life cycle ------------------------------------------------------------

void QZVCameraCoordinator::start() {
    timeoutActivated_ = false;
    hasTimedOut_ = false;
    accelerometerManager_->setDelegate(std::weak_ptr<QZVAccelerometerDelegate>(self()));
    accelerometerManager_->start();
}

void QZVCameraCoordinator::stop() {
    accelerometerManager_->stop();
    accelerometerManager_->setDelegate({});
}

void QZVCameraCoordinator::pauseRecognition() {
    QZVCoordinator::pauseRecognition();
    if (auto manager = cameraManager()) {
        // Frame delivery is detached before the timeout is cancelled. Without a manager only the
        // base class pauses.
        manager->setSampleBufferDelegate({}, nullptr);
        cancelTimeout();
        recognitionRunning_ = false;
    }
}

void QZVCameraCoordinator::resumeRecognition() {
    QZVCoordinator::resumeRecognition();
    if (auto manager = cameraManager()) {
        // Set before the delegate is attached, so the flag is already true when the first frame
        // arrives.
        recognitionRunning_ = true;
        manager->setSampleBufferDelegate(
            std::weak_ptr<plat::CaptureVideoDataOutputSampleBufferDelegate>(self()), &sampleBufferQueue());
    }
}

void QZVCameraCoordinator::internalResetState(bool hard) {
    QZVCoordinator::internalResetState(hard);
    cancelTimeout();
}

// Without recognizers the answer is true, so BGRA is the fallback. The constructor differs: with
// no recognizers it leaves the setting as it was.
bool QZVCameraCoordinator::collectionRequiresBgra(const QZVRecognizerCollection* collection) {
    const auto list = collection ? collection->recognizerList() : nullptr;
    if (!list || list->empty()) return true;
    return std::any_of(list->begin(), list->end(), [](const std::shared_ptr<QZVRecognizer>& recognizer) {
        return recognizer && recognizer->requiresBgraFrame();
    });
}

void QZVCameraCoordinator::reconfigureRecognizers(std::shared_ptr<QZVRecognizerCollection> collection) {
    QZVCoordinator::reconfigureRecognizers(collection);
    // Unlike the constructor, this can also switch BGRA off, when no recognizer in the new list
    // needs it.
    cameraSettings()->setRequiresBgraFrames(collectionRequiresBgra(collection.get()));
    timeoutLength_ = collection ? collection->partialRecognitionTimeout() : 0.0;
}

void QZVCameraCoordinator::reconfigureCameraSettings(std::shared_ptr<QZVCameraSettings> settings) {
    if (!settings) return;
    // Done before the lock is taken: cameraManager() locks the same non-recursive mutex and would
    // deadlock under it.
    if (auto manager = cameraManager()) manager->setCameraSettings(settings);
    std::lock_guard<std::mutex> lock(mutex_);
    cameraSettings_ = std::move(settings);
}

// The converted region goes to both the camera manager and the native recognizer, so the two
// agree. Without a manager the call has no effect.
void QZVCameraCoordinator::setScanningRegion(const cv::Rect2d& region) {
    auto manager = cameraManager();
    if (!manager) return;
    const cv::Rect2d roi = manager->convertScanningRegionToRoi(region);
    manager->setRoi(roi);
    getNativeRecognizerDelegate()->setRoi(nativeRegionFromRoi(roi));
}

// Fits the region into the unit square. The origin is clamped first because the size limits depend
// on it: x 0.8 with width 0.5 becomes width 0.2. A negative x moves to 0 and the width is not
// reduced by the shift.
cv::Rect_<float> QZVCameraCoordinator::nativeRegionFromRoi(const cv::Rect2d& roi) {
    cv::Rect_<float> native(float(roi.x), float(roi.y), float(roi.width), float(roi.height));
    native.x = std::clamp(native.x, 0.0f, 1.0f);
    native.y = std::clamp(native.y, 0.0f, 1.0f);
    if (native.width < 0) native.width = 0;
    if (native.x + native.width > 1) native.width = 1 - native.x;
    if (native.height < 0) native.height = 0;
    if (native.y + native.height > 1) native.height = 1 - native.y;
    return native;
}

// ---- frames ----------------------------------------------------------------

void QZVCameraCoordinator::captureOutputDidOutputSampleBuffer(plat::CaptureOutput&,
                                                              const plat::SampleBufferRef& sampleBuffer,
                                                              plat::CaptureConnection&) {
    processSampleBuffer(sampleBuffer);
}

void QZVCameraCoordinator::processSampleBuffer(const plat::SampleBufferRef& sampleBuffer) {
    // Manager and settings are fetched once, so the whole frame is described by the same two
    // objects even if they are replaced meanwhile.
    const auto manager = cameraManager();
    if (!sampleBuffer || !manager) return;
    const auto settings = cameraSettings();
    auto image = QZVImage::imageWithCmSampleBuffer(sampleBuffer);
    image->setCameraFrame(true);
    image->setFocused(manager->isCameraFocused());
    image->setShaking(accelerometerManager_->shaking());
    image->setRoi(manager->adjustedRoi());
    image->setOrientation(QZVImage::processingOrientationFromInterfaceOrientation(manager->interfaceOrientation()));
    image->setEstimateFrameQuality(frameQualityEstimation());
    image->setMirroredHorizontally(settings->cameraMirroredHorizontally());
    image->setMirroredVertically(settings->cameraMirroredVertically());
    processImage(image);
}

// ---- partial-recognition timeout -----------------------------------------------

bool QZVCameraCoordinator::shouldCallUserCallbackForState(uint8_t state, IosCameraFrame&) {
    return checkUserCallbackForState(state);
}

// The first state 1 arms the timer; while it is armed, further states neither restart nor cancel
// it here. When it is not armed, any state other than 1 clears an earlier timeout. A length of 0
// or less turns this off, leaving only state 2 to pass.
bool QZVCameraCoordinator::checkUserCallbackForState(uint8_t state) {
    const double length = timeoutLength_.load();
    if (!timeoutActivated_ && length > 0) {
        if (state == 1) {
            timeoutActivated_ = true;
            isTimeoutCanceled_ = false;
            // The number identifies this timer, so that timeoutFired can tell it from later ones.
            const uint64_t generation = ++timeoutGeneration_;
            const auto delay = std::chrono::nanoseconds(static_cast<int64_t>(length * 1e9));
            // The coordinator owns the timer, so a strong pointer in its callback would form a
            // cycle and keep both alive.
            std::weak_ptr<QZVCameraCoordinator> weak = self();
            timer_ = std::make_unique<plat::OneShotTimer>(
                frameProcessingQueue(), std::chrono::duration_cast<plat::Clock::Duration>(delay),
                [weak, generation] {
                    if (auto coordinator = weak.lock()) coordinator->timeoutFired(generation);
                },
                clock_);
        } else {
            cancelTimeout();
        }
    }
    // Before the timeout only state 2 reaches the user; afterwards state 1 does too, and 0 never
    // does.
    return hasTimedOut_ ? state != 0 : state == 2;
}

void QZVCameraCoordinator::timeoutFired(uint64_t generation) {
    // A cancelled timer, or one a newer timer has replaced, does nothing.
    if (isTimeoutCanceled_ || generation != timeoutGeneration_.load()) return;
    // Stays set until a cancel or start clears it. Clearing timeoutActivated_ lets the next state
    // 1 arm a new timer.
    hasTimedOut_ = true;
    timeoutActivated_ = false;
}

// The reset is handed to the processing queue, so callers on other threads do not touch timer_
// themselves.
void QZVCameraCoordinator::cancelTimeout() {
    std::weak_ptr<QZVCameraCoordinator> weak = self();
    processOnProcessingQueue([weak] {
        auto coordinator = weak.lock();
        if (!coordinator) return;
        coordinator->timeoutActivated_ = false;
        coordinator->hasTimedOut_ = false;
        coordinator->isTimeoutCanceled_ = true;
        // Outdates a callback that is already under way. If timer 3 is cancelled the count becomes
        // 4 and the next timer gets 5, so a late call from 3 is rejected even though arming
        // cleared isTimeoutCanceled_.
        ++coordinator->timeoutGeneration_;
        if (coordinator->timer_) coordinator->timer_->cancel();
    });
}

// ---- motion ----------------------------------------------------------------

void QZVCameraCoordinator::accelerometerDidStopShaking(QZVAccelerometerManager&) {
    // Blocks the refocus as well as the reset.
    if (preventReset()) return;
    resetState(false);
    if (auto manager = cameraManager()) manager->requestFocus();
}

// Returns false as soon as one video device sits at the wanted position. An unknown camera type
// counts as unsupported without a device search. The error is written only when the result is
// true, and may be null.
bool QZVCameraCoordinator::isScanningUnsupportedForCameraType(int64_t cameraType, plat::Error* error) {
    plat::CaptureDevicePosition wanted;
    bool known = true;
    switch (cameraType) {
        case QZVCameraTypeBack: wanted = plat::CaptureDevicePosition::Back; break;
        case QZVCameraTypeFront: wanted = plat::CaptureDevicePosition::Front; break;
        default: known = false; wanted = plat::CaptureDevicePosition::Unspecified; break;
    }
    if (known) {
        for (const auto& device : plat::CaptureDevice::devicesWithMediaType(plat::kMediaTypeVideo)) {
            if (device && device->position() == wanted) return false;
        }
    }
    if (error) *error = plat::Error{kQZVErrorDomain, kQZVErrorCameraNotSupported, ""};
    return true;
}
