/*
 * Builds four-corner shapes with 16-bit coordinates, tests whether they are usable, and derives
 * areas, midlines, crops and mapping matrices from them. A point on an edge comes from taking the
 * difference of the edge's two corners and stepping a fraction of it from the first, with both
 * results held to 16 bits. The emptiness test works on edge lengths, the degeneracy test on exact
 * integer cross products. The matrix functions convert the corners to floats and leave the solving
 * to OpenCV.
 */
#include "core/imaging/Quadrangle.h"

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace {

using Pt = cv::Point_<short>;

// Corner difference with 16-bit saturation, as cv::Point_<short> subtraction does.
inline Pt diff(const Pt& a, const Pt& b) { return a - b; }

inline double length(const Pt& v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y); }

inline short clampShort(double v) {
    // Casting NaN or an out-of-range double to short is undefined behaviour, so both cases are
    // caught before the cast.
    if (std::isnan(v)) return 0;
    if (v < -32768.0) return -32768;
    if (v > 32767.0) return 32767;
    return static_cast<short>(v);
}

// corner + round(difference * t), ties to even, clamped to 16 bits.
inline Pt along(const Pt& corner, const Pt& d, double t) {
    // The offset is rounded before the corner is added, so a tie depends on the offset alone: 5 *
    // 0.5 = 2.5 gives 2, while 7 * 0.5 = 3.5 gives 4.
    return Pt(clampShort(corner.x + std::nearbyint(d.x * t)), clampShort(corner.y + std::nearbyint(d.y * t)));
}

inline int64_t cross(const Pt& o, const Pt& a, const Pt& b) {
    // Widened before subtracting, because a difference can reach 65535 and a product of two about
    // 4.3e9, beyond 32 bits. Zero means the three points are collinear.
    return (int64_t(a.x) - o.x) * (int64_t(b.y) - o.y) - (int64_t(a.y) - o.y) * (int64_t(b.x) - o.x);
}

std::vector<cv::Point2f> cornersAsFloat(const Quadrangle& q, int count) {
    std::vector<cv::Point2f> pts;
    for (int i = 0; i < count; ++i) pts.emplace_back(q.points_[i].x, q.points_[i].y);
    return pts;
}

}  // namespace

Quadrangle Quadrangle::fromPoints(const cv::Point& ul, const cv::Point& ur, const cv::Point& ll, const cv::Point& lr) {
    const auto s = [](const cv::Point& p) { return Pt(clampShort(p.x), clampShort(p.y)); };
    return Quadrangle(s(ul), s(ur), s(ll), s(lr));
}

Quadrangle Quadrangle::fromSize(int width, int height) {
    return fromPoints({0, 0}, {width, 0}, {0, height}, {width, height});
}

bool Quadrangle::isEmpty() const {
    // Opposite edges are summed, so one of them may have length 0: a triangle with left edge 0 and
    // right edge 5 still passes.
    const double a = length(diff(points_[kLowerLeft], points_[kUpperLeft])) +
                     length(diff(points_[kLowerRight], points_[kUpperRight]));
    if (std::trunc(a) < 2.0) return true;
    const double b = length(diff(points_[kUpperRight], points_[kUpperLeft])) +
                     length(diff(points_[kLowerRight], points_[kLowerLeft]));
    return std::trunc(b) < 2.0;
}

bool Quadrangle::isDegenerate() const {
    const auto& p = points_;
    // These are the four ways to pick three of the four corners.
    return cross(p[0], p[1], p[2]) == 0 || cross(p[0], p[1], p[3]) == 0 || cross(p[0], p[2], p[3]) == 0 ||
           cross(p[1], p[2], p[3]) == 0;
}

namespace mv {

double quadrangleArea(const Quadrangle& q) {
    if (q.isEmpty()) return 0.0;
    std::vector<cv::Point> pts;
    for (const Pt& p : q.points_) pts.emplace_back(p.x, p.y);
    std::vector<cv::Point> hull;
    // The stored order is not a polygon order: the square (0,0), (2,0), (0,2), (2,2) taken as a
    // contour crosses itself and measures 0. The hull orders the corners first and gives 4.
    cv::convexHull(pts, hull);
    return std::fabs(cv::contourArea(hull));
}

LineSegment quadrangleMidline(const Quadrangle& q) {
    const Pt l = along(q.upperLeft(), diff(q.lowerLeft(), q.upperLeft()), 0.5);
    const Pt r = along(q.upperRight(), diff(q.lowerRight(), q.upperRight()), 0.5);
    return LineSegment(cv::Point(l.x, l.y), cv::Point(r.x, r.y));
}

Quadrangle cropQuadrangleHorizontally(const Quadrangle& q, double t0, double t1) {
    const Pt top = diff(q.upperRight(), q.upperLeft());
    const Pt bottom = diff(q.lowerRight(), q.lowerLeft());
    // With a top edge from x = 10 to x = 110, t0 = 0.25 and t1 = 0.75 give new upper corners at 35
    // and 85.
    return Quadrangle(along(q.upperLeft(), top, t0), along(q.upperLeft(), top, t1), along(q.lowerLeft(), bottom, t0),
                      along(q.lowerLeft(), bottom, t1));
}

Quadrangle cropQuadrangleVertically(const Quadrangle& q, double t0, double t1) {
    const Pt left = diff(q.lowerLeft(), q.upperLeft());
    const Pt right = diff(q.lowerRight(), q.upperRight());
    return Quadrangle(along(q.upperLeft(), left, t0), along(q.upperRight(), right, t0), along(q.upperLeft(), left, t1),
                      along(q.upperRight(), right, t1));
}

cv::Mat perspectiveTransform(const Quadrangle& source, const Quadrangle& destination) {
    // Both lists use the same corner order, which is what pairs each source corner with its
    // destination.
    const std::vector<cv::Point2f> s = cornersAsFloat(source, 4), d = cornersAsFloat(destination, 4);
    return cv::getPerspectiveTransform(s.data(), d.data());
}

cv::Mat affineTransform(const cv::Point_<short> source[3], const cv::Point_<short> destination[3]) {
    cv::Point2f s[3], d[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = cv::Point2f(source[i].x, source[i].y);
        d[i] = cv::Point2f(destination[i].x, destination[i].y);
    }
    return cv::getAffineTransform(s, d);
}

}  // namespace mv
