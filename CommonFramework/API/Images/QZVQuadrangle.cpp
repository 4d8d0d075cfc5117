/*
 * Holds four named corners and renames them when the shape is seen from another side. Native
 * quadrangles pass through fixRotation() on construction, while corners given as points keep their
 * names. A transformation leaves the source alone and builds a new object through the point
 * constructor, so its names come from the translation test and not from fixRotation().
 */
#include "CommonFramework/API/Images/QZVQuadrangle.h"

#include <cmath>
#include <cstdio>

namespace {

cv::Point2d toPoint(const cv::Point_<short>& p) { return {double(p.x), double(p.y)}; }

}  // namespace

QZVQuadrangle::QZVQuadrangle(const Quadrangle& quadrangle)
    : upperLeft_(toPoint(quadrangle.upperLeft())),
      upperRight_(toPoint(quadrangle.upperRight())),
      lowerLeft_(toPoint(quadrangle.lowerLeft())),
      lowerRight_(toPoint(quadrangle.lowerRight())) {
    fixRotation();
}

QZVQuadrangle::QZVQuadrangle(const cv::Point2d& upperLeft, const cv::Point2d& upperRight,
                             const cv::Point2d& lowerLeft, const cv::Point2d& lowerRight)
    : upperLeft_(upperLeft), upperRight_(upperRight), lowerLeft_(lowerLeft), lowerRight_(lowerRight) {}

void QZVQuadrangle::fixRotation() {
    if (std::abs(lowerLeft_.y - upperLeft_.y) <= std::abs(lowerLeft_.x - upperLeft_.x)) return;
    // Copies are needed because each corner is overwritten while others still read it. With ul
    // (0,0), ur (10,0), ll (0,5), lr (10,5) the left edge is vertical and the else branch gives ul
    // (0,5), ur (0,0), ll (10,5), lr (10,0).
    const cv::Point2d ul = upperLeft_, ur = upperRight_, ll = lowerLeft_, lr = lowerRight_;
    if (ul.x > ur.x) {
        upperLeft_ = ur;
        upperRight_ = lr;
        lowerRight_ = ll;
        lowerLeft_ = ul;
    } else {
        upperLeft_ = ll;
        lowerLeft_ = lr;
        lowerRight_ = ur;
        upperRight_ = ul;
    }
}

std::shared_ptr<QZVQuadrangle> QZVQuadrangle::quadrangleWithTransformation(const QZVAffineTransform& t) const {
    const cv::Point2d ul = t.apply(upperLeft_), ur = t.apply(upperRight_), ll = t.apply(lowerLeft_),
                      lr = t.apply(lowerRight_);
    // The constructor takes ul, ur, ll, lr, so here the mapped lower-left becomes upper-left. ty
    // is tested first and wins when tx is positive too.
    if (t.ty > 0) return std::make_shared<QZVQuadrangle>(ll, ul, lr, ur);
    if (t.tx >= 0.0001) return std::make_shared<QZVQuadrangle>(ul, ur, ll, lr);
    return std::make_shared<QZVQuadrangle>(ur, lr, ul, ll);
}

std::vector<cv::Point2d> QZVQuadrangle::toPointsArray() const {
    return {upperLeft_, upperRight_, lowerLeft_, lowerRight_};
}

cv::Point2d QZVQuadrangle::center() const {
    return {(upperLeft_.x + upperRight_.x + lowerLeft_.x + lowerRight_.x) / 4,
            (upperLeft_.y + upperRight_.y + lowerLeft_.y + lowerRight_.y) / 4};
}

std::string QZVQuadrangle::description() const {
    char text[256];
    std::snprintf(text, sizeof text, "[(%.0f, %.0f); (%.0f, %.0f); (%.0f, %.0f); (%.0f, %.0f)]", upperLeft_.x,
                  upperLeft_.y, upperRight_.x, upperRight_.y, lowerLeft_.x, lowerLeft_.y, lowerRight_.x,
                  lowerRight_.y);
    return text;
}
