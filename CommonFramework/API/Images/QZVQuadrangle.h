#pragma once
// The public four-corner value: a located document, a detection or the
// position of a result, with corners in the order upper-left, upper-right,
// lower-left, lower-right.

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "CommonFramework/API/Images/QZVAffineTransform.h"
#include "CommonFramework/API/Runner/QZVDisplayableObject.h"
#include "core/imaging/Quadrangle.h"

class QZVQuadrangle : public QZVDisplayableObject {
public:
    /// All four corners at (0, 0).
    QZVQuadrangle() = default;
    /// The corners of a native quadrangle, relabelled by fixRotation().
    explicit QZVQuadrangle(const Quadrangle& quadrangle);
    /// The four corners as given, never relabelled.
    QZVQuadrangle(const cv::Point2d& upperLeft, const cv::Point2d& upperRight, const cv::Point2d& lowerLeft,
                  const cv::Point2d& lowerRight);

    const cv::Point2d& upperLeft() const { return upperLeft_; }
    const cv::Point2d& upperRight() const { return upperRight_; }
    const cv::Point2d& lowerLeft() const { return lowerLeft_; }
    const cv::Point2d& lowerRight() const { return lowerRight_; }
    void setUpperLeft(const cv::Point2d& p) { upperLeft_ = p; }
    void setUpperRight(const cv::Point2d& p) { upperRight_ = p; }
    void setLowerLeft(const cv::Point2d& p) { lowerLeft_ = p; }
    void setLowerRight(const cv::Point2d& p) { lowerRight_ = p; }

    /// Relabels the corners of a quadrangle taken from frame coordinates
    /// whose left edge is steeper than it is wide: a quadrangle that lies on
    /// its side gets the corner names of its upright form.
    void fixRotation();

    /// A new quadrangle of the mapped corners, labelled by the transform's
    /// translation: ty > 0 names them as after a quarter turn one way,
    /// tx >= 0.0001 keeps the names, anything else names them as after a
    /// quarter turn the other way.
    std::shared_ptr<QZVQuadrangle> quadrangleWithTransformation(const QZVAffineTransform& transform) const;

    /// Upper-left, upper-right, lower-left, lower-right.
    std::vector<cv::Point2d> toPointsArray() const;
    /// The mean of the four corners.
    cv::Point2d center() const;
    /// "[(x, y); (x, y); (x, y); (x, y)]" with every coordinate rounded to a
    /// whole number.
    std::string description() const;

private:
    cv::Point2d upperLeft_;
    cv::Point2d upperRight_;
    cv::Point2d lowerLeft_;
    cv::Point2d lowerRight_;
};
