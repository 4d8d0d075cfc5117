/*
 * Stores the characters of a text line and computes its mean, medians and straightness on first
 * request. add() and merge() append the data and drop the cached values, so the next request
 * recomputes them. The data fields are public, and code that changes them directly would leave
 * stale statistics behind.
 */
#include "recognition/detectors/MrzTextLine.h"

#include <algorithm>
#include <cmath>

namespace qzx {

namespace {

// Takes a copy because nth_element reorders its input. With an even count it picks the higher
// middle value: 8, 9, 11, 12 give 11.
float upperMedian(std::vector<float> values) {
    if (values.empty()) return 0.0f;
    const std::size_t k = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

}  // namespace

// Members form a set while the other containers are lists, so adding the same member twice raises
// count() once but stores its centre and size twice.
void MrzTextLine::add(std::uint32_t member, const cv::Point& centre, float height, float width) {
    members.insert(member);
    centres.push_back(centre);
    heights.push_back(height);
    widths.push_back(width);
    invalidate();
}

// The other line must be a different object, since a vector cannot insert a range of its own
// elements.
void MrzTextLine::merge(const MrzTextLine& other) {
    members.insert(other.members.begin(), other.members.end());
    centres.insert(centres.end(), other.centres.begin(), other.centres.end());
    heights.insert(heights.end(), other.heights.begin(), other.heights.end());
    widths.insert(widths.end(), other.widths.begin(), other.widths.end());
    invalidate();
}

cv::Point2f MrzTextLine::mean() {
    if (!meanCached) {
        float sx = 0.0f, sy = 0.0f;
        for (const cv::Point& c : centres) {
            sx += float(c.x);
            sy += float(c.y);
        }
        // An empty line divides by 1 and yields (0, 0).
        const float n = centres.empty() ? 1.0f : float(centres.size());
        meanValue = {sx / n, sy / n};
        meanCached = true;
    }
    return meanValue;
}

float MrzTextLine::medianHeight() {
    if (!medianHeightCached) {
        medianHeightValue = upperMedian(heights);
        medianHeightCached = true;
    }
    return medianHeightValue;
}

float MrzTextLine::medianWidth() {
    if (!medianWidthCached) {
        medianWidthValue = upperMedian(widths);
        medianWidthCached = true;
    }
    return medianWidthValue;
}

float MrzTextLine::straightness() {
    if (straightnessCached) return straightnessValue;
    // Marked as cached before the value is settled, so that the early returns below are cached as
    // well.
    straightnessCached = true;
    const std::size_t n = centres.size();
    straightnessValue = 1.0f;
    if (n <= 2) return straightnessValue;
    const cv::Point2f m = mean();
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (const cv::Point& c : centres) {
        const double dx = double(c.x) - m.x, dy = double(c.y) - m.y;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const double varX = sxx / double(n), varY = syy / double(n);
    // A nearly level or upright line has almost no spread on one axis, and its correlation would
    // reflect noise, so it counts as straight. This also keeps the divisor below above zero.
    if (varY < 1.0 || varX < 1.0) return straightnessValue;
    // The variance is compared with the plain height: a median height of 16 asks for a standard
    // deviation of at least 4 pixels.
    if (varY < medianHeight()) return straightnessValue;
    if (varX < medianWidth()) return straightnessValue;
    straightnessValue = float(sxy / std::sqrt(sxx * syy));
    return straightnessValue;
}

}  // namespace qzx
