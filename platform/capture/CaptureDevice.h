#pragma once
// Capture devices: the cameras a capture session can read. A device is
// described by a profile (its position, whether it offers 3840x2160, the
// focus, exposure, white-balance, flash and torch modes and ranges it
// supports, its frame-rate ranges) and reads its pictures from a frame
// source. Callers bracket every change of its settings with
// lockForConfiguration and unlockForConfiguration, as on the phone; a profile
// can make the lock fail.
//
// The process keeps one list of devices (setDevices), and one scripted
// camera authorisation status with the answer a request for access gives.
//
// Mode numbers are the platform's: focus 0 locked, 1 autofocus, 2 continuous
// autofocus; exposure 0 locked, 1 autoexpose, 2 continuous, 3 custom; white
// balance 0 locked, 1 auto, 2 continuous; flash and torch 0 off, 1 on, 2 auto.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/buffers/SampleBuffer.h"
#include "platform/capture/FrameSource.h"

namespace plat {

/// Media type of video ports and devices.
inline constexpr const char* kMediaTypeVideo = "vide";

enum class CaptureDevicePosition : int { Unspecified = 0, Back = 1, Front = 2 };

/// Camera authorisation status for a media type.
enum class AuthorizationStatus : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

enum : int {
    kFocusModeLocked = 0,
    kFocusModeAutoFocus = 1,
    kFocusModeContinuousAutoFocus = 2,
    kExposureModeLocked = 0,
    kExposureModeAutoExpose = 1,
    kExposureModeContinuousAutoExposure = 2,
    kExposureModeCustom = 3,
    kWhiteBalanceModeLocked = 0,
    kWhiteBalanceModeAutoWhiteBalance = 1,
    kWhiteBalanceModeContinuousAutoWhiteBalance = 2,
    kFlashModeOff = 0,
    kFlashModeOn = 1,
    kFlashModeAuto = 2,
    kTorchModeOff = 0,
    kTorchModeOn = 1,
    kTorchModeAuto = 2,
    kAutoFocusRangeRestrictionNone = 0,
    kAutoFocusRangeRestrictionNear = 1,
    kAutoFocusRangeRestrictionFar = 2,
};

/// A range of frame rates; its durations are the reciprocals.
struct FrameRateRange {
    double minFrameRate = 0;
    double maxFrameRate = 0;
    /// 1 / maxFrameRate, as a time of a 600 timescale (the shortest frame).
    SampleTime minFrameDuration() const;
    /// 1 / minFrameRate.
    SampleTime maxFrameDuration() const;
};

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

struct CaptureDeviceProfile {
    std::string uniqueID = "camera";
    std::string localizedName = "Camera";
    CaptureDevicePosition position = CaptureDevicePosition::Back;
    /// Offers the 3840x2160 session preset.
    bool supports4K = false;
    /// The largest frames of the "high" preset. Its frames keep the shape of
    /// the source's (a 4:3 source gives 4:3 frames), scaled down to fit in
    /// this size, never up.
    PixelSize highPresetSize{1920, 1080};
    /// Size of the source's frames when known before any is read (0 x 0: the
    /// size is learnt from the first frame a session reads).
    PixelSize sourceFrameSize{};

    std::vector<int> focusModes{kFocusModeLocked, kFocusModeAutoFocus, kFocusModeContinuousAutoFocus};
    bool focusPointOfInterestSupported = true;
    bool autoFocusRangeRestrictionSupported = true;
    bool smoothAutoFocusSupported = true;
    /// Length of one autofocus pass (focus mode 1); 0: the device reports none.
    double focusPassSeconds = 0.3;

    std::vector<int> exposureModes{kExposureModeLocked, kExposureModeAutoExpose,
                                   kExposureModeContinuousAutoExposure, kExposureModeCustom};
    float minISO = 25;
    float maxISO = 1600;
    double minExposureSeconds = 1.0 / 8000;
    double maxExposureSeconds = 1.0 / 3;

