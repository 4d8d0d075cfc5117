/*
 * Turns the detector's raw corner values into a quadrangle, then judges it for position, size and,
 * against an earlier one, movement. Requested margins become the region to straighten. No function
 * keeps state, so each result depends on its arguments alone.
 */
#include "recognition/DocumentCaptureGeometry.h"

#include <algorithm>
#include <cmath>

#include "recognition/detectors/DocumentGeometry.h"

namespace qzx {

std::optional<Quadrangle> captureCornersFromDetection(const float (&values)[8]) {
    cv::Point_<short> p[4];
    for (int i = 0; i < 4; ++i) {
        const float x = values[2 * i], y = values[2 * i + 1];
        if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
        p[i] = {short(std::clamp(std::round(x), -32768.0f, 32767.0f)),
                short(std::clamp(std::round(y), -32768.0f, 32767.0f))};
    }
    // The values go round the document while Quadrangle takes its corners row by row, so the last
    // two change places.
    return Quadrangle(p[0], p[1], p[3], p[2]);
}

CaptureStatus captureDetectionStatus(cv::Size frameSize, const Quadrangle& corners, float minDocumentScale) {
    const int w = std::clamp(frameSize.width, 0, 32767), h = std::clamp(frameSize.height, 0, 32767);
    if (w == 0 || h == 0 || !isQuadInsideImage(std::int16_t(w), std::int16_t(h), corners))
        return CaptureStatus::PartlyOutside;
    const float shorter = std::min(saturatedCornerDistance(corners.upperLeft(), corners.lowerLeft()),
                                   saturatedCornerDistance(corners.upperRight(), corners.lowerRight()));
    return shorter / float(std::min(w, h)) >= minDocumentScale ? CaptureStatus::Accepted : CaptureStatus::TooSmall;
}

bool captureAtRest(const Quadrangle& older, const Quadrangle& newer) {
    const QuadMeanSides sides = quadMeanSides(newer);
    // In single precision, where 0.02 x 500 is 10 exactly.
    const float allowed = kRestingCornerShift * float(std::min(sides.width, sides.height));
    // A diagonal move counts by its length: with 10 allowed, a shift of (6, 8) still rests and one
    // of (6, 9) does not.
    for (int i = 0; i < 4; ++i) {
        const double dx = double(newer.points_[i].x) - older.points_[i].x;
        const double dy = double(newer.points_[i].y) - older.points_[i].y;
        if (std::hypot(dx, dy) > allowed) return false;
    }
    return true;
}

// Margins {0.1, 0.2, 0.3, 0.4} give x -0.4, y -0.1, width 1.6 and height 1.4.
std::array<float, 4> captureRegion(const std::optional<std::array<float, 4>>& extensions) {
    if (!extensions) return {0.0f, 0.0f, 1.0f, 1.0f};
    const auto& e = *extensions;
    return {-e[3], -e[0], e[3] + e[1] + 1.0f, e[0] + e[2] + 1.0f};
}

}  // namespace qzx
