/*
 * Turns a rectangle in view coordinates into fractions of the bounds, after giving both rectangles
 * non-negative sizes. Results are not clamped, so a frame reaching outside the bounds gives values
 * below 0 or above 1.
 */
#include "CommonFramework/API/Runner/QZVScanningRegion.h"

#include <cmath>

namespace {

// The same rectangle with a non-negative width and height.
cv::Rect2d standardized(const cv::Rect2d& r) {
    cv::Rect2d s = r;
    // The origin moves to the opposite edge before the sign flips: x 10 with width -4 becomes x 6
    // with width 4.
    if (s.width < 0) {
        s.x += s.width;
        s.width = -s.width;
    }
    if (s.height < 0) {
        s.y += s.height;
        s.height = -s.height;
    }
    return s;
}

bool finite(const cv::Rect2d& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

cv::Rect2d QZVscanningRegionForFrameInBounds(const cv::Rect2d& frame, const cv::Rect2d& bounds) {
    const cv::Rect2d f = standardized(frame);
    const cv::Rect2d b = standardized(bounds);
    if (!finite(b) || !(b.width > 0) || !(b.height > 0)) return {0, 0, 0, 0};
    // Frame {20, 10, 50, 40} in bounds {10, 0, 100, 80} gives {0.1, 0.125, 0.5, 0.5}.
    return {(f.x - b.x) / b.width, (f.y - b.y) / b.height, f.width / b.width, f.height / b.height};
}
