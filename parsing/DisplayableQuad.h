#pragma once
// Detection records handed to the recognizer delegate for display: a located
// quadrangle, or a set of points.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/Quadrangle.h"

namespace qzx {

/// A located quadrangle for display.
struct DisplayableQuad {
    /// Frame-to-screen transform (the delegate's computeScreenTransform).
    cv::Matx33d transform = cv::Matx33d::zeros();
    std::uint8_t detectionCode = 0;
    /// 0 nothing found, 1 a successful detection; detectors may pass their
    /// own codes up to 7.
    std::uint8_t detectionStatus = 0;
    Quadrangle quadrangle;
};

/// A set of points for display.
struct DisplayablePoints {
    cv::Matx33d transform = cv::Matx33d::zeros();
    std::uint8_t detectionCode = 0;
    std::uint8_t detectionStatus = 0;
    std::vector<cv::Point> points;
    std::uint8_t pointsFlag = 0;
};

}  // namespace qzx
