/*
 * Translates native detection statuses through the table shared with displayable detections, and
 * makes result snapshots that own their values.
 */
#include "CommonFramework/API/Recognizers/QZVDetector.h"

#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"

int64_t QZVDetectorResult::getDetectorResultDetectionStatusFor(uint8_t status) {
    return QZVDisplayableDetection::detectionStatusToObjcStatus(status);
}

std::shared_ptr<QZVQuadDetectorResult> QZVQuadDetectorResult::copy() const {
    return std::make_shared<QZVQuadDetectorResultOwner>(*detectorResult_v2());
}

// Overridden because the base version would copy only the quadrangle part and lose the physical
// height.
std::shared_ptr<QZVQuadDetectorResult> QZVQuadWithSizeDetectorResult::copy() const {
    return std::make_shared<QZVQuadWithSizeDetectorResultOwner>(*quadWithSizeResult());
}
