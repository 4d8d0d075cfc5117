/*
 * Translates the events of barcode readers into the delegate's own callbacks and records, and
 * passes its answers back. A failed detection is reported as well, with status 0, so it is the
 * delegate that decides whether reading goes on.
 */
#include "recognition/BarcodeCallbackAdapter.h"

namespace qzx {

void BarcodeCallbackAdapter::onDetectionStarted() { delegate_->onDetectionStarted(); }

bool BarcodeCallbackAdapter::onPointsDetected(const std::vector<cv::Point>& points, cv::Size imageSize,
                                              bool hasPoints) {
    DisplayablePoints record;
    record.transform = delegate_->computeScreenTransform(imageSize, Quadrangle(), Quadrangle(), false);
    record.detectionCode = 1;
    record.detectionStatus = hasPoints ? 1 : 0;
    record.points = points;
    record.pointsFlag = 2;
    return delegate_->onPointsDetectionFinished(record);
}

// Works like onPointsDetected, but fills a quadrangle record and goes to the delegate's quadrangle
// callback.
bool BarcodeCallbackAdapter::onQuadDetected(const Quadrangle& quadrangle, cv::Size imageSize, bool found) {
    DisplayableQuad record;
    record.transform = delegate_->computeScreenTransform(imageSize, Quadrangle(), Quadrangle(), false);
    record.detectionCode = 0;
    record.detectionStatus = found ? 1 : 0;
    record.quadrangle = quadrangle;
    return delegate_->onQuadDetectionFinished(record);
}

void BarcodeCallbackAdapter::onRecognitionStarted() { delegate_->onRecognitionStarted(); }

// Points into the delegate's own buffer, so the pointer must not outlive the delegate; what a
// reader draws there is what showDebugImage shows.
cv::Mat* BarcodeCallbackAdapter::debugImage() {
    return delegate_->drawBufferAvailable_ ? &delegate_->drawBuffer_ : nullptr;
}

void BarcodeCallbackAdapter::showDebugImage() {
    if (delegate_->drawBufferAvailable_) delegate_->showDrawBuffer(1);
}

}  // namespace qzx
