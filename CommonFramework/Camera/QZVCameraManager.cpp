/*
 * Runs the capture session behind the live preview and maps points between the preview and the
 * camera frame. Starting, stopping and new settings queue their work on one serial session queue,
 * which rebuilds inputs and outputs there and then hops to the main queue for the preview layer
 * and the aperture. Focus events from the device and two one-shot timers drive the focusing_ and
 * cameraFocused_ flags. Shared pointers are guarded by mutex_, which is not recursive, so the
 * locking getters must not be called while it is held. Queued blocks hold the manager weakly and
 * do nothing once it is gone.
 */
#include "CommonFramework/Camera/QZVCameraManager.h"

#include <cmath>
#include <limits>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Utils/DeviceInfo.h"
#include "CommonFramework/Camera/QZVCameraOrientationHelper.h"
#include "CommonFramework/Camera/QZVCameraView.h"
#include "core/runtime/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace {

#define CAMERA_LOG(...) qzx::log(qzx::kLogError, "func", "line", __LINE__, __VA_ARGS__)

// Turns fractional seconds into the clock's own ticks; the cast cuts off any part smaller than one
// tick.
plat::Clock::Duration seconds(double value) {
    return std::chrono::duration_cast<plat::Clock::Duration>(std::chrono::duration<double>(value));
}

}  // namespace

std::shared_ptr<QZVCameraManager> QZVCameraManager::create(std::shared_ptr<QZVCameraSettings> settings,
                                                           plat::Clock& clock) {
    std::shared_ptr<QZVCameraManager> manager(new QZVCameraManager(std::move(settings), clock));
    // The adjuster needs a weak pointer to the manager, which exists only once a shared_ptr owns
    // it, so this step cannot move into the constructor.
    manager->cameraFrameAdjuster_ =
        std::make_shared<QZVCameraFrameAdjuster>(manager, manager->apertureSizeDefault());
    manager->session_ = plat::CaptureSession::create();
    return manager;
}

// Null settings are replaced by default ones here and in setCameraSettings, because callers of
// cameraSettings() dereference the result without a check.
QZVCameraManager::QZVCameraManager(std::shared_ptr<QZVCameraSettings> settings, plat::Clock& clock)
    : clock_(clock), cameraSettings_(settings ? std::move(settings) : std::make_shared<QZVCameraSettings>()) {
    // The preset must be known before create() calls apertureSizeDefault(), which chooses the
    // frame size by it.
    sessionPreset_ = cameraSettings_->calcSessionPreset();
}

QZVCameraManager::~QZVCameraManager() {
    std::unique_ptr<plat::OneShotTimer> autofocus, focused;
    plat::CaptureDeviceRef observed;
    plat::CaptureDevice::ObserverToken token = 0;
    {
        // The members are taken out under the lock but released after it, since the focus
        // callbacks lock the same mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        autofocus = std::move(autofocusTimer_);
        focused = std::move(focusedTimer_);
        observed = std::move(observedDevice_);
        token = observerToken_;
    }
    if (observed) observed->removeAdjustingFocusObserver(token);
    // session_ is still null if create() was left by an exception before it made the session.
    if (session_) session_->stopRunning();
}

// Life cycle --------------------------------------------------------------

std::shared_ptr<plat::CaptureVideoPreviewLayer> QZVCameraManager::createPreviewLayer() {
    // The new layer has no session yet; the main queue part of start() attaches it. Another call
    // replaces the layer that the manager sizes, turns and mirrors.
    auto layer = plat::CaptureVideoPreviewLayer::create();
    std::lock_guard<std::mutex> lock(mutex_);
    videoPreviewLayer_ = layer;
    return layer;
}

std::shared_ptr<QZVCameraView> QZVCameraManager::createCameraView() {
    return QZVCameraView::initWithFrame({0, 0, 320, 480}, createPreviewLayer());
}

// Returns before the session runs: the flags at the end are set at once, while the work waits on
// the session queue. Settings handed over right after this call therefore queue their update
// behind the first one. The completion runs on the main queue after the preview has its session,
// and is dropped if the manager has gone by then.
void QZVCameraManager::start(std::function<void()> completion) {
    std::weak_ptr<QZVCameraManager> weak = weak_from_this();
    sessionQueue().async([weak, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        // Passing true forces a fresh input and adds the outputs again, which is needed after
        // stop() has taken them away.
        self->updateCameraWithCameraChanged(true);
        self->session_->startRunning();
        plat::MainQueue::shared().async([weak, completion] {
            auto self = weak.lock();
            if (!self) return;
            // The aperture is computed here because it depends on the preview layer's bounds and
            // on the preset that the update has just sent to the main queue.
            self->updateApertureSize();
            if (auto layer = self->videoPreviewLayer()) layer->setSession(self->session_);
            // The session brings the preview a new connection: turn and
            // mirror it as the screen asked before the camera ran.
            self->configurePreviewConnection(true);
            if (completion) completion();
        });
    });
    started_.store(true);
    running_.store(true);
}

