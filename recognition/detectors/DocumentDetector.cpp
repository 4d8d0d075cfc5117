/*
 * Turns the quadrangle search's answer for one frame into the published detector result. The
 * answer's corners are first reordered for the frame's orientation; on camera frames they must
 * then pass the stability history, while a still image skips it. Only after that are code, status,
 * location and specification written to result_. The return value reports cancellation, not
 * whether a document was found.
 */
#include "recognition/detectors/DocumentDetector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/imaging/ICameraFrame.h"
#include "parsing/RecognitionContext.h"
#include "recognition/detectors/DocumentGeometry.h"

namespace qzx {

namespace detector::Detectors {

// Relabels corners without moving them. With corners stored as upper-left, upper-right,
// lower-left, lower-right, case 0 makes the old lower-left the new upper-left, case 2 is the
// opposite quarter turn and case 3 a half turn.
Quadrangle DocumentDetector::orientCorners(const Quadrangle& q, int orientation) {
    const auto& p = q.points_;
    switch (orientation) {
        case 0:
            return Quadrangle(p[2], p[0], p[3], p[1]);
        case 2:
            return Quadrangle(p[1], p[3], p[0], p[2]);
        case 3:
            return Quadrangle(p[3], p[2], p[1], p[0]);
        default:
            return q;
    }
}

}  // namespace detector::Detectors

namespace {

// A ratio as f32; values beyond the f32 range saturate instead of being undefined.
inline float ratioAsFloat(double v) {
    return float(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
}

}  // namespace

template <>
bool DetectorImpl<detector::Detectors::DocumentDetector, QuadWithSizeDetector>::detect(RecognitionContext& context) {
    using detector::Detectors::DocumentDetector;
    if (!pImpl_) return context.isCancelled();

    // The settings are read on every frame, so a change of the list can never
    // leave the pipeline with stale pointers.
    std::vector<const scanner::DocumentSpecification*> documents;
    documents.reserve(settings_.specifications.size());
    // These pointers refer into settings_, so the list must not change until the frame is done.
    for (const scanner::DocumentSpecification& s : settings_.specifications) documents.push_back(&s);

    const DocumentQuadDetection::Answer answer = pImpl_->detection.detect(context, documents);
    // Resets only code and status; location and specification keep their earlier values, so the
    // code has to be checked before they are read.
    const auto nothing = [&] {
        result_.detectionCode_ = Result::kNothingDetected;
        result_.detectionStatus_ = Result::kFailure;
        return context.isCancelled();
    };
    if (!answer.found || answer.specification == nullptr) return nothing();

    const Quadrangle quad = DocumentDetector::orientCorners(answer.quadrangle, answer.orientation);
    const scanner::DocumentSpecification& document = *answer.specification;
    mv::ICameraFrame& frame = *context.cameraFrame_;
    if (!frame.isStillImage()) {
        const std::uint8_t threshold = settings_.numStableDetectionsThreshold;
        // Pushed after reordering, so entries are compared corner by corner in published order. A
        // frame without a detection has already returned and leaves the history unchanged.
        pImpl_->history.push(quad, threshold, ratioAsFloat(document.aspectRatio_));
        if (!pImpl_->history.isStable(threshold)) return nothing();
    }

    result_.detectionCode_ = Result::kDocumentDetected;
    const cv::Size size = frame.size();
    // Capped before narrowing, since a larger size would not fit the 16-bit parameters of
    // isQuadInsideImage.
    const auto w = std::int16_t(std::min(size.width, 32767));
    const auto h = std::int16_t(std::min(size.height, 32767));
    result_.detectionStatus_ = isQuadInsideImage(w, h, quad) ? Result::kSuccess : Result::kPartlyOutside;
    result_.detectionLocation_ = quad;
    result_.specification_ = document;
    result_.physicalHeightInInches_ = document.physicalHeightInInches_;
    if (settings_.useSpecificationAspectRatio) result_.aspectRatio_ = ratioAsFloat(document.aspectRatio_);
    return context.isCancelled();
}

}  // namespace qzx
