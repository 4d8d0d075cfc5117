#pragma once
// What a detector or recognizer saw, as handed to the detection delegates:
// a quadrangle or a set of points, with a public detection status and the
// transform that overlays apply to bring it onto the screen.

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "CommonFramework/API/Runner/QZVDisplayableObject.h"
#include "CommonFramework/API/Images/QZVQuadrangle.h"
#include "parsing/DisplayableQuad.h"

/// Public detection statuses (single bits) with a meaning of their own; the
/// other values of the mapping are passed through for applications.
enum QZVDetectionStatus : int64_t {
    kQZVDetectionStatusSuccess = 1,
    kQZVDetectionStatusFail = 2,
    /// Found, but smaller than the minimum scale: the camera is too high.
    kQZVDetectionStatusCameraTooHigh = 4,
    /// Found, reaching outside the image.
    kQZVDetectionStatusOutsideImage = 512,
};

class QZVDisplayableDetection : public QZVDisplayableObject {
public:
    explicit QZVDisplayableDetection(int64_t detectionStatus) : detectionStatus_(detectionStatus) {}

    /// Native 0..7 -> 2, 1, 4, 256, 512, 8, 1024, 2048; anything above 7 -> 2.
    static int64_t detectionStatusToObjcStatus(uint8_t nativeStatus);

    int64_t detectionStatus() const { return detectionStatus_; }

private:
    int64_t detectionStatus_;
};

class QZVDisplayablePointsDetection : public QZVDisplayableDetection {
public:
    /// The record's mapped status, its points in order and the transform of
    /// its matrix.
    explicit QZVDisplayablePointsDetection(const qzx::DisplayablePoints& record);

    const std::vector<cv::Point2d>& points() const { return points_; }
    void setPoints(std::vector<cv::Point2d> points) { points_ = std::move(points); }

private:
    std::vector<cv::Point2d> points_;
};

class QZVDisplayableQuadDetection : public QZVDisplayableDetection {
public:
    /// The record's mapped status, its quadrangle (relabelled as
    /// QZVQuadrangle does for frame corners) and the transform of its matrix.
    explicit QZVDisplayableQuadDetection(const qzx::DisplayableQuad& record);

    const std::shared_ptr<QZVQuadrangle>& detectionLocation() const { return detectionLocation_; }
    void setDetectionLocation(std::shared_ptr<QZVQuadrangle> location) { detectionLocation_ = std::move(location); }

private:
    std::shared_ptr<QZVQuadrangle> detectionLocation_;
};