void QZVCameraManager::stop() {
    {
        std::unique_ptr<plat::OneShotTimer> timer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // requestFocus() arms this timer again each time it runs, so cancelling it here breaks
            // the chain of periodic focus requests.
            timer = std::move(autofocusTimer_);
        }
        if (timer) timer->cancel();
    }
    cameraFocused_.store(false);
    std::weak_ptr<QZVCameraManager> weak = weak_from_this();
    sessionQueue().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->session_->beginConfiguration();
        // Removal reads the input and output members, so it has to come before they are reset
        // below.
        self->removeCameraInputsOutputs();
        self->session_->commitConfiguration();
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            // With the members empty, the next start() builds a new input and new outputs. A
            // sample buffer delegate set on the old video output does not carry over and has to be
            // set again.
            self->videoInput_.reset();
            self->videoDataOutput_.reset();
            self->photoStillImageOutput_.reset();
        }
        self->session_->stopRunning();
        plat::MainQueue::shared().async([weak] {
            auto self = weak.lock();
            if (!self) return;
            if (auto layer = self->videoPreviewLayer()) layer->setSession(nullptr);
        });
    });
    started_.store(false);
    running_.store(false);
}

// Only the preview connection is switched off; the session itself is not stopped, so resume()
// needs no rebuilding. The notification goes out after the flag has changed, so that observers
// find the new state.
void QZVCameraManager::pause() {
    if (auto layer = videoPreviewLayer())
        if (auto connection = layer->connection()) connection->setEnabled(false);
    running_.store(false);
    plat::NotificationCenter::defaultCenter().post(kQZVCaptureSessionDidPauseRunningNotification, this);
}

void QZVCameraManager::resume() {
    if (auto layer = videoPreviewLayer())
        if (auto connection = layer->connection()) connection->setEnabled(true);
    running_.store(true);
    plat::NotificationCenter::defaultCenter().post(kQZVCaptureSessionDidResumeRunningNotification, this);
}

void QZVCameraManager::setSampleBufferDelegate(
    std::weak_ptr<plat::CaptureVideoDataOutputSampleBufferDelegate> delegate, plat::Queue* queue) {
    std::weak_ptr<QZVCameraManager> weak = weak_from_this();
    // The output is looked up when the block runs on the main queue, not when the call is made.
    // Without a video output at that moment the delegate is not kept, so this call belongs after
    // the session has been built, for instance in the completion of start().
    plat::MainQueue::shared().async([weak, delegate = std::move(delegate), queue] {
        auto self = weak.lock();
        if (!self) return;
        if (auto output = self->videoDataOutput()) output->setSampleBufferDelegate(delegate, queue);
    });
}

// Session building ----------------------------------------------------------

plat::Queue& QZVCameraManager::sessionQueue() {
    // One queue serves each manager in the process, which keeps session changes in order between
    // them too. It is not deleted, so blocks still waiting at exit do not meet a destroyed queue.
    static plat::SerialQueue* queue = new plat::SerialQueue("session queue");
    return *queue;
}

// Call on the session queue. With `changed` true the old input and outputs leave the session
// before updateInputWithCameraChanged replaces videoInput_; afterwards the old input could no
// longer be found to remove it. With `changed` false the present input stays and only the preset,
// output format and connection settings are refreshed. Everything lies between begin and commit,
// so the session takes the changes as one step.
void QZVCameraManager::updateCameraWithCameraChanged(bool changed) {
    session_->beginConfiguration();
    if (changed) removeCameraInputsOutputs();
    updateInputWithCameraChanged(changed);
    const std::string preset = cameraSettings()->calcSessionPreset();
    std::weak_ptr<QZVCameraManager> weak = weak_from_this();
    // The preset is stored through the main queue ahead of the block in which start() and
    // setCameraSettings() recompute the aperture, so that block already reads the new preset.
    plat::MainQueue::shared().async([weak, preset] {
        if (auto self = weak.lock()) {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->sessionPreset_ = preset;
        }
    });
    if (!session_->setSessionPreset(preset)) CAMERA_LOG("Cannot set session preset %s", preset.c_str());
    // The outputs must exist before addCameraInputsOutputs() can add them, and their connections
    // only exist after that, which is why updateCameraSession() comes last.
    updateOutput();
    if (changed) addCameraInputsOutputs();
    updateCameraSession();
    session_->commitConfiguration();
}

void QZVCameraManager::updateInputWithCameraChanged(bool changed) {
    // An existing input is reused unless the camera changes; a missing one is tried again in
    // either case.
    if (videoInput() && !changed) return;
    // Filled in beforehand so that the listener gets a usable error even if the creation gives no
    // reason, as for a camera type without a device.
    plat::Error error{"QZVCameraManager", -11814, "No camera for the camera type"};
    auto input = plat::CaptureDeviceInput::create(currentCameraDevice(), &error);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A failed input is stored as null too. inputDevice() then returns null, and the setters
        // that go through it return false instead of changing the previous camera.
        videoInput_ = input;
    }
    if (!input) {
        // The session runs without a camera input; the screen hears why.
        CAMERA_LOG("Video input fail!");
        if (auto listener = delegate()) listener->cameraManagerDidFailWithError(*this, error);
        return;
    }
    // The focus range, white balance and smooth focus setters find their device through
    // inputDevice(), so they work only after videoInput_ has been stored. Their results are
    // ignored because a device may lack any of these features.
    setAutofocusRangeRestriction(cameraSettings()->calcAutofocusRangeRestriction());
    setFlash(plat::kFlashModeOff);
    setWhiteBalance(plat::kWhiteBalanceModeContinuousAutoWhiteBalance);
    setTorch(plat::kTorchModeOff);
    setSmoothAutofocusEnabled(true);
    requestContinuousAutofocus();
    // A manual exposure from the user defaults wins; automatic exposure is requested only when it
    // could not be applied.
    if (!overrideExposureMode()) requestContinuousAutoExposure();
}

