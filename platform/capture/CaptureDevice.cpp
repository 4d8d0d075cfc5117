/*
 * Models a camera whose abilities come from a profile. The mode setters check a request against
 * the profile, leave the state alone when it is not supported, and otherwise store it under the
 * device's mutex. Choosing auto focus also starts a timed pass, whose start and end reach the
 * observers through setAdjustingFocus. Frames come from a source that the profile's factory makes,
 * and sizes noted from real frames replace the profile's size. The device list and the
 * authorization answer are shared by the whole process, each behind a mutex of its own.
 */
#include "platform/capture/CaptureDevice.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

#include "platform/dispatch/SerialQueue.h"

namespace plat {

namespace {

std::mutex gDevicesMutex;
// Tells a list not yet made from an empty list set on purpose, which must not be replaced by the
// default devices.
bool gDevicesSet = false;
std::vector<CaptureDeviceRef> gDevices;

std::mutex gAuthorizationMutex;
AuthorizationStatus gAuthorization = AuthorizationStatus::Authorized;
// The outcome of a request made while the status is NotDetermined; it has no effect in other
// states.
bool gGrantOnRequest = true;

SerialQueue& authorizationQueue() {
    // Never deleted, so completions still waiting at process exit do not meet a destroyed queue.
    static SerialQueue* queue = new SerialQueue("com.kelvatri.capture.authorization");
    return *queue;
}

std::vector<CaptureDeviceRef> defaultDevices() {
    struct stat info {};
    // Only checks that the device node exists; the capture source is not made until makeSource
    // calls the factory below.
    if (::stat("/dev/video0", &info) != 0) return {};
    CaptureDeviceProfile profile;
    profile.uniqueID = "v4l2:0";
    profile.localizedName = "V4L2 camera 0";
    // With a length of zero, setFocusMode stores the mode but starts no focus pass.
    profile.focusPassSeconds = 0;
    profile.hasFlash = false;
    profile.flashModes = {kFlashModeOff};
    profile.hasTorch = false;
    profile.torchModes = {kTorchModeOff};
    profile.source = [] { return std::make_unique<VideoCaptureSource>(0); };
    return {CaptureDevice::create(std::move(profile))};
}

// Expresses one frame of `rate` in whole 600ths of a second: 30 gives 20/600 and 24 gives 25/600,
// while 29.97 gives 20.02, rounded to 20. A zero, negative, NaN or infinite rate gives an invalid
// time.
SampleTime durationOfRate(double rate) {
    if (!(rate > 0) || !std::isfinite(rate)) return SampleTime::invalid();
    return SampleTime::make(int64_t(std::llround(600.0 / rate)), 600);
}

}  // namespace

// Rate and duration are reciprocal, so the bounds swap: a range of 15 to 30 frames per second has
// durations from 20/600 to 40/600.
SampleTime FrameRateRange::minFrameDuration() const { return durationOfRate(maxFrameRate); }
SampleTime FrameRateRange::maxFrameDuration() const { return durationOfRate(minFrameRate); }

// Shared ownership is needed from the start, as setFocusMode takes a weak reference through
// weak_from_this.
CaptureDeviceRef CaptureDevice::create(CaptureDeviceProfile profile) {
    return CaptureDeviceRef(new CaptureDevice(std::move(profile)));
}

CaptureDevice::CaptureDevice(CaptureDeviceProfile profile) : profile_(std::move(profile)) {
    // Only the first range sets the starting durations; without ranges they keep their member
    // defaults.
    if (!profile_.frameRateRanges.empty()) {
        minFrameDuration_ = profile_.frameRateRanges.front().minFrameDuration();
        maxFrameDuration_ = profile_.frameRateRanges.front().maxFrameDuration();
    }
}

CaptureDevice::~CaptureDevice() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A nonzero number means that a focus pass is still waiting for its end.
    if (focusPassWake_) clock_->cancelWake(focusPassWake_);
}

std::vector<CaptureDeviceRef> CaptureDevice::devices() {
    std::lock_guard<std::mutex> lock(gDevicesMutex);
    // Made under the lock, so two threads asking first get the same devices. The list is then kept
    // until setDevices or resetDevices changes it.
    if (!gDevicesSet) {
        gDevices = defaultDevices();
        gDevicesSet = true;
    }
    return gDevices;
}

