#pragma once
// The part of the camera frame that the preview shows (the aperture, in
// frame pixels) and the region of interest within it, for one camera
// manager. The region handed to recognition is the region of interest mapped
// into the full frame with a pixel width that is a multiple of 8.

#include <memory>

#include <opencv2/core/types.hpp>

class QZVCameraManager;

class QZVCameraFrameAdjuster {
public:
    /// Holds the manager weakly; the region of interest starts as the whole aperture.
    QZVCameraFrameAdjuster(std::weak_ptr<QZVCameraManager> cameraManager, const cv::Size2d& apertureSize);

    /// Recomputes the aperture for a preview of `viewSize`: the span of the
    /// view's corners in the frame, rounded up to a multiple of 4 pixels and
    /// at most the full frame. A view without area, or a span that is not a
    /// number, gives the full frame.
    void updateApertureSizeForViewSize(const cv::Size2d& viewSize);

    /// The region of interest normalised to the full frame, its pixel width
    /// snapped to a multiple of 8. The full region when the full frame has no
    /// area or the region of interest is not finite.
    cv::Rect2d adjustedRoi() const;

    const cv::Rect2d& roi() const { return roi_; }
    void setRoi(const cv::Rect2d& roi) { roi_ = roi; }
    const cv::Size2d& apertureSize() const { return apertureSize_; }
    std::shared_ptr<QZVCameraManager> cameraManager() const { return cameraManager_.lock(); }
    void setCameraManager(std::weak_ptr<QZVCameraManager> manager) { cameraManager_ = std::move(manager); }

    /// The snapping of adjustedRoi for a full frame `full`, an aperture and a
    /// region of interest, without a manager.
    static cv::Rect2d adjustRoi(const cv::Size2d& full, const cv::Size2d& aperture, const cv::Rect2d& roi);

private:
    std::weak_ptr<QZVCameraManager> cameraManager_;
    cv::Size2d apertureSize_;
    cv::Rect2d roi_{0, 0, 1, 1};
};
