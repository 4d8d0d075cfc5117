#pragma once
// Four corners of a located document, zone or field in frame pixels, and
// the small operations performed on them.

#include <array>

#include <opencv2/core.hpp>

#include "core/imaging/Line.h"

/// Corners in the order upper-left, upper-right, lower-left, lower-right
/// (not a polygon order). The default quadrangle is all zero and empty.
struct Quadrangle {
    enum Corner { kUpperLeft = 0, kUpperRight = 1, kLowerLeft = 2, kLowerRight = 3 };

    Quadrangle() = default;
    Quadrangle(const cv::Point_<short>& upperLeft, const cv::Point_<short>& upperRight,
               const cv::Point_<short>& lowerLeft, const cv::Point_<short>& lowerRight)
        : points_{upperLeft, upperRight, lowerLeft, lowerRight} {}
    /// From integer points, each coordinate clamped to the 16-bit range.
    static Quadrangle fromPoints(const cv::Point& upperLeft, const cv::Point& upperRight, const cv::Point& lowerLeft,
                                 const cv::Point& lowerRight);
    /// The rectangle (0, 0), (width, 0), (0, height), (width, height).
    static Quadrangle fromSize(int width, int height);

    const cv::Point_<short>& upperLeft() const { return points_[kUpperLeft]; }
    const cv::Point_<short>& upperRight() const { return points_[kUpperRight]; }
    const cv::Point_<short>& lowerLeft() const { return points_[kLowerLeft]; }
    const cv::Point_<short>& lowerRight() const { return points_[kLowerRight]; }

    /// Empty unless both the left and right edges together and the top and
    /// bottom edges together measure at least 2 pixels.
    bool isEmpty() const;

    /// True when three of the corners lie on one line (coincident corners
    /// included): no perspective mapping to or from such a quadrangle exists.
    bool isDegenerate() const;

    bool operator==(const Quadrangle& o) const { return points_ == o.points_; }
    bool operator!=(const Quadrangle& o) const { return !(*this == o); }

    std::array<cv::Point_<short>, 4> points_{};
};

namespace mv {

/// Area of the convex hull of the corners; 0 for an empty quadrangle.
double quadrangleArea(const Quadrangle& q);

/// Segment from the middle of the left edge to the middle of the right edge.
LineSegment quadrangleMidline(const Quadrangle& q);

/// The part between relative positions t0 and t1 along the top and bottom
/// edges. Values outside [0, 1] extrapolate; results clamp to 16 bits.
Quadrangle cropQuadrangleHorizontally(const Quadrangle& q, double t0, double t1);

/// The part between relative positions t0 and t1 along the left and right
/// edges.
Quadrangle cropQuadrangleVertically(const Quadrangle& q, double t0, double t1);

/// 3 x 3 matrix of doubles mapping the corners of `source` onto those of
/// `destination`. The result of degenerate corner sets is whatever the
/// solver gives; test Quadrangle::isDegenerate first where that matters.
cv::Mat perspectiveTransform(const Quadrangle& source, const Quadrangle& destination);

/// 2 x 3 matrix of doubles mapping the first three source points onto the
/// first three destination points.
cv::Mat affineTransform(const cv::Point_<short> source[3], const cv::Point_<short> destination[3]);

}  // namespace mv
