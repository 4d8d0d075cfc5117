/*
 * Draws the corner brackets as one path and animates it from one position to the next. A frame
 * change resizes the layer and goes through setDefaultPath to setCornersPosition, which builds the
 * new path and starts a path and a colour animation on the same layer. The path animation alone is
 * reported to the delegate. The margin, initial colour and animation duration are read during such
 * a pass, so changing them does not redraw by itself.
 */
#include "CommonFramework/UI/Views/QZVViewFinderSubview.h"

#include <algorithm>
#include <cmath>

#include "CommonFramework/UI/Views/QZVUiConstants.h"
#include "platform/ui/Animator.h"

namespace {
constexpr double kDefaultPathDuration = 0.4f;
constexpr double kBracketShare = 0.3f;
}  // namespace

QZVViewFinderSubview::QZVViewFinderSubview(const cv::Rect2d& frame)
    : QZVSubview(frame),
      trackingLayer_(plat::ShapeLayer::create()),
      initialViewfinderMargin_(QZVUiConstants::getViewfinderMargin()),
      initialColor_(QZVUiConstants::systemRed()),
      successColor_(QZVUiConstants::systemGreen()),
      strokeWidth_(QZVUiConstants::getViewfinderBaseWidth()) {
    trackingLayer_->setFrame({0, 0, frame.width, frame.height});
    trackingLayer_->setStrokeColor(initialColor_);
    trackingLayer_->setFillColor(plat::Color::clear());
    trackingLayer_->setOpacity(1);
    trackingLayer_->setMasksToBounds(true);
    trackingLayer_->setLineWidth(strokeWidth_);
    trackingLayer_->setLineJoin(plat::LineJoin::Round);
    layer()->addSublayer(trackingLayer_);
}

// The constructor draws no path. setFrame has to follow make_shared, because weak_from_this is
// still empty during construction and the end of the first animation could not be reported.
std::shared_ptr<QZVViewFinderSubview> QZVViewFinderSubview::create(const cv::Rect2d& frame) {
    auto view = std::make_shared<QZVViewFinderSubview>(frame);
    view->setFrame(frame);
    return view;
}

void QZVViewFinderSubview::setFrame(const cv::Rect2d& frame) {
    plat::View::setFrame(frame);
    // Must come before setDefaultPath, which takes the corners from the layer's bounds.
    trackingLayer_->setFrame({0, 0, frame.width, frame.height});
    setDefaultPath();
}

void QZVViewFinderSubview::setDefaultPath() {
    setCornersPosition(defaultCornersWithBounds(trackingLayer_->bounds()), initialColor_, kDefaultPathDuration);
}

QZVViewFinderSubview::Corners QZVViewFinderSubview::defaultCornersWithBounds(const cv::Rect2d& bounds) const {
    const double m = initialViewfinderMargin_;
    const double w = bounds.width, h = bounds.height;
    // With a margin of 12, a 320 by 480 layer gives (12, 12), (308, 12), (12, 468) and (308, 468).
    return {cv::Point2d{m, m}, {w - m, m}, {m, h - m}, {w - m, h - m}};
}

void QZVViewFinderSubview::setCornersPosition(const Corners& corners, const plat::Color& color, double duration) {
    startAnimationToPath(createPath(corners), duration);
    // The colour runs on the member duration, not on the argument, and is halved on the way: the
    // default 0.1 gives 0.05 s.
    startAnimationToColor(color, animationDuration_);
}

double QZVViewFinderSubview::getDistanceBetweenPoint(cv::Point2d a, cv::Point2d b) {
    return std::sqrt(getSquaredNorm(a - b));
}

cv::Point2d QZVViewFinderSubview::getPointBetweenFirstPointOffsetFromFirst(cv::Point2d p1, cv::Point2d p2,
                                                                           int offset) {
    const double d = getDistanceBetweenPoint(p1, p2);
    // For an offset of zero or more this also catches coincident points, so the division below
    // never sees a zero distance.
    if (!(d > offset)) return p2;
    return p1 + (offset / d) * (p2 - p1);
}

cv::Point2d QZVViewFinderSubview::getPointBetweenFirstPointOffsetFromSecond(cv::Point2d p1, cv::Point2d p2,
                                                                            int offset) {
    const double d = getDistanceBetweenPoint(p1, p2);
    if (!(d > offset)) return p1;
    // Measured from p1 and cut to whole points: at a distance of 100.7 and an offset of 30 the
    // point lies 70 from p1, so 30.7 before p2.
    return getPointBetweenFirstPointOffsetFromFirst(p1, p2, static_cast<int>(std::trunc(d - offset)));
}

int QZVViewFinderSubview::getViewfinderBaseLength() { return QZVUiConstants::getViewfinderBaseLength(); }

plat::Path QZVViewFinderSubview::createPath(const Corners& c) const {
    // Walk the edges round: upper left, upper right, lower right, lower left.
    const std::array<std::pair<cv::Point2d, cv::Point2d>, 4> edges{
        {{c[0], c[1]}, {c[1], c[3]}, {c[3], c[2]}, {c[2], c[0]}}};
    // An arm is at most 30% of the shortest edge, so the two arms on an edge leave a gap between
    // them. With a base length of 60, a shortest edge of 100 gives arms of 30, and from 200 on the
    // base length applies.
    double length = getViewfinderBaseLength();
    for (const auto& [a, b] : edges) length = std::min(length, kBracketShare * getDistanceBetweenPoint(a, b));
    const int arm = static_cast<int>(std::trunc(length));

    plat::Path path;
    // One initial move is enough: each edge's last line ends at the corner where the next edge
    // begins, so the next arm continues from there and forms the L.
    path.moveTo(c[0].x, c[0].y);
    for (const auto& [a, b] : edges) {
        const cv::Point2d end = getPointBetweenFirstPointOffsetFromFirst(a, b, arm);
        const cv::Point2d start = getPointBetweenFirstPointOffsetFromSecond(a, b, arm);
        path.lineTo(end.x, end.y);
        path.moveTo(start.x, start.y);
        path.lineTo(b.x, b.y);
    }
    path.close();
    return path;
}

void QZVViewFinderSubview::startAnimationToPath(const plat::Path& path, double duration) {
    plat::AnimationOptions options;
    options.duration = duration;
    options.removedOnCompletion = false;
    // Reported before the animation is added, so the delegate hears of the start before any
    // finish.
    reportAnimationStart();
    std::weak_ptr<plat::View> weak = weak_from_this();
    trackingLayer_->addAnimation(plat::LayerProperty::Path, std::nullopt, path, options, [weak](bool) {
        if (auto self = std::static_pointer_cast<QZVViewFinderSubview>(weak.lock())) self->reportAnimationFinish();
    });
    // The layer's own path takes the target as well, so it holds the new brackets independently of
    // the animation.
    trackingLayer_->setPath(path);
}

void QZVViewFinderSubview::startAnimationToColor(const plat::Color& color, double duration) {
    plat::AnimationOptions options;
    options.duration = duration * 0.5;
    options.curve = plat::TimingCurve::linear();
    trackingLayer_->addAnimation(plat::LayerProperty::StrokeColor, std::nullopt, color, options);
    trackingLayer_->setStrokeColor(color);
}

void QZVViewFinderSubview::overlayWillRemoveAllAnimations() {
    // The delegate goes first, so a path completion run by the removal finds nobody to report to.
    setDelegate({});
    trackingLayer_->removeAllAnimations();
}