    std::vector<int> whiteBalanceModes{kWhiteBalanceModeLocked, kWhiteBalanceModeAutoWhiteBalance,
                                       kWhiteBalanceModeContinuousAutoWhiteBalance};
    bool hasFlash = true;
    std::vector<int> flashModes{kFlashModeOff, kFlashModeOn, kFlashModeAuto};
    bool hasTorch = true;
    std::vector<int> torchModes{kTorchModeOff, kTorchModeOn, kTorchModeAuto};
    /// The torch can be lit at a chosen level.
    bool torchLevelSupported = true;

    /// The active format's frame-rate ranges.
    std::vector<FrameRateRange> frameRateRanges{{2, 30}};

    /// Every lockForConfiguration fails (another client holds the device).
    bool lockFails = false;

    /// Makes the device's frame source; none: the device delivers nothing.
    FrameSourceFactory source;
};

class CaptureDevice;
using CaptureDeviceRef = std::shared_ptr<CaptureDevice>;

class CaptureDevice : public std::enable_shared_from_this<CaptureDevice> {
public:
    using ObserverToken = uint64_t;

    static CaptureDeviceRef create(CaptureDeviceProfile profile);
    ~CaptureDevice();

    // The process-wide device list.
    /// The devices set with setDevices; until then, a back camera over V4L2
    /// camera 0 when /dev/video0 exists, else none.
    static std::vector<CaptureDeviceRef> devices();
    static std::vector<CaptureDeviceRef> devicesWithMediaType(const std::string& mediaType);
    static void setDevices(std::vector<CaptureDeviceRef> devices);
    /// Forgets the list set; the next use builds the default again.
    static void resetDevices();

    // Authorisation (scripted).
    static AuthorizationStatus authorizationStatusForMediaType(const std::string& mediaType);
    /// Sets the status and the answer a request gives while it is NotDetermined.
    static void setAuthorizationScript(AuthorizationStatus status, bool grantOnRequest = true);
    /// Answers on a queue of its own: granted when authorised; while not
    /// determined the scripted answer, which becomes the status (Authorized
    /// or Denied); else false.
    static void requestAccessForMediaType(const std::string& mediaType, std::function<void(bool granted)> completion);

    const CaptureDeviceProfile& profile() const { return profile_; }
    const std::string& uniqueID() const { return profile_.uniqueID; }
    CaptureDevicePosition position() const { return profile_.position; }
    bool hasMediaType(const std::string& mediaType) const { return mediaType == kMediaTypeVideo; }

    /// The clock of autofocus passes (the steady clock unless set); it must
    /// outlive the device.
    void setClock(Clock& clock);

    // Configuration lock.
    bool lockForConfiguration(Error* error = nullptr);
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;
    /// Changes a profile entry that scripts failures (lockFails).
    void setLockFails(bool fails);

    // Focus.
    bool isFocusModeSupported(int mode) const;
    int focusMode() const;
    /// Mode 1 starts an autofocus pass: adjustingFocus goes true now and
    /// false after focusPassSeconds.
    void setFocusMode(int mode);
    bool isFocusPointOfInterestSupported() const { return profile_.focusPointOfInterestSupported; }
    /// x and y in [0, 1] of the landscape-right frame; values outside are clamped.
    void setFocusPointOfInterest(double x, double y);
    std::pair<double, double> focusPointOfInterest() const;
    bool isAutoFocusRangeRestrictionSupported() const { return profile_.autoFocusRangeRestrictionSupported; }
    void setAutoFocusRangeRestriction(int restriction);
    int autoFocusRangeRestriction() const;
    bool isSmoothAutoFocusSupported() const { return profile_.smoothAutoFocusSupported; }
    void setSmoothAutoFocusEnabled(bool enabled);
    bool isSmoothAutoFocusEnabled() const;

    /// "adjustingFocus": whether an autofocus pass runs. Observers hear each
    /// change on the thread that made it.
    bool isAdjustingFocus() const;
    void setAdjustingFocus(bool adjusting);
    ObserverToken addAdjustingFocusObserver(std::function<void(bool adjusting)> observer);
    void removeAdjustingFocusObserver(ObserverToken token);
    size_t adjustingFocusObserverCount() const;

