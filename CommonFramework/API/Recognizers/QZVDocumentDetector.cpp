/*
 * Builds document detectors and snapshots of their results. A detector holds its specifications
 * twice: the public objects, handed back to callers, and native copies of their values, which
 * detection uses.
 */
#include "CommonFramework/API/Recognizers/QZVDocumentDetector.h"

std::shared_ptr<QZVQuadDetectorResult> QZVDocumentDetectorResult::copy() const {
    return std::make_shared<QZVDocumentDetectorResultOwner>(*documentResult());
}

std::shared_ptr<QZVDocumentDetector> QZVDocumentDetector::create(
    std::vector<std::shared_ptr<QZVDocumentSpecification>> documentSpecifications) {
    std::shared_ptr<QZVDocumentDetector> detector(new QZVDocumentDetector);
    detector->detector().settings_.specifications = QZVDocumentSpecification::documentsArray(documentSpecifications);
    detector->documentSpecifications_ = std::move(documentSpecifications);
    return detector;
}

std::shared_ptr<QZVDetector> QZVDocumentDetector::copy() const {
    std::shared_ptr<QZVDocumentDetector> copy = create(documentSpecifications_);
    // Replaces the values create() has just read from the shared specification objects, which may
    // have changed since this detector was made, and brings along the stable detection threshold.
    copy->detector().settings_ = settings();
    return copy;
}
