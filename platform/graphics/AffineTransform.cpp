/*
 * Builds, combines and inverts transforms as plain values, without shared state.
 */
#include "platform/graphics/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace plat {

AffineTransform AffineTransform::rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& n) const {
    // The old translation passes through n's linear part: translation(1, 0) then scaling(2, 2)
    // gives tx = 2.
    return {a * n.a + b * n.c,           a * n.b + b * n.d,           c * n.a + d * n.c,
            c * n.b + d * n.d,           tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
}

AffineTransform AffineTransform::inverted() const {
    const double det = determinant();
    // Guards the divisions below against zero and overflow.
    if (det == 0 || !std::isfinite(det)) return identity();
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // Chosen so that (tx, ty) maps back to the origin.
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

cv::Rect2d AffineTransform::applyToRect(const cv::Rect2d& r) const {
    // Under rotation any corner can become an extreme, so two opposite ones would not do.
    const cv::Point2d corners[4] = {apply({r.x, r.y}), apply({r.x + r.width, r.y}), apply({r.x, r.y + r.height}),
                                    apply({r.x + r.width, r.y + r.height})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const auto& p : corners) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace plat