void QZVCameraManager::updateOutput() {
    auto video = videoDataOutput();
    // The format is compared as well as the presence, so an output with another pixel format is
    // changed in place and not replaced.
    if (video && video->pixelFormat() == optimalPixelFormat()) return;
    if (!video) {
        video = plat::CaptureVideoDataOutput::create();
        if (!video) {
            CAMERA_LOG("Video data output fail!");
            return;
        }
        // Handling a frame blocks the sample buffer queue until it has been analysed, so frames
        // that come too late are dropped instead of piling up.
        video->setAlwaysDiscardsLateVideoFrames(true);
    }
    video->setPixelFormat(optimalPixelFormat());
    auto photo = photoStillImageOutput();
    if (!photo) {
        photo = plat::CapturePhotoOutput::create();
        if (!photo) {
            CAMERA_LOG("Photo or still image output fail!");
            return;
        }
    }
    photo->setHighResolutionCaptureEnabled(true);
    std::lock_guard<std::mutex> lock(mutex_);
    // Both members are written only after both outputs exist. If creating either one fails, the
    // members stay as they were and the next update tries again.
    photoStillImageOutput_ = photo;
    videoDataOutput_ = video;
}

void QZVCameraManager::addCameraInputsOutputs() {
    // Null or refused parts are skipped one by one, so without a camera the session still gets its
    // outputs.
    if (auto input = videoInput(); input && session_->canAddInput(input)) session_->addInput(input);
    if (auto video = videoDataOutput(); video && session_->canAddOutput(video)) session_->addOutput(video);
    if (auto photo = photoStillImageOutput(); photo && session_->canAddOutput(photo)) session_->addOutput(photo);
    if (!observingAutofocus()) observeAutofocus();
}

void QZVCameraManager::removeCameraInputsOutputs() {
    // The observer has to go first, while its device and token are still the ones belonging to the
    // input being removed.
    if (observingAutofocus()) stopObservingAutofocus();
    if (auto input = videoInput()) session_->removeInput(input);
    if (auto video = videoDataOutput()) session_->removeOutput(video);
    if (auto photo = photoStillImageOutput()) session_->removeOutput(photo);
}

void QZVCameraManager::updateCameraSession() {
    bool orientationSupported = false;
    if (auto video = videoDataOutput()) {
        auto connection = video->connectionWithMediaType(plat::kMediaTypeVideo);
        if (connection && connection->isVideoOrientationSupported()) {
            // The conversions between view and camera points pass this same landscape-right
            // orientation as the camera's. Changing it here alone would shift focus points and
            // scanning regions.
            connection->setVideoOrientation(plat::kCaptureVideoOrientationLandscapeRight);
            orientationSupported = true;
        }
    }
    if (!orientationSupported) CAMERA_LOG("Cannot set video orientation!");
    configureCameraFrameRate(inputDevice());
    if (!observingAutofocus()) observeAutofocus();
    std::weak_ptr<QZVCameraManager> weak = weak_from_this();
    plat::MainQueue::shared().async([weak, orientationSupported] {
        if (auto self = weak.lock()) self->configurePreviewConnection(orientationSupported);
    });
    // Focus state from before the change says nothing about the new set-up. Clearing focusing_
    // also matters because requestFocus() returns early while it is set, and a removed observer
    // can no longer report the end of a focus run.
    focusing_.store(false);
    cameraFocused_.store(false);
}

void QZVCameraManager::configurePreviewConnection(bool orientation) {
    // Hands the stored orientation back to the setter, which passes it on to a connection that may
    // not have existed when it was first chosen.
    if (orientation) setVideoPreviewOrientation(videoPreviewOrientation());
    auto settings = cameraSettings();
    if (auto layer = videoPreviewLayer()) {
        if (auto connection = layer->connection()) {
            // Automatic mirroring has to be off before mirroring is set by hand, as AVFoundation
            // rejects the manual value otherwise.
            connection->setAutomaticallyAdjustsVideoMirroring(false);
            connection->setVideoMirrored(settings->cameraMirroredHorizontally());
        }
        layer->setVideoGravity(settings->videoGravity());
    }
}

// Picks the range with the highest top rate that does not exceed kMaxFrameRate. If that limit were
// 30, ranges topping out at 24, 30 and 60 would give 30. Setting the shortest and longest frame
// duration to the same value asks for a steady rate. When no range fits, a zero duration is set
// instead.
void QZVCameraManager::configureCameraFrameRate(const plat::CaptureDeviceRef& device) {
    if (!device) return;
    const plat::FrameRateRange* best = nullptr;
    for (const auto& range : device->videoSupportedFrameRateRanges()) {
        if (range.maxFrameRate > kMaxFrameRate) continue;
        if (!best || range.maxFrameRate > best->maxFrameRate) best = &range;
    }
    const plat::SampleTime duration = best ? best->minFrameDuration() : plat::SampleTime::make(0, 1);
    withLockedDevice(device, [&] {
        device->setActiveVideoMinFrameDuration(duration);
        device->setActiveVideoMaxFrameDuration(duration);
    });
}

// Both the video output and the high resolution stills take their format from here, so a change
// affects the two together.
uint32_t QZVCameraManager::optimalPixelFormat() { return uint32_t(plat::PixelFormat::BGRA32); }

