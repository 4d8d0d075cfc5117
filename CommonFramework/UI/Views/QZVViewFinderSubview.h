#pragma once
// A viewfinder of four red L-shaped corner brackets drawn by one shape layer
// inside a margin rectangle; every frame change redraws the default
// brackets with an animated path.
//
// Corners go upper left, upper right, lower left, lower right. Main thread only.

#include <array>
#include <memory>

#include "CommonFramework/UI/Views/QZVSubview.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"

class QZVViewFinderSubview : public QZVSubview {
public:
    using Corners = std::array<cv::Point2d, 4>;

    explicit QZVViewFinderSubview(const cv::Rect2d& frame = {});
    /// A view finder that takes `frame` at once (default brackets).
    static std::shared_ptr<QZVViewFinderSubview> create(const cv::Rect2d& frame);

    /// Takes the frame, gives the tracking layer the view's bounds and draws
    /// the default brackets.
    void setFrame(const cv::Rect2d& frame);
    void setDefaultPath();
    /// Inset by the margin from the rectangle's size (its origin is not used).
    Corners defaultCornersWithBounds(const cv::Rect2d& bounds) const;
    /// Animates the brackets to these corners over `duration` and their colour
    /// to `color`.
    void setCornersPosition(const Corners& corners, const plat::Color& color, double duration);
    /// The four L-shaped brackets of these corners.
    plat::Path createPath(const Corners& corners) const;

    static double getSquaredNorm(cv::Point2d p) { return p.x * p.x + p.y * p.y; }
    static double getDistanceBetweenPoint(cv::Point2d a, cv::Point2d b);
    /// `offset` from p1 toward p2, or p2 when they are not further apart.
    static cv::Point2d getPointBetweenFirstPointOffsetFromFirst(cv::Point2d p1, cv::Point2d p2, int offset);
    /// `offset` before p2 (the distance from p1 in whole points), or p1 when
    /// they are not further apart.
    static cv::Point2d getPointBetweenFirstPointOffsetFromSecond(cv::Point2d p1, cv::Point2d p2, int offset);
    static int getViewfinderBaseLength();

    /// Forgets the delegate and stops the brackets' animations unreported.
    void overlayWillRemoveAllAnimations();

    const std::shared_ptr<plat::ShapeLayer>& trackingLayer() const { return trackingLayer_; }
    double initialViewfinderMargin() const { return initialViewfinderMargin_; }
    void setInitialViewfinderMargin(double margin) { initialViewfinderMargin_ = margin; }
    const plat::Color& initialColor() const { return initialColor_; }
    void setInitialColor(const plat::Color& color) { initialColor_ = color; }
    const plat::Color& successColor() const { return successColor_; }
    void setSuccessColor(const plat::Color& color) { successColor_ = color; }
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width) { strokeWidth_ = width; }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    bool moveable() const { return moveable_; }
    void setMoveable(bool moveable) { moveable_ = moveable; }

private:
    void startAnimationToPath(const plat::Path& path, double duration);
    void startAnimationToColor(const plat::Color& color, double duration);

    std::shared_ptr<plat::ShapeLayer> trackingLayer_;
    double initialViewfinderMargin_;
    plat::Color initialColor_;
    plat::Color successColor_;
    double strokeWidth_;
    double animationDuration_ = 0.1f;
    bool moveable_ = true;
};
