/*
 * Default answers for delegates that do not override them: both detection reports can only clear
 * failedDetection_, so one success outlasts later failures until the flag is set elsewhere.
 */
#include "parsing/RecognizerDelegate.h"

namespace qzx {

bool RecognizerDelegate::onQuadDetectionFinished(const DisplayableQuad& quad) {
    if (quad.detectionStatus != 0) failedDetection_ = false;
    return true;
}

bool RecognizerDelegate::onPointsDetectionFinished(const DisplayablePoints& points) {
    if (points.detectionStatus != 0) failedDetection_ = false;
    return true;
}

cv::Matx33d RecognizerDelegate::computeScreenTransform(cv::Size, const Quadrangle&, const Quadrangle&, bool) {
    return cv::Matx33d::zeros();
}

}  // namespace qzx