plat::CaptureDeviceRef QZVCameraManager::currentCameraDevice() const {
    switch (cameraSettings()->cameraType()) {
        case QZVCameraTypeBack: return backFacingCamera();
        case QZVCameraTypeFront: return frontFacingCamera();
        // An unknown camera type has no device, which updateInputWithCameraChanged() then reports
        // as a failed input.
        default: return nullptr;
    }
}

plat::CaptureDeviceRef QZVCameraManager::cameraWithPosition(plat::CaptureDevicePosition position) {
    // The first device listed with the wanted position wins, so the platform's order decides
    // between several cameras on one side.
    for (const auto& device : plat::CaptureDevice::devicesWithMediaType(plat::kMediaTypeVideo))
        if (device->position() == position) return device;
    return nullptr;
}

plat::CaptureDeviceRef QZVCameraManager::backFacingCamera() {
    return cameraWithPosition(plat::CaptureDevicePosition::Back);
}

plat::CaptureDeviceRef QZVCameraManager::frontFacingCamera() {
    return cameraWithPosition(plat::CaptureDevicePosition::Front);
}

std::shared_ptr<plat::CaptureConnection> QZVCameraManager::connectionWithMediaType(
    const std::string& mediaType, const std::vector<std::shared_ptr<plat::CaptureConnection>>& connections) {
    return plat::CaptureConnection::connectionWithMediaType(mediaType, connections);
}

// Device controls -------------------------------------------------------------

bool QZVCameraManager::withLockedDevice(const plat::CaptureDeviceRef& device, const std::function<void()>& change) {
    // Device properties may only be changed while the configuration lock is held. The result true
    // means that `change` ran under the lock, not that it had an effect, so callers with a
    // condition inside keep their own flag. `change` must return normally, because the unlock is a
    // plain call after it.
    if (!device || !device->lockForConfiguration()) return false;
    change();
    device->unlockForConfiguration();
    return true;
}

plat::CaptureDeviceRef QZVCameraManager::inputDevice() const {
    auto input = videoInput();
    return input ? input->device() : nullptr;
}

bool QZVCameraManager::setSupportedMode(const plat::CaptureDeviceRef& device, bool (plat::CaptureDevice::*supports)(int) const,
                                        void (plat::CaptureDevice::*apply)(int), int mode) {
    bool supported = false;
    // The mode is tested and applied under one lock, and an unsupported mode is left unset, since
    // AVFoundation raises an exception for it.
    bool locked = withLockedDevice(device, [&] {
        supported = ((*device).*supports)(mode);
        if (supported) ((*device).*apply)(mode);
    });
    return locked && supported;
}

bool QZVCameraManager::setAutofocus(int mode) {
    return setSupportedMode(inputDevice(), &plat::CaptureDevice::isFocusModeSupported, &plat::CaptureDevice::setFocusMode,
                            mode);
}

bool QZVCameraManager::setAutofocusRangeRestriction(int64_t restriction) {
    auto device = inputDevice();
    if (!device || !device->isAutoFocusRangeRestrictionSupported()) return false;
    return withLockedDevice(device, [&] { device->setAutoFocusRangeRestriction(int(restriction)); });
}

bool QZVCameraManager::setSmoothAutofocusEnabled(bool enabled) {
    auto device = inputDevice();
    if (!device || !device->isSmoothAutoFocusSupported()) return false;
    return withLockedDevice(device, [&] { device->setSmoothAutoFocusEnabled(enabled); });
}

bool QZVCameraManager::setAutoExposure(int mode) {
    return setSupportedMode(inputDevice(), &plat::CaptureDevice::isExposureModeSupported,
                            &plat::CaptureDevice::setExposureMode, mode);
}

bool QZVCameraManager::setWhiteBalance(int mode) {
    return setSupportedMode(inputDevice(), &plat::CaptureDevice::isWhiteBalanceModeSupported,
                            &plat::CaptureDevice::setWhiteBalanceMode, mode);
}

bool QZVCameraManager::setFlash(int mode) {
    // Flash and torch go to the camera chosen in the settings and not to the session's input, so
    // they can be addressed before an input exists.
    auto device = currentCameraDevice();
    if (!device || !device->hasFlash()) return false;
    return setSupportedMode(device, &plat::CaptureDevice::isFlashModeSupported, &plat::CaptureDevice::setFlashMode,
                            mode);
}

bool QZVCameraManager::setTorch(int mode) {
    auto device = currentCameraDevice();
    if (!device || !device->hasTorch()) return false;
    bool result = false;
    bool locked = withLockedDevice(device, [&] {
        if (!device->isTorchModeSupported(mode)) return;
        // Only switching on uses a level; other modes, and devices without level support, take the
        // plain setter. An unsupported mode leaves `result` false.
        if (mode == plat::kTorchModeOn && device->isTorchLevelSupported()) {
            result = device->setTorchModeOnWithLevel(kTorchLevel);
        } else {
            device->setTorchMode(mode);
            result = true;
        }
    });
    return locked && result;
}

bool QZVCameraManager::isTorchOn() const {
    auto device = currentCameraDevice();
    return device && device->torchMode() == plat::kTorchModeOn;
}

bool QZVCameraManager::isTorchSupported() const {
    // With an input the actual torch mode is tested; before that, the camera of the settings is
    // only asked whether it has a torch.
    if (auto device = inputDevice()) return device->isTorchModeSupported(plat::kTorchModeOn);
    auto device = currentCameraDevice();
    return device && device->hasTorch();
}