std::vector<CaptureDeviceRef> CaptureDevice::devicesWithMediaType(const std::string& mediaType) {
    std::vector<CaptureDeviceRef> out;
    // Walks a copy of the list, so the list mutex is not held while the devices are questioned.
    for (auto& device : devices())
        if (device && device->hasMediaType(mediaType)) out.push_back(device);
    return out;
}

void CaptureDevice::setDevices(std::vector<CaptureDeviceRef> devices) {
    std::lock_guard<std::mutex> lock(gDevicesMutex);
    gDevices = std::move(devices);
    gDevicesSet = true;
}

void CaptureDevice::resetDevices() {
    std::lock_guard<std::mutex> lock(gDevicesMutex);
    gDevices.clear();
    // Makes the next call of devices() look for the default camera again.
    gDevicesSet = false;
}

AuthorizationStatus CaptureDevice::authorizationStatusForMediaType(const std::string& mediaType) {
    std::lock_guard<std::mutex> lock(gAuthorizationMutex);
    return gAuthorization;
}

void CaptureDevice::setAuthorizationScript(AuthorizationStatus status, bool grantOnRequest) {
    std::lock_guard<std::mutex> lock(gAuthorizationMutex);
    gAuthorization = status;
    gGrantOnRequest = grantOnRequest;
}

void CaptureDevice::requestAccessForMediaType(const std::string& mediaType,
                                              std::function<void(bool granted)> completion) {
    bool granted;
    {
        std::lock_guard<std::mutex> lock(gAuthorizationMutex);
        // Only an undecided status changes here; later requests repeat the settled answer.
        if (gAuthorization == AuthorizationStatus::NotDetermined)
            gAuthorization = gGrantOnRequest ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
        granted = gAuthorization == AuthorizationStatus::Authorized;
    }
    // Runs outside the mutex and carries the answer by value, so a status set afterwards does not
    // alter what this caller is told.
    if (completion) authorizationQueue().async([completion = std::move(completion), granted] { completion(granted); });
}

void CaptureDevice::setClock(Clock& clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept by address, so the clock must outlive its use by the device.
    clock_ = &clock;
}

bool CaptureDevice::lockForConfiguration(Error* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (profile_.lockFails) {
        if (error) *error = Error{"CaptureDevice", -11852, "The device is in use by another client"};
        return false;
    }
    // A flag, not a count: locking twice succeeds, and a single unlock clears it.
    locked_ = true;
    return true;
}

void CaptureDevice::unlockForConfiguration() {
    std::lock_guard<std::mutex> lock(mutex_);
    locked_ = false;
}

bool CaptureDevice::isLockedForConfiguration() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return locked_;
}

void CaptureDevice::setLockFails(bool fails) {
    std::lock_guard<std::mutex> lock(mutex_);
    profile_.lockFails = fails;
}

bool CaptureDevice::contains(const std::vector<int>& modes, int mode) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// The mode lists are read without the mutex because nothing here changes them after construction.
// The profile's lockFails does change, so it is accessed under the mutex.
bool CaptureDevice::isFocusModeSupported(int mode) const { return contains(profile_.focusModes, mode); }

int CaptureDevice::focusMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return focusMode_;
}

// Works in three steps: store the mode and withdraw the old wake under the mutex, report the start
// without it, then take it again to schedule the end. Changing to another mode during a pass does
// not cut the pass short; its wake still ends it.
void CaptureDevice::setFocusMode(int mode) {
    if (!isFocusModeSupported(mode)) return;
    bool startPass = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        focusMode_ = mode;
        startPass = mode == kFocusModeAutoFocus && profile_.focusPassSeconds > 0;
        if (startPass && focusPassWake_) {
            // A repeated request restarts the pass. With a length of 0.5 s and a second request
            // after 0.3 s, the end moves to 0.8 s, and observers hear no second start because the
            // state has not changed.
            clock_->cancelWake(focusPassWake_);
            focusPassWake_ = 0;
        }
    }
    if (!startPass) return;
    // Must run with the mutex released, since it locks the same non-recursive mutex.
    setAdjustingFocus(true);
    std::weak_ptr<CaptureDevice> weak = weak_from_this();
    std::lock_guard<std::mutex> lock(mutex_);
    auto length = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(profile_.focusPassSeconds));
    focusPassWake_ = clock_->wakeAt(clock_->now() + length, [weak] {
        if (auto device = weak.lock()) {
            {
                std::lock_guard<std::mutex> lock(device->mutex_);
                // Cleared before the observers are told: one of them may start a new pass, and
                // clearing afterwards would erase the number of its wake.
                device->focusPassWake_ = 0;
            }
            device->setAdjustingFocus(false);
        }
    });
}

