#pragma once
// A 2-D affine transform in the row-vector convention of the phone's
// graphics: a point (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty).
// `t1.concat(t2)` applies t1 first, then t2.

#include <opencv2/core/types.hpp>

namespace plat {

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    /// A turn by `radians`; positive turns +x towards +y (clockwise on a
    /// screen whose y axis points down).
    static AffineTransform rotation(double radians);

    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    /// This transform followed by `next`.
    AffineTransform concat(const AffineTransform& next) const;
    /// The inverse; identity when the transform is not invertible.
    AffineTransform inverted() const;
    /// The determinant of the linear part.
    double determinant() const { return a * d - b * c; }

    cv::Point2d apply(cv::Point2d p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// Applies the linear part only (for offsets and sizes).
    cv::Point2d applyToVector(cv::Point2d v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    /// The axis-aligned box around the transformed corners of `r`.
    cv::Rect2d applyToRect(const cv::Rect2d& r) const;

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

}  // namespace plat
