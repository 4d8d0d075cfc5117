#pragma once
// The document detector: finds an ID card, a cheque or a page in a frame from
// its straight edges, orders the corners for the frame's orientation and,
// on camera frames, reports only a detection that stays stable over
// consecutive frames.

#include <cstdint>
#include <vector>

#include "recognition/Detector.h"
#include "recognition/detectors/DetectionStabilityHistory.h"
#include "recognition/detectors/DocumentQuadDetection.h"
#include "recognition/detectors/DocumentSpecification.h"
#include "recognition/detectors/QuadWithSizeDetector.h"

namespace qzx::detector::Detectors {

struct DocumentDetector {
    struct Settings {
        /// Agreeing consecutive camera detections required.
        std::uint8_t numStableDetectionsThreshold = 1;
        /// Documents searched for, in priority order.
        std::vector<scanner::DocumentSpecification> specifications;
        /// Publish the matched specification's aspect ratio.
        bool useSpecificationAspectRatio = true;
    };

    struct Result : QuadWithSizeDetectorResult {
        /// Copy of the matched specification.
        scanner::DocumentSpecification specification_;
    };

    struct Impl {
        explicit Impl(const Settings&) {}
        void reset() { history.clear(); }

        DocumentQuadDetection detection;
        DetectionStabilityHistory history;
    };

    static constexpr std::uint32_t kDetectorId = 1;

    /// Published corner order for a frame of orientation `orientation`, from
    /// corners found in image axes.
    static Quadrangle orientCorners(const Quadrangle& found, int orientation);
};

}  // namespace qzx::detector::Detectors

namespace qzx {

template <>
bool DetectorImpl<detector::Detectors::DocumentDetector, QuadWithSizeDetector>::detect(RecognitionContext& context);

}  // namespace qzx

namespace qzx::detector::Detectors {

class DocumentDetectorEntity final : public DetectorImpl<DocumentDetector, QuadWithSizeDetector> {
public:
    using DetectorImpl::DetectorImpl;
    const QuadWithSizeDetectorResult& quadWithSizeResult() const override { return result_; }
    const DocumentDetector::Result& result() const { return result_; }
};

}  // namespace qzx::detector::Detectors