bool QZVCameraManager::requestAutofocusRangeRestriction(int64_t restriction) {
    bool applied = setAutofocusRangeRestriction(restriction);
    if (!applied) CAMERA_LOG("Failed to set autofocus range restriction");
    return applied;
}

// Applies a fixed exposure when both user defaults are positive; a missing key reads as 0 and so
// means no override. The result is true only if the device was locked and supports custom
// exposure, and the caller falls back to automatic exposure otherwise.
bool QZVCameraManager::overrideExposureMode() {
    auto defaults = plat::UserDefaults::standardUserDefaults();
    const int64_t iso = defaults->integerForKey("ISO");
    const int64_t exposure = defaults->integerForKey("Exposure");
    if (iso <= 0 || exposure <= 0) return false;
    auto device = inputDevice();
    if (!device) return false;
    bool supported = false;
    withLockedDevice(device, [&] {
        supported = device->isExposureModeSupported(plat::kExposureModeCustom);
        if (!supported) return;
        const auto& profile = device->profile();
        // The stored number is the denominator of the exposure time: 60 means 1/60 of a second.
        const double wanted = 1.0 / double(exposure);
        plat::SampleTime duration;
        // Within the device's range the fraction is kept exact, provided the denominator fits 32
        // bits. Outside it, the limit is expressed in microseconds: a wish of 1/2 second against a
        // maximum of 1/3 becomes 333333/1000000.
        if (wanted >= profile.minExposureSeconds && wanted <= profile.maxExposureSeconds &&
            exposure <= std::numeric_limits<int32_t>::max()) {
            duration = plat::SampleTime::make(1, int32_t(exposure));
        } else {
            const double clamped = std::clamp(wanted, profile.minExposureSeconds, profile.maxExposureSeconds);
            duration = plat::SampleTime::make(int64_t(std::llround(clamped * 1e6)), 1000000);
        }
        // The sensitivity is limited to the device's range as well, so an extreme setting gives
        // the nearest possible value.
        const float clampedIso = std::clamp(float(iso), profile.minISO, profile.maxISO);
        device->setExposureModeCustom(duration, clampedIso, [] {});
    });
    return supported;
}

// Focus -------------------------------------------------------------------------

void QZVCameraManager::observeAutofocus() {
    // Without a device the manager still counts as observing, with a null device and token 0;
    // stopObservingAutofocus() then just clears the flag. The callback holds the manager weakly,
    // so that a device which lives longer does not keep it alive.
    auto device = inputDevice();
    std::weak_ptr<QZVCameraManager> weak = weak_from_this();
    plat::CaptureDevice::ObserverToken token = 0;
    if (device)
        token = device->addAdjustingFocusObserver([weak](bool adjusting) {
            if (auto self = weak.lock()) self->observeAdjustingFocus(adjusting);
        });
    std::lock_guard<std::mutex> lock(mutex_);
    observedDevice_ = device;
    observerToken_ = token;
    observingAutofocus_ = true;
}

void QZVCameraManager::stopObservingAutofocus() {
    plat::CaptureDeviceRef device;
    plat::CaptureDevice::ObserverToken token = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The record is cleared under the lock and the observer removed outside it, because its
        // callback path locks mutex_ itself.
        device = std::move(observedDevice_);
        token = observerToken_;
        observerToken_ = 0;
        observingAutofocus_ = false;
    }
    if (device) device->removeAdjustingFocusObserver(token);
}

bool QZVCameraManager::observingAutofocus() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return observingAutofocus_;
}

void QZVCameraManager::observeAdjustingFocus(bool adjusting) {
    if (adjusting)
        autofocusingStarted();
    else
        autofocusingFinished();
}

// Runs both when the device reports a focus run and when requestFocus() begins one. The pending
// settle timer is cancelled so that an earlier run cannot declare the picture sharp during this
// one, and the flag is cleared last to override a timer that fired just before.
void QZVCameraManager::autofocusingStarted() {
    focusing_.store(true);
    std::unique_ptr<plat::OneShotTimer> timer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timer = std::move(focusedTimer_);
    }
    if (timer) timer->cancel();
    cameraFocused_.store(false);
}

// The end of a focus run does not count as focused at once: setFocused() runs only after
// kFocusSettleSeconds without a new start. A further finish replaces the timer, so the wait counts
// from the latest one.
void QZVCameraManager::autofocusingFinished() {
    focusing_.store(false);
    std::weak_ptr<QZVCameraManager> weak = weak_from_this();
    auto timer = std::make_unique<plat::OneShotTimer>(
        plat::MainQueue::shared(), seconds(kFocusSettleSeconds),
        [weak] {
            if (auto self = weak.lock()) self->setFocused();
        },
        clock_);
    std::unique_ptr<plat::OneShotTimer> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = std::move(focusedTimer_);
        focusedTimer_ = std::move(timer);
    }
    if (old) old->cancel();
    // A single autofocus run leaves the lens locked, so continuous focus is requested again to
    // follow the scene.
    requestContinuousAutofocus();
}

void QZVCameraManager::setFocused() { cameraFocused_.store(true); }

