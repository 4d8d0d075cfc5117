#pragma once
// A two-dimensional affine transform: (x, y) maps to
// (a x + c y + tx, b x + d y + ty). The default transform is all zero;
// identity() is the neutral one.

#include <cmath>
#include <optional>

#include <opencv2/core.hpp>

struct QZVAffineTransform {
    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;
    double tx = 0;
    double ty = 0;

    static constexpr QZVAffineTransform identity() { return {1, 0, 0, 1, 0, 0}; }
    static constexpr QZVAffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static constexpr QZVAffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

    /// From the first two rows of a row-major 3 x 3 matrix:
    /// a = m00, b = m10, c = m01, d = m11, tx = m02, ty = m12.
    static QZVAffineTransform fromMatrix(const cv::Matx33d& m) {
        return {m(0, 0), m(1, 0), m(0, 1), m(1, 1), m(0, 2), m(1, 2)};
    }
    /// Rows (a, c, tx), (b, d, ty), (0, 0, 1).
    cv::Matx33d matrix() const { return cv::Matx33d(a, c, tx, b, d, ty, 0, 0, 1); }

    cv::Point2d apply(const cv::Point2d& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

    /// This transform first, then `next`.
    QZVAffineTransform concat(const QZVAffineTransform& next) const {
        return {a * next.a + b * next.c,           a * next.b + b * next.d,
                c * next.a + d * next.c,           c * next.b + d * next.d,
                tx * next.a + ty * next.c + next.tx, tx * next.b + ty * next.d + next.ty};
    }

    /// The inverse; none when the linear part is singular.
    std::optional<QZVAffineTransform> inverted() const {
        const double det = a * d - b * c;
        if (det == 0 || !std::isfinite(det)) return std::nullopt;
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return QZVAffineTransform{ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
    }

    bool operator==(const QZVAffineTransform&) const = default;
};
