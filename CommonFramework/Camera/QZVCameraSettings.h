#pragma once
// The camera choices of a scanning screen: which camera, which capture
// quality, how often and where to refocus, how the preview fills its view and
// whether frames are mirrored. The capture quality becomes a capture-session
// preset for the device model the process runs on.

#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core/types.hpp>

enum QZVCameraType : int64_t {
    QZVCameraTypeBack = 0,
    QZVCameraTypeFront = 1,
};

enum QZVCameraPreset : int64_t {
    QZVCameraPreset480p = 0,
    QZVCameraPreset720p = 1,
    QZVCameraPreset1080p = 2,
    QZVCameraPresetOptimal = 3,
    QZVCameraPresetMax = 4,
    QZVCameraPresetHigh = 5,
    QZVCameraPresetPhoto = 6,
};

enum QZVCameraAutofocusRestriction : int64_t {
    QZVCameraAutofocusRestrictionNone = 0,
    QZVCameraAutofocusRestrictionNear = 1,
    QZVCameraAutofocusRestrictionFar = 2,
};

class QZVCameraSettings {
public:
    QZVCameraSettings();
    virtual ~QZVCameraSettings() = default;

    /// A new settings object of the same class with every field but
    /// requiresBgraFrames, which keeps its default.
    std::shared_ptr<QZVCameraSettings> copy() const;

    /// The session preset: the front camera's when cameraType is 1, else the back camera's.
    std::string calcSessionPreset() const;
    /// 640x480 on the old models (iPhone 4 and 4S, iPod touch, iPad 2 and 3), else 1280x720.
    std::string calcSessionPresetFrontCamera() const;
    /// By cameraPreset; a value outside 0 to 6 answers as the default (optimal).
    std::string calcSessionPresetBackCamera() const;
    /// 1 near, 2 far, 0 for every other value.
    int64_t calcAutofocusRangeRestriction() const;

    bool cameraMirroredHorizontally() const { return cameraMirroredHorizontally_; }
    void setCameraMirroredHorizontally(bool value) { cameraMirroredHorizontally_ = value; }
    bool cameraMirroredVertically() const { return cameraMirroredVertically_; }
    void setCameraMirroredVertically(bool value) { cameraMirroredVertically_ = value; }
    bool requiresBgraFrames() const { return requiresBgraFrames_; }
    void setRequiresBgraFrames(bool value) { requiresBgraFrames_ = value; }
    int64_t cameraPreset() const { return cameraPreset_; }
    void setCameraPreset(int64_t value) { cameraPreset_ = value; }
    int64_t cameraType() const { return cameraType_; }
    void setCameraType(int64_t value) { cameraType_ = value; }
    /// Seconds between automatic refocus requests; 0 or less: none.
    double autofocusInterval() const { return autofocusInterval_; }
    void setAutofocusInterval(double value) { autofocusInterval_ = value; }
    int64_t cameraAutofocusRestriction() const { return cameraAutofocusRestriction_; }
    void setCameraAutofocusRestriction(int64_t value) { cameraAutofocusRestriction_ = value; }
    const std::string& videoGravity() const { return videoGravity_; }
    void setVideoGravity(std::string value) { videoGravity_ = std::move(value); }
    /// Point of automatic refocus as fractions of the preview size.
    const cv::Point2d& focusPoint() const { return focusPoint_; }
    void setFocusPoint(const cv::Point2d& value) { focusPoint_ = value; }

protected:
    /// A default object of the most derived class; derived classes override it.
    virtual std::shared_ptr<QZVCameraSettings> makeEmpty() const;

private:
    bool cameraMirroredHorizontally_ = false;
    bool cameraMirroredVertically_ = false;
    bool requiresBgraFrames_ = false;
    int64_t cameraPreset_ = QZVCameraPresetOptimal;
    int64_t cameraType_ = QZVCameraTypeBack;
    double autofocusInterval_ = 10.0;
    int64_t cameraAutofocusRestriction_ = QZVCameraAutofocusRestrictionNone;
    std::string videoGravity_;
    cv::Point2d focusPoint_{0.5, 0.5};
};