bool QZVCameraManager::isCameraFocused() const {
    const DeviceInfo device = DeviceInfo::currentDevice();
    // For these models and for the front camera the flag is not consulted, so their frames count
    // as focused even if no focus event ever arrives.
    if (device.qzx_isModeliPad2() || device.qzx_isModeliPodTouchOld()) return true;
    if (cameraSettings()->cameraType() == QZVCameraTypeFront) return true;
    return cameraFocused_.load();
}

bool QZVCameraManager::hasPendingAutofocusTimer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A timer that has already fired may still be stored, so its presence alone does not mean that
    // a request is due.
    return autofocusTimer_ && autofocusTimer_->isPending();
}

// Starts a focus run at the configured point and, with a positive interval, schedules itself
// again. An interval of 0 or less leaves `next` empty, so storing it ends a running chain.
void QZVCameraManager::requestFocus() {
    auto settings = cameraSettings();
    std::unique_ptr<plat::OneShotTimer> next;
    if (settings->autofocusInterval() > 0) {
        std::weak_ptr<QZVCameraManager> weak = weak_from_this();
        next = std::make_unique<plat::OneShotTimer>(
            plat::MainQueue::shared(), seconds(settings->autofocusInterval()),
            [weak] {
                if (auto self = weak.lock()) self->requestFocus();
            },
            clock_);
    }
    std::unique_ptr<plat::OneShotTimer> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = std::move(autofocusTimer_);
        autofocusTimer_ = std::move(next);
    }
    if (old) old->cancel();
    // The next timer is already armed at this point, so a request skipped during a focus run does
    // not stop the periodic ones.
    if (focusing_.load()) return;
    // Marked as focusing without waiting for the device's own report, so a second request that
    // follows closely returns early.
    autofocusingStarted();
    const cv::Size2d preview = previewSize();
    // The configured point is a fraction of the preview: (0.5, 0.5) in a 320 by 480 preview
    // becomes (160, 240).
    requestFocusAtPoint({preview.width * settings->focusPoint().x, preview.height * settings->focusPoint().y});
}

void QZVCameraManager::requestFocusAtPoint(const cv::Point2d& previewPoint) {
    const cv::Point2d point = convertToPointOfInterestFromViewCoordinates(previewPoint, previewSize(), apertureSize());
    auto device = inputDevice();
    if (device && device->isFocusPointOfInterestSupported() && device->isFocusModeSupported(plat::kFocusModeAutoFocus)) {
        withLockedDevice(device, [&] {
            // The point goes in before the mode, because in AVFoundation it is setting the mode
            // that starts the focus run.
            device->setFocusPointOfInterest(point.x, point.y);
            device->setFocusMode(plat::kFocusModeAutoFocus);
        });
        return;
    }
    // Without support for a focus point the device still focuses, but chooses the area itself.
    setAutofocus(plat::kFocusModeAutoFocus);
}

// Geometry ------------------------------------------------------------------------

cv::Size2d QZVCameraManager::previewSize() const {
    auto layer = videoPreviewLayer();
    return layer ? layer->bounds().size() : cv::Size2d(0, 0);
}

cv::Size2d QZVCameraManager::apertureSize() const { return cameraFrameAdjuster_->apertureSize(); }

cv::Rect2d QZVCameraManager::adjustedRoi() const { return cameraFrameAdjuster_->adjustedRoi(); }

void QZVCameraManager::setRoi(const cv::Rect2d& roi) { cameraFrameAdjuster_->setRoi(roi); }

void QZVCameraManager::updateApertureSize() {
    // Without a layer the aperture keeps its last value. The adjuster calls back into the
    // manager's conversion, which locks mutex_ through the getters, so do not hold that mutex
    // here.
    if (videoPreviewLayer()) cameraFrameAdjuster_->updateApertureSizeForViewSize(previewSize());
}

cv::Point2d QZVCameraManager::convertToPointOfInterestFromViewCoordinates(const cv::Point2d& viewPoint,
                                                                          const cv::Size2d& viewSize,
                                                                          const cv::Size2d& apertureSize) const {
    auto settings = cameraSettings();
    cv::Point2d point = viewPoint;
    // The front camera's x is flipped across the view before the conversion: 20 in a view 320 wide
    // becomes 300.
    if (settings->cameraType() == QZVCameraTypeFront) point.x = viewSize.width - point.x;
    return QZVCameraOrientationHelper::convertToCameraCoordinatesFromViewCoordinates(
        point, viewSize, videoPreviewOrientation(), apertureSize, plat::kCaptureVideoOrientationLandscapeRight,
        settings->videoGravity());
}

cv::Point2d QZVCameraManager::convertToViewCoordinatesFromCameraCoordinates(const cv::Point2d& cameraPoint,
                                                                            const cv::Size2d& viewSize,
                                                                            const cv::Size2d& apertureSize) const {
    auto settings = cameraSettings();
    cv::Point2d point = cameraPoint;
    // Camera points are normalised, so this flip is taken from 1 and not from a width: 0.25
    // becomes 0.75.
    if (settings->cameraType() == QZVCameraTypeFront) point.x = 1.0 - point.x;
    return QZVCameraOrientationHelper::convertToViewCoordinatesFromCameraCoordinates(
        point, viewSize, videoPreviewOrientation(), apertureSize, plat::kCaptureVideoOrientationLandscapeRight,
        settings->videoGravity());
}