void CaptureDevice::setFocusPointOfInterest(double x, double y) {
    // Needed before the clamp, which would let NaN through. Finite values outside the range move
    // to the nearest edge, so 1.3 becomes 1.0.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    focusX_ = std::clamp(x, 0.0, 1.0);
    focusY_ = std::clamp(y, 0.0, 1.0);
}

std::pair<double, double> CaptureDevice::focusPointOfInterest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {focusX_, focusY_};
}

void CaptureDevice::setAutoFocusRangeRestriction(int restriction) {
    if (!profile_.autoFocusRangeRestrictionSupported || restriction < 0 || restriction > 2) return;
    std::lock_guard<std::mutex> lock(mutex_);
    rangeRestriction_ = restriction;
}

int CaptureDevice::autoFocusRangeRestriction() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rangeRestriction_;
}

void CaptureDevice::setSmoothAutoFocusEnabled(bool enabled) {
    if (!profile_.smoothAutoFocusSupported) return;
    std::lock_guard<std::mutex> lock(mutex_);
    smoothAutoFocus_ = enabled;
}

bool CaptureDevice::isSmoothAutoFocusEnabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return smoothAutoFocus_;
}

bool CaptureDevice::isAdjustingFocus() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return adjustingFocus_;
}

// Reports changes only, so setting the same value twice calls the observers once. The observers
// are copied under the mutex and called without it, which lets them read the device or add and
// remove observers without deadlock. The shared pointers keep each function alive during the
// round, so an observer removed meanwhile may still be called once more.
void CaptureDevice::setAdjustingFocus(bool adjusting) {
    std::vector<std::shared_ptr<std::function<void(bool)>>> observers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (adjustingFocus_ == adjusting) return;
        adjustingFocus_ = adjusting;
        for (auto& [token, observer] : focusObservers_) observers.push_back(observer);
    }
    for (auto& observer : observers) (*observer)(adjusting);
}

CaptureDevice::ObserverToken CaptureDevice::addAdjustingFocusObserver(std::function<void(bool)> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbers count upwards and are not handed out again after a removal, so an old token does not
    // remove a newer observer.
    ObserverToken token = nextObserver_++;
    focusObservers_[token] = std::make_shared<std::function<void(bool)>>(std::move(observer));
    return token;
}

void CaptureDevice::removeAdjustingFocusObserver(ObserverToken token) {
    std::lock_guard<std::mutex> lock(mutex_);
    focusObservers_.erase(token);
}

size_t CaptureDevice::adjustingFocusObserverCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return focusObservers_.size();
}

bool CaptureDevice::isExposureModeSupported(int mode) const { return contains(profile_.exposureModes, mode); }

int CaptureDevice::exposureMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return exposureMode_;
}

void CaptureDevice::setExposureMode(int mode) {
    if (!isExposureModeSupported(mode)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    exposureMode_ = mode;
}

// Duration and ISO are judged separately: an invalid duration or a non-finite ISO keeps its
// earlier value, while the mode changes either way. Values beyond the profile's limits are
// clamped, so with a maximum of 0.5 s a request for 2 s gives 0.5 s.
void CaptureDevice::setExposureModeCustom(SampleTime duration, float iso, std::function<void()> completion) {
    if (!isExposureModeSupported(kExposureModeCustom)) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exposureMode_ = kExposureModeCustom;
        if (duration.valid && std::isfinite(duration.seconds()))
            exposureSeconds_ = std::clamp(duration.seconds(), profile_.minExposureSeconds, profile_.maxExposureSeconds);
        if (std::isfinite(iso)) iso_ = std::clamp(iso, profile_.minISO, profile_.maxISO);
    }
    // Called on the caller's thread before this returns, and outside the mutex so that it can read
    // the new values. It is not called when custom exposure is unsupported.
    if (completion) completion();
}

float CaptureDevice::iso() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return iso_;
}

