/*
 * Computes the pixel height of a region's straightened image by visiting the policy variant. The
 * visitor combines the region's height fraction with the detected quadrangle's side lengths or the
 * physical height, depending on the policy. Automatic scaling passes its measurements on to a free
 * function that needs no detection result.
 */
#include "recognition/templating/DewarpPolicy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "recognition/detectors/DocumentGeometry.h"

namespace qzx::templating {
namespace {

/// Rounds half away from zero into the int32 range; NaN gives 0.
std::int32_t roundToInt(float v) {
    if (!std::isfinite(v)) return std::isnan(v) ? 0 : (v > 0 ? std::numeric_limits<std::int32_t>::max() : 0);
    const float r = std::round(v);
    // This is the largest float below 2^31. The int32 maximum has no exact float, so the limit is
    // tested here, before a cast that would be undefined beyond it.
    if (r >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(r);
}

// Visitor with one overload per policy; a new alternative in DewarpPolicy does not compile until
// it gets one here. It holds the detection by reference and so must not outlive it.
struct HeightOf {
    const QuadWithSizeDetectorResult& detection;
    float locH;

    float left() const {
        const Quadrangle& q = detection.detectionLocation_;
        return saturatedCornerDistance(q.upperLeft(), q.lowerLeft());
    }
    float right() const {
        const Quadrangle& q = detection.detectionLocation_;
        return saturatedCornerDistance(q.upperRight(), q.lowerRight());
    }

    std::int32_t operator()(const std::monostate&) const { return 0; }
    std::int32_t operator()(const dewarpPolicies::Fixed& p) const { return p.dewarpHeight_; }
    std::int32_t operator()(const dewarpPolicies::NoUpScaling& p) const {
        // The shorter side decides: sides of 200 and 180 with locH 0.5 give 100 and 90, so n
        // starts at 90 before the limits apply.
        const std::int32_t a = roundToInt(left() * locH);
        const std::int32_t b = roundToInt(right() * locH);
        auto n = std::min(std::uint32_t(a), std::uint32_t(b));
        if (n >= p.maxAllowedDewarpHeight_) n = p.maxAllowedDewarpHeight_;
        if (n <= p.minAllowedDewarpHeight_) n = p.minAllowedDewarpHeight_;
        return std::int32_t(n);
    }
    std::int32_t operator()(const dewarpPolicies::DPIBased& p) const {
        // A document 2 inches tall at 300 dpi with locH 0.25 gives 150.
        return std::max(0, roundToInt(detection.physicalHeightInInches_ * float(p.dpi_) * locH));
    }
    std::int32_t operator()(const dewarpPolicies::AutomaticScaling& p) const {
        // An unknown network has no character-height range.
        const ocr::DeepOcrInputGeometry range =
            p.model_ < ocr::kDeepOcrModelCount
                ? ocr::deepModelInfo(static_cast<ocr::DeepOcrModel>(p.model_)).geometry
                : ocr::DeepOcrInputGeometry{};
        return automaticScalingHeight(locH, left(), right(), p.charHeight_, range);
    }
};

}  // namespace

std::int32_t automaticScalingHeight(float locH, float leftSide, float rightSide, float charHeight,
                                    const ocr::DeepOcrInputGeometry& range) {
    // A region of no height (or a non-number) has nothing to straighten.
    if (!(locH > 0.0f) || !std::isfinite(locH)) return 0;
    // With locH 0.1, sides 500 and 520 and charHeight 20, n is 50 and e is 20. A maximum of 16
    // then shrinks the height to 50 * 16 / 20 = 40, while a minimum of 30 raises it to 75.
    const float n = std::min(locH * std::round(leftSide), locH * std::round(rightSide));
    const float e = std::round(n * charHeight / (locH * 500.0f));
    float height = n;
    // An estimated character height of 0 (or below) and a network without a
    // bound leave the height unscaled.
    if (e > 0.0f && std::isfinite(e)) {
        if (range.maximalCharHeight > 0 && e > float(range.maximalCharHeight))
            height = n * float(range.maximalCharHeight) / e;
        else if (range.minimalCharHeight > 0 && e < float(range.minimalCharHeight))
            height = n * float(range.minimalCharHeight) / e;
    }
    return std::max(0, roundToInt(height));
}

std::int32_t computeDewarpHeight(const DewarpPolicy& policy, const QuadWithSizeDetectorResult& detection,
                                 const cv::Rect_<float>& location) {
    return std::visit(HeightOf{detection, location.height}, policy);
}

}  // namespace qzx::templating
