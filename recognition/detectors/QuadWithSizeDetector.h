#pragma once
// Detectors that locate a document as a quadrangle with its physical size,
// and the results they publish.

#include <cstdint>
#include <optional>

#include "core/imaging/Quadrangle.h"
#include "recognition/Detector.h"

namespace qzx {

/// What a quadrangle detector found on the last frame.
struct QuadDetectorResult {
    enum Code : std::uint8_t { kNothingDetected = 0, kDocumentDetected = 2 };
    enum Status : std::uint8_t { kFailure = 0, kSuccess = 1, kTooSmall = 2, kPartlyOutside = 4 };

    std::uint8_t detectionCode_ = kNothingDetected;
    std::uint8_t detectionStatus_ = kFailure;
    Quadrangle detectionLocation_;
};

struct QuadWithSizeDetectorResult : QuadDetectorResult {
    float physicalHeightInInches_ = 0.0f;
    std::optional<float> aspectRatio_;
};

class QuadWithSizeDetector : public Detector {
public:
    /// The result of the last detection.
    virtual const QuadWithSizeDetectorResult& quadWithSizeResult() const = 0;

protected:
    QuadWithSizeDetector() = default;
    QuadWithSizeDetector(const QuadWithSizeDetector&) = default;
    QuadWithSizeDetector& operator=(const QuadWithSizeDetector&) = default;
    ~QuadWithSizeDetector() = default;
};

}  // namespace qzx