void QZVCameraManager::setVideoPreviewOrientation(int interfaceOrientation) {
    // Stored even when there is no connection yet. The point conversions read this value, and
    // configurePreviewConnection() applies it once the session has given the layer a connection.
    videoPreviewOrientation_.store(interfaceOrientation);
    if (auto layer = videoPreviewLayer())
        if (auto connection = layer->connection(); connection && connection->isVideoOrientationSupported())
            connection->setVideoOrientation(
                QZVCameraOrientationHelper::videoOrientationForInterfaceOrientation(interfaceOrientation));
}

int QZVCameraManager::imageOrientation() const {
    switch (videoPreviewOrientation()) {
        case 1: return 3;
        case 2: return 2;
        case 3: return 0;
        case 4: return 1;
        // An orientation outside 1 to 4 is treated like 3.
        default: return 0;
    }
}

// The first matching rule decides. Without camera permission, or on an iPod touch, a fixed size is
// returned whatever the preset, and the front camera has sizes of its own. The 3840 by 2160 preset
// counts only from system version 9.0; on older systems it falls through to the log and gives 0 by
// 0, for which adjustRoi() returns the whole region.
cv::Size2d QZVCameraManager::apertureSizeDefault() const {
    if (plat::CaptureDevice::authorizationStatusForMediaType(plat::kMediaTypeVideo) !=
        plat::AuthorizationStatus::Authorized)
        return {1280, 720};
    if (cameraSettings()->cameraType() == QZVCameraTypeFront) return apertureSizeFrontFacing();
    const DeviceInfo device = DeviceInfo::currentDevice();
    if (device.qzx_isDeviceiPodTouch()) return {1280, 720};
    const std::string preset = sessionPreset();
    if (preset == plat::kCaptureSessionPreset352x288) return {352, 288};
    if (preset == plat::kCaptureSessionPreset640x480) return {640, 480};
    if (preset == plat::kCaptureSessionPreset1280x720) return {1280, 720};
    if (preset == plat::kCaptureSessionPreset1920x1080) return {1920, 1080};
    if (preset == plat::kCaptureSessionPreset3840x2160 && device.qzx_isSystemVersionAtLeast("9.0"))
        return {3840, 2160};
    if (preset == plat::kCaptureSessionPresetHigh) return apertureSizePresetHigh();
    if (preset == plat::kCaptureSessionPresetPhoto) return apertureSizePresetPhoto();
    CAMERA_LOG("Cannot determine aperture size for this camera session preset");
    return {0, 0};
}

cv::Size2d QZVCameraManager::apertureSizeFrontFacing() const {
    const DeviceInfo device = DeviceInfo::currentDevice();
    if (device.qzx_isModeliPhone4() || device.qzx_isModeliPhone4S() || device.qzx_isModeliPad2() ||
        device.qzx_isModeliPad3())
        return {640, 480};
    return {1280, 720};
}

cv::Size2d QZVCameraManager::apertureSizePresetHigh() const {
    // The frames the session delivers: the camera's own shape, not a table's.
    const plat::CaptureDeviceRef device = currentCameraDevice();
    const plat::PixelSize size = plat::CaptureSession::presetSize(plat::kCaptureSessionPresetHigh, device.get());
    return {double(size.width), double(size.height)};
}

// The order matters, as the first match wins: the general iPhone and iPad tests come after the
// single models. Moved up, the general iPad test would give an iPad 2 2048 by 1536 instead of 960
// by 720. An unknown device gives 0 by 0.
cv::Size2d QZVCameraManager::apertureSizePresetPhoto() const {
    const DeviceInfo d = DeviceInfo::currentDevice();
    if (d.qzx_isModeliPhone4() || d.qzx_isModeliPhone4S() || d.qzx_isModeliPhone5() || d.qzx_isModeliPhone5S())
        return {852, 640};
    if (d.qzx_isModeliPad3() || d.qzx_isModeliPad4() || d.qzx_isModeliPadAir() || d.qzx_isModeliPadMini2() ||
        d.qzx_isModeliPadAir2() || d.qzx_isModeliPadMini3())
        return {2048, 1536};
    if (d.qzx_isModeliPad2() || d.qzx_isModeliPadMini()) return {960, 720};
    if (d.qzx_isModeliPhone6Plus()) return {1440, 1080};
    if (d.qzx_isModeliPhone6()) return {1000, 750};
    if (d.qzx_isModeliPhone3GS() || d.qzx_isModeliPodTouchOld() || d.qzx_isModeliPodTouch5G() || d.qzx_isDeviceiPhone())
        return {852, 640};
    if (d.qzx_isDeviceiPad()) return {2048, 1536};
    if (d.qzx_isDeviceiPodTouch()) return {852, 640};
    return {0, 0};
}

