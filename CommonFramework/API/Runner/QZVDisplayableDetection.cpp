/*
 * Converts native detection records into the objects passed to delegates: the status is mapped in
 * the base-class initializer, then the geometry and the transform are taken from the same record.
 */
#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"

int64_t QZVDisplayableDetection::detectionStatusToObjcStatus(uint8_t nativeStatus) {
    static constexpr int64_t kPublic[8] = {2, 1, 4, 256, 512, 8, 1024, 2048};
    return nativeStatus < 8 ? kPublic[nativeStatus] : kQZVDetectionStatusFail;
}

QZVDisplayablePointsDetection::QZVDisplayablePointsDetection(const qzx::DisplayablePoints& record)
    : QZVDisplayableDetection(detectionStatusToObjcStatus(record.detectionStatus)) {
    points_.reserve(record.points.size());
    // Integer coordinates widen to double, so (3, 7) becomes (3.0, 7.0); the reserve above avoids
    // regrowing the vector.
    for (const cv::Point& p : record.points) points_.emplace_back(p.x, p.y);
    setTransform(QZVAffineTransform::fromMatrix(record.transform));
}

QZVDisplayableQuadDetection::QZVDisplayableQuadDetection(const qzx::DisplayableQuad& record)
    : QZVDisplayableDetection(detectionStatusToObjcStatus(record.detectionStatus)),
      detectionLocation_(std::make_shared<QZVQuadrangle>(record.quadrangle)) {
    setTransform(QZVAffineTransform::fromMatrix(record.transform));
}
