/*
 * Draws a ring around each point of a detection and fades the rings in or out. The rings of one
 * detection form a single layer path, the point count picks the stroke colour, and the layer fades
 * to it from the colour on screen. Each fade is reported at its start and again from its
 * completion.
 */
#include "CommonFramework/UI/Views/QZVDotsSubview.h"

#include <cmath>

#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "CommonFramework/API/Utils/DeviceInfo.h"
#include "platform/ui/Animator.h"

namespace {
// The system's green.
constexpr plat::Color kSystemGreen = plat::Color::rgba8(52, 199, 89);
}  // namespace

QZVDotsSubview::QZVDotsSubview(const cv::Rect2d& frame)
    : QZVSubview(frame),
      dotsLayer_(plat::ShapeLayer::create()),
      dotsColor_(kSystemGreen),
      dotsStrokeWidth_(DeviceInfo::currentDevice().qzx_isDeviceiPad() ? 6 : 4) {
    dotsLayer_->setFrame(bounds());
    dotsLayer_->setStrokeColor(plat::Color::clear());
    dotsLayer_->setFillColor(plat::Color::clear());
    dotsLayer_->setOpacity(0.8);
    dotsLayer_->setMasksToBounds(true);
    dotsLayer_->setLineWidth(dotsStrokeWidth_);
    dotsLayer_->setLineJoin(plat::LineJoin::Round);
    layer()->addSublayer(dotsLayer_);
    setUserInteractionEnabled(false);
}

void QZVDotsSubview::setFrame(const cv::Rect2d& frame) {
    plat::View::setFrame(frame);
    dotsLayer_->setFrame(frame);
}

void QZVDotsSubview::detectionFinishedWithDisplayablePoints(const QZVDisplayablePointsDetection& detection) {
    if (detection.detectionStatus() != 1) return;
    const std::vector<cv::Point2d>& points = detection.points();
    const plat::Color color = points.size() == 2 ? dotsColor_ : plat::Color::clear();

    plat::Path path;
    for (const cv::Point2d& p : points) {
        // Starts at angle 0 of the circle, so no line joins it to the previous ring: for point
        // (10, 20) and radius 4 the pen moves to (14, 20).
        path.moveTo(p.x + dotsRadius_, p.y);
        path.addArc(p.x, p.y, dotsRadius_, 0, 2 * M_PI, true);
    }
    if (points.size() > 1) {
        path.moveTo(points.front().x, points.front().y);
        path.close();
    }
    // The new path shows at once; just the colour is animated.
    dotsLayer_->setPath(path);

    plat::AnimationOptions options;
    options.duration = animationDuration_;
    options.curve = plat::TimingCurve::linear();
    // Starting from the presented colour lets a fade that interrupts another continue without a
    // jump.
    const plat::Color onScreen = dotsLayer_->presentation().strokeColor;
    reportAnimationStart();
    std::weak_ptr<plat::View> weak = weak_from_this();
    dotsLayer_->addAnimation(plat::LayerProperty::StrokeColor, onScreen, color, options, [weak](bool) {
        if (auto self = std::static_pointer_cast<QZVDotsSubview>(weak.lock())) self->reportAnimationFinish();
    });
    // The layer's own colour must be the target too, or the old one would return when the
    // animation ends.
    dotsLayer_->setStrokeColor(color);
}

void QZVDotsSubview::overlayWillRemoveAllAnimations() {
    setDelegate({});
    dotsLayer_->removeAllAnimations();
}