    // Exposure and white balance.
    bool isExposureModeSupported(int mode) const;
    int exposureMode() const;
    void setExposureMode(int mode);
    /// Custom exposure: the duration and ISO are clamped to the device's
    /// ranges; `completion` (may be empty) is called with the values set.
    void setExposureModeCustom(SampleTime duration, float iso, std::function<void()> completion = {});
    float iso() const;
    double exposureDurationSeconds() const;
    bool isWhiteBalanceModeSupported(int mode) const;
    int whiteBalanceMode() const;
    void setWhiteBalanceMode(int mode);

    // Flash and torch.
    bool hasFlash() const { return profile_.hasFlash; }
    bool isFlashModeSupported(int mode) const;
    int flashMode() const;
    void setFlashMode(int mode);
    bool hasTorch() const { return profile_.hasTorch; }
    bool isTorchModeSupported(int mode) const;
    int torchMode() const;
    float torchLevel() const;
    void setTorchMode(int mode);
    bool isTorchLevelSupported() const { return profile_.torchLevelSupported; }
    /// Lights the torch at `level` in (0, 1]; false (and no change) for
    /// another level or a device without torch.
    bool setTorchModeOnWithLevel(float level, Error* error = nullptr);

    // Frame rate.
    const std::vector<FrameRateRange>& videoSupportedFrameRateRanges() const { return profile_.frameRateRanges; }
    SampleTime activeVideoMinFrameDuration() const;
    SampleTime activeVideoMaxFrameDuration() const;
    void setActiveVideoMinFrameDuration(SampleTime duration);
    void setActiveVideoMaxFrameDuration(SampleTime duration);

    /// A new frame source of the device; null when it has none.
    std::unique_ptr<FrameSource> makeSource() const;

    /// Size of the source's frames: the last one a session read, else the
    /// profile's `sourceFrameSize` (0 x 0 when neither is known).
    PixelSize sourceFrameSize() const;
    /// Called by a session with the size of each frame it reads.
    void noteSourceFrameSize(PixelSize size);
    /// Size of the "high" preset's frames: the source's frames scaled down
    /// (never up) to fit in the profile's `highPresetSize`, keeping their
    /// shape, sides rounded to the nearest pixel; `highPresetSize` itself
    /// while the source's size is not known.
    PixelSize highPresetFrameSize() const;
    /// The rule of highPresetFrameSize for a source of `source` and a bound.
    static PixelSize fitInside(PixelSize source, PixelSize bound);

private:
    explicit CaptureDevice(CaptureDeviceProfile profile);
    static bool contains(const std::vector<int>& modes, int mode);

    CaptureDeviceProfile profile_;
    mutable std::mutex mutex_;
    Clock* clock_ = &Clock::steady();
    bool locked_ = false;
    int focusMode_ = kFocusModeContinuousAutoFocus;
    double focusX_ = 0.5, focusY_ = 0.5;
    int rangeRestriction_ = kAutoFocusRangeRestrictionNone;
    bool smoothAutoFocus_ = false;
    bool adjustingFocus_ = false;
    Clock::WakeId focusPassWake_ = 0;
    int exposureMode_ = kExposureModeContinuousAutoExposure;
    float iso_ = 100;
    double exposureSeconds_ = 1.0 / 60;
    int whiteBalanceMode_ = kWhiteBalanceModeContinuousAutoWhiteBalance;
    int flashMode_ = kFlashModeOff;
    int torchMode_ = kTorchModeOff;
    float torchLevel_ = 0;
    SampleTime minFrameDuration_;
    SampleTime maxFrameDuration_;
    PixelSize seenSourceSize_;
    ObserverToken nextObserver_ = 1;
    std::map<ObserverToken, std::shared_ptr<std::function<void(bool)>>> focusObservers_;
};

}  // namespace plat
