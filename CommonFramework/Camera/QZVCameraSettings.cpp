/*
 * Turns the stored camera choices into the preset strings and numbers that a capture session
 * takes. The camera type picks the front or the back branch, and only the back branch reads
 * cameraPreset_. Both branches ask for the current device on each call, so nothing about the model
 * is cached in the settings. Copies are built through a virtual factory and then filled field by
 * field.
 */
#include "CommonFramework/Camera/QZVCameraSettings.h"

#include "CommonFramework/API/Utils/DeviceInfo.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/CaptureVideoPreviewLayer.h"

QZVCameraSettings::QZVCameraSettings() : videoGravity_(plat::kLayerVideoGravityResizeAspectFill) {}

// A derived class that does not override this gets a plain QZVCameraSettings back from copy() and
// loses its own type.
std::shared_ptr<QZVCameraSettings> QZVCameraSettings::makeEmpty() const {
    return std::make_shared<QZVCameraSettings>();
}

std::shared_ptr<QZVCameraSettings> QZVCameraSettings::copy() const {
    // A field added to the class later must also be assigned below, or the copy keeps that field's
    // default.
    auto out = makeEmpty();
    out->cameraPreset_ = cameraPreset_;
    out->cameraType_ = cameraType_;
    out->autofocusInterval_ = autofocusInterval_;
    out->cameraAutofocusRestriction_ = cameraAutofocusRestriction_;
    out->videoGravity_ = videoGravity_;
    out->focusPoint_ = focusPoint_;
    out->cameraMirroredHorizontally_ = cameraMirroredHorizontally_;
    out->cameraMirroredVertically_ = cameraMirroredVertically_;
    return out;
}

std::string QZVCameraSettings::calcSessionPreset() const {
    return cameraType_ == QZVCameraTypeFront ? calcSessionPresetFrontCamera() : calcSessionPresetBackCamera();
}

std::string QZVCameraSettings::calcSessionPresetFrontCamera() const {
    const DeviceInfo device = DeviceInfo::currentDevice();
    if (device.qzx_isModeliPhone4() || device.qzx_isModeliPhone4S() || device.qzx_isDeviceiPodTouch() ||
        device.qzx_isModeliPad2() || device.qzx_isModeliPad3())
        return plat::kCaptureSessionPreset640x480;
    return plat::kCaptureSessionPreset1280x720;
}

std::string QZVCameraSettings::calcSessionPresetBackCamera() const {
    const DeviceInfo device = DeviceInfo::currentDevice();
    switch (cameraPreset_) {
        case QZVCameraPreset480p: return plat::kCaptureSessionPreset640x480;
        case QZVCameraPreset720p: return plat::kCaptureSessionPreset1280x720;
        case QZVCameraPreset1080p: return plat::kCaptureSessionPreset1920x1080;
        case QZVCameraPresetMax:
            // Max means 1080p except on this one model, which gets 640x480.
            return device.qzx_isModeliPhone4() ? plat::kCaptureSessionPreset640x480
                                               : plat::kCaptureSessionPreset1920x1080;
        case QZVCameraPresetHigh: return plat::kCaptureSessionPresetHigh;
        case QZVCameraPresetPhoto: return plat::kCaptureSessionPresetPhoto;
        case QZVCameraPresetOptimal:
        default:
            // Optimal shares this branch with unknown values, since setCameraPreset takes any
            // integer: 9 ends here just as 3 does. Without a 4K model the answer is the High
            // preset, whatever the system version.
            if (device.qzx_isModeliPhone4KSeries())
                return device.qzx_isSystemVersionAtLeast("9.0") ? plat::kCaptureSessionPreset3840x2160
                                                                : plat::kCaptureSessionPreset1920x1080;
            return plat::kCaptureSessionPresetHigh;
    }
}

int64_t QZVCameraSettings::calcAutofocusRangeRestriction() const {
    switch (cameraAutofocusRestriction_) {
        case QZVCameraAutofocusRestrictionNear: return 1;
        case QZVCameraAutofocusRestrictionFar: return 2;
        default: return 0;
    }
}
