/*
 * Works out which part of the camera frame the preview shows and where the region of interest lies
 * in that frame. updateApertureSizeForViewSize asks the manager to map two opposite view corners
 * into the frame and keeps the span as apertureSize_. adjustedRoi later combines that aperture
 * with the stored roi_ and the manager's current full frame size. The manager is held weakly,
 * because it owns the adjuster and is called back by it.
 */
#include "CommonFramework/Camera/QZVCameraFrameAdjuster.h"

#include <algorithm>
#include <cmath>

#include "CommonFramework/Camera/QZVCameraManager.h"

namespace {

/// One side of the aperture: the span rounded (single precision, halves away
/// from zero), up to a multiple of 4, capped at the full side.
double apertureSide(double span, double full) {
    const float product = float(span * full);
    // An unusable product falls back to the full side, and a full side that is not above zero
    // gives 0.
    if (!std::isfinite(product) || !(full > 0)) return std::round(full > 0 ? full : 0);
    // A flipped axis makes the span negative, so only its size counts. For example, 721 pixels
    // become (721 + 3) & ~3 = 724.
    const double n = std::fabs(double(std::round(product)));
    if (n >= full) return std::round(full);
    const int64_t rounded = (int64_t(n) + 3) & ~int64_t(3);
    return std::round(std::min(double(rounded), full));
}

bool finiteRect(const cv::Rect2d& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

QZVCameraFrameAdjuster::QZVCameraFrameAdjuster(std::weak_ptr<QZVCameraManager> cameraManager,
                                               const cv::Size2d& apertureSize)
    : cameraManager_(std::move(cameraManager)), apertureSize_(apertureSize) {}

void QZVCameraFrameAdjuster::updateApertureSizeForViewSize(const cv::Size2d& viewSize) {
    auto manager = cameraManager_.lock();
    if (!manager) return;
    const cv::Size2d full = manager->apertureSizeDefault();
    if (!(viewSize.width > 0) || !(viewSize.height > 0)) {
        apertureSize_ = full;
        return;
    }
    const cv::Point2d p0 = manager->convertToPointOfInterestFromViewCoordinates({0, 0}, viewSize, full);
    const cv::Point2d p1 =
        manager->convertToPointOfInterestFromViewCoordinates({viewSize.width, viewSize.height}, viewSize, full);
    apertureSize_ = cv::Size2d(apertureSide(p1.x - p0.x, full.width), apertureSide(p1.y - p0.y, full.height));
}

cv::Rect2d QZVCameraFrameAdjuster::adjustedRoi() const {
    auto manager = cameraManager_.lock();
    // Once the manager is gone the aperture stands in for the full frame, so the margins in
    // adjustRoi become 0.
    const cv::Size2d full = manager ? manager->apertureSizeDefault() : apertureSize_;
    return adjustRoi(full, apertureSize_, roi_);
}

cv::Rect2d QZVCameraFrameAdjuster::adjustRoi(const cv::Size2d& D, const cv::Size2d& A, const cv::Rect2d& roiIn) {
    const cv::Rect2d whole(0, 0, 1, 1);
    if (!(D.width > 0) || !(D.height > 0) || !std::isfinite(D.width) || !std::isfinite(D.height)) return whole;
    if (!(A.width >= 0) || !(A.height >= 0) || !std::isfinite(A.width) || !std::isfinite(A.height)) return whole;
    const cv::Rect2d roi = finiteRect(roiIn) ? roiIn : whole;

    // The aperture sits centred in the frame: 960 of 1280 pixels gives the edges 160 and 1120.
    const double left = (D.width - A.width) / 2, right = (D.width + A.width) / 2;
    const double top = (D.height - A.height) / 2, bottom = (D.height + A.height) / 2;
    const double x0 = std::clamp(roi.x * A.width + left, left, right);
    const double x1 = std::clamp((roi.x + roi.width) * A.width + left, left, right);
    const double y0 = std::clamp(roi.y * A.height + top, top, bottom);
    const double y1 = std::clamp((roi.y + roi.height) * A.height + top, top, bottom);

    const int64_t X0 = int64_t(x0);
    const int64_t W = int64_t(x1 - double(X0));
    const int64_t Y0 = int64_t(y0);
    const int64_t H = int64_t(y1 - double(Y0));

    // W = 1001 gives r = 0 and pad = 7, so the width grows to 1008, or shrinks by r + 1 to 1000
    // when the padded end exceeds the aperture width. Half of the change moves the left edge,
    // which keeps the region roughly centred.
    const int64_t r = (W - 1) % 8;
    const int64_t pad = 7 - r;
    const int64_t extra = A.width >= double(X0 + W + pad) ? pad : -(r + 1);
    const int64_t X = std::max<int64_t>(0, X0 - extra / 2);
    return cv::Rect2d(double(X) / D.width, double(Y0) / D.height, double(W + extra) / D.width, double(H) / D.height);
}