cv::Rect2d QZVCameraManager::convertScanningRegionToRoi(const cv::Rect2d& region) const {
    const cv::Size2d A = apertureSize(), P = previewSize();
    // A preview without area gives an empty region, unlike the failures further down, which give
    // the whole one.
    if (!(P.width > 0) || !(P.height > 0)) return {0, 0, 0, 0};
    const cv::Point2d c0 = convertToPointOfInterestFromViewCoordinates({0, 0}, P, A);
    const cv::Point2d c1 = convertToPointOfInterestFromViewCoordinates({P.width, P.height}, P, A);
    const cv::Point2d q0 = convertToPointOfInterestFromViewCoordinates({P.width * region.x, P.height * region.y}, P, A);
    const cv::Point2d q1 = convertToPointOfInterestFromViewCoordinates(
        {P.width * (region.x + region.width), P.height * (region.y + region.height)}, P, A);
    const double spanX = std::fabs(c0.x - c1.x), spanY = std::fabs(c0.y - c1.y);
    const cv::Rect2d whole(0, 0, 1, 1);
    // Written as a negated comparison so that a span which is not a number is caught along with
    // zero, before it is used as a divisor.
    if (!(spanX > 0) || !(spanY > 0) || !std::isfinite(spanX) || !std::isfinite(spanY)) return whole;
    // Rotation and mirroring can swap the mapped corners, so the smaller coordinate is taken as
    // the origin and the distance as the size.
    const cv::Rect2d roi((std::min(q0.x, q1.x) - std::min(c0.x, c1.x)) / spanX,
                         (std::min(q0.y, q1.y) - std::min(c0.y, c1.y)) / spanY, std::fabs(q1.x - q0.x) / spanX,
                         std::fabs(q1.y - q0.y) / spanY);
    if (!std::isfinite(roi.x) || !std::isfinite(roi.y) || !std::isfinite(roi.width) || !std::isfinite(roi.height))
        return whole;
    return roi;
}

// Stills ------------------------------------------------------------------------------

void QZVCameraManager::takeHighResolutionImage(ImageCompletion completion) {
    plat::CapturePhotoSettings settings;
    settings.pixelFormat = optimalPixelFormat();
    settings.highResolutionPhotoEnabled = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before the capture starts, because the photo callback takes it from here. Only
        // one completion is held, so a new call replaces one that is still waiting.
        highResoulutionImageCapturedCopy_ = std::move(completion);
    }
    if (auto photo = photoStillImageOutput()) {
        photo->capturePhotoWithSettings(settings, shared_from_this());
        return;
    }
    // No still output: the caller still hears that there is no image.
    ImageCompletion pending;
    {
        // Taken out under the lock and called after it, so that the completion may itself ask for
        // another image without blocking on mutex_.
        std::lock_guard<std::mutex> lock(mutex_);
        pending = std::move(highResoulutionImageCapturedCopy_);
        highResoulutionImageCapturedCopy_ = nullptr;
    }
    if (pending) pending(nullptr);
}

void QZVCameraManager::captureOutputDidFinishProcessingPhoto(plat::CapturePhotoOutput&,
                                                             const std::shared_ptr<plat::CapturePhoto>& photo,
                                                             const plat::Error* error) {
    // An error is only logged here; whether the caller gets an image depends on the photo below.
    if (error)
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Error capturing high resoultion photo: %s",
                 error->description().c_str());
    ImageCompletion completion;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        completion = std::move(highResoulutionImageCapturedCopy_);
        // A moved-from std::function has an unspecified state, so it is emptied explicitly. A
        // repeated callback then finds no completion and returns.
        highResoulutionImageCapturedCopy_ = nullptr;
    }
    if (!completion) return;
    // A capture that yields no image still completes, with nothing.
    if (photo && photo->pixelBuffer()) {
        completion(QZVImage::imageWithCvPixelBuffer(photo->pixelBuffer()));
    } else {
        completion(nullptr);
    }
}

// State ----------------------------------------------------------------------------------

std::shared_ptr<QZVCameraSettings> QZVCameraManager::cameraSettings() const {
    // Like the other getters, this copies the pointer under the lock, so the caller's object stays
    // alive even if another thread replaces the member right away.
    std::lock_guard<std::mutex> lock(mutex_);
    return cameraSettings_;
}

void QZVCameraManager::setCameraSettings(std::shared_ptr<QZVCameraSettings> settings) {
    if (!settings) settings = std::make_shared<QZVCameraSettings>();
    bool changed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The camera types must be compared before the old settings are overwritten. Only a
        // different type makes the session drop and rebuild its input.
        changed = cameraSettings_->cameraType() != settings->cameraType();
        cameraSettings_ = std::move(settings);
    }
    // Settings handed over before start() are just kept; start() reads them when it builds the
    // session.
    if (!(isStarted() && isRunning())) return;
    std::weak_ptr<QZVCameraManager> weak = weak_from_this();
    sessionQueue().async([weak, changed] {
        auto self = weak.lock();
        if (!self) return;
        self->updateCameraWithCameraChanged(changed);
        // Queued from inside the session update, so it runs after the new preset has been stored
        // on the main queue and sizes the aperture by it.
        plat::MainQueue::shared().async([weak] {
            if (auto self = weak.lock()) self->updateApertureSize();
        });
    });
}

std::string QZVCameraManager::sessionPreset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessionPreset_;
}

std::shared_ptr<plat::CaptureDeviceInput> QZVCameraManager::videoInput() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return videoInput_;
}

std::shared_ptr<plat::CapturePhotoOutput> QZVCameraManager::photoStillImageOutput() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return photoStillImageOutput_;
}

std::shared_ptr<plat::CaptureVideoDataOutput> QZVCameraManager::videoDataOutput() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return videoDataOutput_;
}

std::shared_ptr<plat::CaptureVideoPreviewLayer> QZVCameraManager::videoPreviewLayer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return videoPreviewLayer_;
}

std::shared_ptr<QZVCameraManagerDelegate> QZVCameraManager::delegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The delegate is held weakly, so the result is null once its owner has released it, and
    // callers have to check.
    return delegate_.lock();
}

void QZVCameraManager::setDelegate(std::weak_ptr<QZVCameraManagerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = std::move(delegate);
}
