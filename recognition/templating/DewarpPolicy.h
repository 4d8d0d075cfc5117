#pragma once
// How tall the straightened image of a templating region is: the policies an
// application picks per processor group, and the height each one gives.

#include <cstdint>
#include <variant>

#include <opencv2/core.hpp>

#include "ocr/deep/DeepOcrModel.h"
#include "recognition/detectors/QuadWithSizeDetector.h"

namespace qzx::templating {
namespace dewarpPolicies {

/// Always the same height.
struct Fixed {
    std::uint16_t dewarpHeight_ = 0;
};
/// The region's own height in frame pixels, limited to [min, max]; the
/// minimum wins when the two limits cross.
struct NoUpScaling {
    std::uint16_t maxAllowedDewarpHeight_ = 0;
    std::uint16_t minAllowedDewarpHeight_ = 0;
};
/// The region's physical height at this resolution.
struct DPIBased {
    std::uint16_t dpi_ = 0;
};
/// Scales so that characters of the expected height (in 1/500 of the
/// document's height) fit the character-height range of an OCR network.
struct AutomaticScaling {
    float charHeight_ = 0.0f;
    std::uint8_t model_ = 0;
};

}  // namespace dewarpPolicies

using DewarpPolicy = std::variant<std::monostate, dewarpPolicies::Fixed, dewarpPolicies::NoUpScaling,
                                  dewarpPolicies::DPIBased, dewarpPolicies::AutomaticScaling>;

/// Target height in pixels of a region's straightened image; `location` is
/// the region as fractions of the document. 0 means no usable height (no
/// policy, or a region of no height under automatic scaling).
std::int32_t computeDewarpHeight(const DewarpPolicy& policy, const QuadWithSizeDetectorResult& detection,
                                 const cv::Rect_<float>& location);

/// The automatic policy's height for a region `locationHeight` of the
/// document tall whose left and right sides measure the given lengths: the
/// region's height n is scaled so that the estimated character height
/// e = round(n * charHeight / (locationHeight * 500)) lands in the network's
/// character-height range. A bound that is not positive means no bound; e of
/// 0 leaves n unscaled; a location height that is not positive gives 0.
std::int32_t automaticScalingHeight(float locationHeight, float leftSide, float rightSide, float charHeight,
                                    const ocr::DeepOcrInputGeometry& range);

}  // namespace qzx::templating
