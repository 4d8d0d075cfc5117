#pragma once
// Small circles at the points of a point detection. They show, in dotsColor,
// only when a successful detection has exactly two points; any other count
// draws them clear. The colour change is animated.

#include "CommonFramework/UI/Views/QZVSubview.h"
#include "platform/ui/Layer.h"

class QZVDotsSubview : public QZVSubview, public QZVPointDetectorSubview {
public:
    explicit QZVDotsSubview(const cv::Rect2d& frame = {});

    void setFrame(const cv::Rect2d& frame);
    /// Status other than 1: ignored.
    void detectionFinishedWithDisplayablePoints(const QZVDisplayablePointsDetection& detection) override;
    /// Forgets the delegate, then removes the dots' animations unreported.
    void overlayWillRemoveAllAnimations();

    const std::shared_ptr<plat::ShapeLayer>& dotsLayer() const { return dotsLayer_; }
    plat::Color dotsColor() const { return dotsColor_; }
    void setDotsColor(const plat::Color& color) { dotsColor_ = color; }
    double dotsStrokeWidth() const { return dotsStrokeWidth_; }
    void setDotsStrokeWidth(double width) { dotsStrokeWidth_ = width; }
    double dotsRadius() const { return dotsRadius_; }
    void setDotsRadius(double radius) { dotsRadius_ = radius; }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }

private:
    std::shared_ptr<plat::ShapeLayer> dotsLayer_;
    plat::Color dotsColor_;
    double dotsStrokeWidth_;
    double dotsRadius_ = 4;
    double animationDuration_ = 0.1f;
};
