#pragma once
// The public document detector: finds card- or page-shaped documents
// described by document specifications.

#include <cstdint>
#include <memory>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVDetector.h"
#include "CommonFramework/API/Recognizers/QZVDocumentSpecification.h"
#include "recognition/detectors/DocumentDetector.h"

class QZVDocumentDetectorResult : public QZVQuadWithSizeDetectorResult {
public:
    using NativeResult = qzx::detector::Detectors::DocumentDetector::Result;
    explicit QZVDocumentDetectorResult(const NativeResult* result) : QZVQuadWithSizeDetectorResult(result) {}

    /// The aspect ratio of the document specification that matched.
    double aspectRatio() const { return documentResult()->specification_.aspectRatio_; }
    std::shared_ptr<QZVQuadDetectorResult> copy() const override;

private:
    const NativeResult* documentResult() const { return static_cast<const NativeResult*>(detectorResult_v2()); }
};

using QZVDocumentDetectorResultOwner = QZVNativeResultOwner<QZVDocumentDetectorResult>;

class QZVDocumentDetector
    : public QZVNativeDetectorWrapper<qzx::detector::Detectors::DocumentDetectorEntity, QZVDocumentDetectorResult> {
public:
    /// A detector of copies, in order, of the given specifications' values.
    static std::shared_ptr<QZVDocumentDetector> create(
        std::vector<std::shared_ptr<QZVDocumentSpecification>> documentSpecifications);

    /// Agreeing consecutive camera detections required, stored in 8 bits
    /// (300 reads back as 44). Default 1.
    int64_t numStableDetectionsThreshold() const { return settings().numStableDetectionsThreshold; }
    void setNumStableDetectionsThreshold(int64_t value) {
        modifySettings([&](auto& settings) { settings.numStableDetectionsThreshold = static_cast<uint8_t>(value); });
    }

    /// The specifications given to create().
    const std::vector<std::shared_ptr<QZVDocumentSpecification>>& documentSpecifications() const {
        return documentSpecifications_;
    }

    /// A new detector over the same document specification objects with a copy of the
    /// native settings.
    std::shared_ptr<QZVDetector> copy() const override;

private:
    QZVDocumentDetector() = default;

    std::vector<std::shared_ptr<QZVDocumentSpecification>> documentSpecifications_;
};
