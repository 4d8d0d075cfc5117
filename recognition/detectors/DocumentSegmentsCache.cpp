/*
 * Matches a region by origin and size, value by value, so one that merely lies inside the searched
 * region is not covered.
 */
#include "recognition/detectors/DocumentSegmentsCache.h"

#include <cmath>

namespace qzx {

namespace {

constexpr float kRegionTolerance = 1e-6f;

inline bool near(float a, float b) { return std::fabs(a - b) <= kRegionTolerance; }

}  // namespace

bool DocumentSegmentsCache::covers(const cv::Rect2f& r) const {
    return near(region_.x, r.x) && near(region_.y, r.y) && near(region_.width, r.width) &&
           near(region_.height, r.height);
}

}  // namespace qzx