double CaptureDevice::exposureDurationSeconds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return exposureSeconds_;
}

bool CaptureDevice::isWhiteBalanceModeSupported(int mode) const { return contains(profile_.whiteBalanceModes, mode); }

int CaptureDevice::whiteBalanceMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return whiteBalanceMode_;
}

void CaptureDevice::setWhiteBalanceMode(int mode) {
    if (!isWhiteBalanceModeSupported(mode)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    whiteBalanceMode_ = mode;
}

// The flash itself must exist: without one, even modes listed in the profile are refused.
bool CaptureDevice::isFlashModeSupported(int mode) const {
    return profile_.hasFlash && contains(profile_.flashModes, mode);
}

int CaptureDevice::flashMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return flashMode_;
}

void CaptureDevice::setFlashMode(int mode) {
    if (!isFlashModeSupported(mode)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    flashMode_ = mode;
}

bool CaptureDevice::isTorchModeSupported(int mode) const {
    return profile_.hasTorch && contains(profile_.torchModes, mode);
}

int CaptureDevice::torchMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return torchMode_;
}

float CaptureDevice::torchLevel() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return torchLevel_;
}

void CaptureDevice::setTorchMode(int mode) {
    if (!isTorchModeSupported(mode)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    torchMode_ = mode;
    // Replaces a level set earlier by setTorchModeOnWithLevel: on means full level, and other
    // modes store zero.
    torchLevel_ = mode == kTorchModeOn ? 1.0f : 0.0f;
}

bool CaptureDevice::setTorchModeOnWithLevel(float level, Error* error) {
    // The negated comparison also refuses NaN. Zero is an error here, so turning the torch off
    // goes through setTorchMode.
    if (!isTorchModeSupported(kTorchModeOn) || !profile_.torchLevelSupported || !(level > 0.0f) || level > 1.0f) {
        if (error) *error = Error{"CaptureDevice", -11800, "Torch level not supported"};
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    torchMode_ = kTorchModeOn;
    torchLevel_ = level;
    return true;
}

SampleTime CaptureDevice::activeVideoMinFrameDuration() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return minFrameDuration_;
}

SampleTime CaptureDevice::activeVideoMaxFrameDuration() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxFrameDuration_;
}

void CaptureDevice::setActiveVideoMinFrameDuration(SampleTime duration) {
    std::lock_guard<std::mutex> lock(mutex_);
    minFrameDuration_ = duration;
}

void CaptureDevice::setActiveVideoMaxFrameDuration(SampleTime duration) {
    std::lock_guard<std::mutex> lock(mutex_);
    maxFrameDuration_ = duration;
}

std::unique_ptr<FrameSource> CaptureDevice::makeSource() const {
    // Each call asks the factory again. The test is needed because calling an empty std::function
    // throws.
    return profile_.source ? profile_.source() : nullptr;
}

PixelSize CaptureDevice::sourceFrameSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A size seen in real frames wins over the profile's figure, which serves until the first
    // valid size is noted.
    return seenSourceSize_.width > 0 && seenSourceSize_.height > 0 ? seenSourceSize_ : profile_.sourceFrameSize;
}

void CaptureDevice::noteSourceFrameSize(PixelSize size) {
    if (size.width <= 0 || size.height <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    seenSourceSize_ = size;
}

PixelSize CaptureDevice::highPresetFrameSize() const { return fitInside(sourceFrameSize(), profile_.highPresetSize); }

// Shrinks `source` to lie within `bound`, with one scale for both sides to keep its shape. For
// 4032x3024 in 1920x1080 the ratios are about 0.476 and 0.357; the smaller gives 1440x1080. The
// 1.0 in the minimum prevents enlarging, and an unknown source size yields the bound itself.
PixelSize CaptureDevice::fitInside(PixelSize source, PixelSize bound) {
    if (source.width <= 0 || source.height <= 0) return bound;
    const double scale = std::min({1.0, double(bound.width) / source.width, double(bound.height) / source.height});
    if (scale >= 1.0) return source;
    // Rounding could take a very thin picture to zero: 5000x1 in 1000x1000 scales by 0.2, and the
    // height of 0.2 is raised to 1.
    return {std::max(1, int(std::lround(source.width * scale))), std::max(1, int(std::lround(source.height * scale)))};
}

}  // namespace plat
