/*
 * Judges whether a detector's latest quadrangles agree closely enough to be reported. push appends
 * one detection; isStable then walks the pairs from newest to oldest through agree, which tests
 * tag, area, centre, midline direction and corner angles in turn and stops at the first mismatch.
 * Both work on entries_ and take the threshold as an argument, so a caller pushes first and then
 * asks with the same value.
 */
#include "recognition/detectors/DetectionStabilityHistory.h"

#include <array>
#include <cmath>

#include "core/imaging/Line.h"

namespace qzx {

namespace {

constexpr float kTagTolerance = 1e-5f;
constexpr double kAreaTolerance = double(0.1f);
constexpr double kCentreShiftAreaFraction = double(0.2f);
constexpr float kDirectionTolerance = 0.05f;
constexpr float kCornerCosineGrowth = 0.05f;
constexpr float kFixedProduct = 1.0f / 4294967296.0f;  // 2^-32: product of two 16.16 values

using Pt = cv::Point_<short>;

inline cv::Point unit(const Pt& from, const Pt& to) { return mv::normalizeDirection(int(to.x) - from.x, int(to.y) - from.y); }

inline float dot(const cv::Point& a, const cv::Point& b) {
    // A 16.16 component of 1.0 is 65536, so one product reaches 2^32 and needs 64 bits; the scale
    // brings it back to 1.0.
    return float(std::int64_t(a.x) * b.x + std::int64_t(a.y) * b.y) * kFixedProduct;
}

// Cosines at the upper-right, lower-right, lower-left and upper-left corners.
std::array<float, 4> cornerCosines(const Quadrangle& q) {
    const Pt &ul = q.upperLeft(), &ur = q.upperRight(), &ll = q.lowerLeft(), &lr = q.lowerRight();
    return {dot(unit(ul, ur), unit(lr, ur)), dot(unit(ur, lr), unit(ll, lr)), dot(unit(lr, ll), unit(ul, ll)),
            dot(unit(ll, ul), unit(ur, ul))};
}

inline cv::Point centre(const Quadrangle& q) {
    int x = 0, y = 0;
    for (const Pt& p : q.points_) {
        x += p.x;
        y += p.y;
    }
    return {x / 4, y / 4};
}

}  // namespace

void DetectionStabilityHistory::push(const Quadrangle& quad, std::uint8_t threshold, float tag) {
    // At most one entry leaves per push, so a constant threshold of 3 settles at three entries.
    // The empty check keeps threshold 0 from popping an empty deque.
    if (!entries_.empty() && entries_.size() >= threshold) entries_.pop_front();
    entries_.push_back(Entry{quad, tag});
}

bool DetectionStabilityHistory::agree(const Entry& older, const Entry& newer) {
    if (!(std::fabs(newer.tag - older.tag) <= kTagTolerance)) return false;

    const double areaA = mv::quadrangleArea(older.quad), areaB = mv::quadrangleArea(newer.quad);
    // An empty older quadrangle gives an infinite or undefined ratio: no agreement.
    if (!(std::fabs(areaB / areaA - 1.0) <= kAreaTolerance)) return false;

    const cv::Point ca = centre(older.quad), cb = centre(newer.quad);
    const double shift = std::hypot(double(cb.x) - ca.x, double(cb.y) - ca.y);
    // For a newer area of 50000 the centres may lie sqrt(10000) = 100 pixels apart.
    if (shift > std::sqrt(kCentreShiftAreaFraction * areaB)) return false;

    const float d = dot(mv::quadrangleMidline(older.quad).direction(), mv::quadrangleMidline(newer.quad).direction());
    if (!(std::fabs(d - 1.0f) <= kDirectionTolerance)) return false;

    const std::array<float, 4> cosA = cornerCosines(older.quad), cosB = cornerCosines(newer.quad);
    // Only growth fails: a corner closing from 90 to 87 degrees raises its cosine from 0 to about
    // 0.052, while one that opens passes this test.
    for (int i = 0; i < 4; ++i)
        if (cosB[i] - cosA[i] >= kCornerCosineGrowth) return false;
    return true;
}

bool DetectionStabilityHistory::isStable(std::uint8_t threshold) {
    if (entries_.empty() || entries_.size() < threshold) return false;
    if (entries_.size() == 1) return true;
    for (std::size_t i = entries_.size() - 1; i >= 1; --i) {
        if (!agree(entries_[i - 1], entries_[i])) {
            // Entries from i on have agreed with each other and start the next run. With four
            // entries and a mismatch between 1 and 2, i is 2 and two entries remain.
            entries_.erase(entries_.begin(), entries_.begin() + std::ptrdiff_t(i));
            return false;
        }
    }
    return true;
}

}  // namespace qzx
