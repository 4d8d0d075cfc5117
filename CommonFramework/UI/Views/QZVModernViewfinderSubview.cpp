/*
 * Draws eight strokes, two per corner, and moves them between a resting place at the margins and
 * the corners of a detected quadrangle. Both states share one geometry path, which turns four
 * corners and a length into a frame and a line for each stroke. The reset flag tells whether the
 * brackets rest: it guards against repeated resets and lets a finished pulse schedule the next
 * one. A successful detection clears the flag, stops the timer and springs the strokes into place,
 * while failures are counted until the brackets go back. Timer and completion callbacks reach the
 * view through weak references, so the view must be owned by a shared pointer.
 */
#include "CommonFramework/UI/Views/QZVModernViewfinderSubview.h"

#include <chrono>
#include <cmath>

#include "CommonFramework/API/Utils/DeviceInfo.h"
#include "CommonFramework/UI/Views/QZVUiConstants.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Animator.h"
#include "platform/ui/TimingCurve.h"

namespace {

// Stroke lengths in points, measured along the stroke whatever its slope: shorter at rest, longer
// on a detected quadrangle.
constexpr double kRestingLength = 15;
constexpr double kTrackingLength = 19;
// Counted from the moment the brackets come to rest or a pulse ends. The pulse itself takes 0.2 +
// 0.3 + 0.2 = 0.7 s, so pulses start about 2.7 s apart.
constexpr double kPulseInterval = 2.0;

plat::AnimationOptions plainAnimation(double duration) {
    plat::AnimationOptions o;
    o.duration = duration;
    return o;
}

plat::AnimationOptions springAnimation(double duration) {
    plat::AnimationOptions o;
    o.duration = duration;
    o.curve = plat::TimingCurve::spring(0.5, 1.0);
    return o;
}

plat::ViewRef makeStroke(const char* name) {
    auto v = plat::View::create();
    v->name = name;
    return v;
}

}  // namespace

QZVModernViewfinderSubview::QZVModernViewfinderSubview()
    : topLeftHorizontal_(makeStroke("topLeftHorizontal")),
      topLeftVertical_(makeStroke("topLeftVertical")),
      topRightHorizontal_(makeStroke("topRightHorizontal")),
      topRightVertical_(makeStroke("topRightVertical")),
      bottomRightHorizontal_(makeStroke("bottomRightHorizontal")),
      bottomRightVertical_(makeStroke("bottomRightVertical")),
      bottomLeftHorizontal_(makeStroke("bottomLeftHorizontal")),
      bottomLeftVertical_(makeStroke("bottomLeftVertical")) {
    // The device model is read once here; margins set later take effect at the next reset, not at
    // once.
    const bool xSeries = DeviceInfo::currentDevice().qzx_isModeliPhoneXSeries();
    portraitMargins_ = xSeries ? plat::EdgeInsets{110, 10, 75, 10} : plat::EdgeInsets{60, 10, 85, 10};
    landscapeMargins_ = xSeries ? plat::EdgeInsets{60, 64, 20, 64} : plat::EdgeInsets{60, 10, 55, 10};
    setUserInteractionEnabled(false);
    for (plat::View* s : strokes()) {
        applyStyle(*s);
    }
    for (const plat::ViewRef& s : {topLeftHorizontal_, topLeftVertical_, topRightHorizontal_, topRightVertical_,
                                   bottomRightHorizontal_, bottomRightVertical_, bottomLeftHorizontal_,
                                   bottomLeftVertical_}) {
        addSubview(s);
    }
    applyInitialAnchors();
}

std::shared_ptr<QZVModernViewfinderSubview> QZVModernViewfinderSubview::create(const cv::Rect2d& frame) {
    auto view = std::make_shared<QZVModernViewfinderSubview>();
    // The frame is set only after make_shared has returned, because resting starts a pulse timer
    // that needs a weak reference to this view, and none is available inside the constructor. With
    // neither a width nor a height the brackets stay without positions and no timer starts.
    if (frame.width > 0 || frame.height > 0) view->setFrame(frame);
    return view;
}

QZVModernViewfinderSubview::~QZVModernViewfinderSubview() { cancelPulse(); }

std::vector<plat::View*> QZVModernViewfinderSubview::strokes() const {
    return {topLeftHorizontal_.get(),     topLeftVertical_.get(),     topRightHorizontal_.get(),
            topRightVertical_.get(),      bottomRightHorizontal_.get(), bottomRightVertical_.get(),
            bottomLeftHorizontal_.get(),  bottomLeftVertical_.get()};
}

void QZVModernViewfinderSubview::setFrame(const cv::Rect2d& frame) {
    // The base class takes the frame first, since the reset reads the frame and bounds back. The
    // reset must be forced: brackets already at rest would otherwise keep the positions of the old
    // size.
    plat::View::setFrame(frame);
    applyNonGlowAll();
    forceResetPositions();
}

// ---- Style.

std::shared_ptr<plat::ShapeLayer> QZVModernViewfinderSubview::shapeLayerForView(plat::View& view) {
    const plat::LayerRef& layer = view.layer();
    const auto& subs = layer->sublayers();
    // Reusing the existing layer keeps its path and style, so a restyle does not lose the line
    // drawn earlier.
    if (subs.size() == 1 && subs.front()->isShapeLayer()) {
        return std::static_pointer_cast<plat::ShapeLayer>(subs.front());
    }
    while (!layer->sublayers().empty()) {
        // A copy of the reference keeps the layer alive while it removes itself from the list
        // being emptied.
        plat::LayerRef last = layer->sublayers().back();
        last->removeFromSuperlayer();
    }
    auto shape = plat::ShapeLayer::create();
    layer->addSublayer(shape);
    return shape;
}

// Sets every property that the glow styles change (stroke colour, shadow colour, radius and
// opacity), so applying it again fully undoes a glow. A property added to the glow must be
// restored here as well.
void QZVModernViewfinderSubview::applyStyle(plat::View& stroke) {
    stroke.setBackgroundColor(plat::Color::clear());
    auto shape = shapeLayerForView(stroke);
    shape->setStrokeColor(plat::Color::white());
    shape->setFillColor(plat::Color::clear());
    shape->setLineWidth(3);
    shape->setLineCap(plat::LineCap::Round);
    shape->setCornerRadius(2);
    shape->setShadowColor(plat::Color::white());
    shape->setShadowRadius(3);
    shape->setShadowOpacity(0.5);
    shape->setShadowOffset({0, 0});
}

void QZVModernViewfinderSubview::applyNonGlowAll() {
    for (plat::View* s : strokes()) applyStyle(*s);
}

void QZVModernViewfinderSubview::applyGlowStyleGreen(plat::View& stroke) {
    applyGlowStyleWithColor(stroke, plat::Color::rgba(2.0 / 3.0, 1, 2.0 / 3.0, 1), QZVUiConstants::systemGreen());
}

void QZVModernViewfinderSubview::applyGlowStyleYellow(plat::View& stroke) {
    applyGlowStyleWithColor(stroke, plat::Color::rgba(1, 219.0 / 255.0, 76.0 / 255.0, 1),
                            QZVUiConstants::systemYellow());
}

void QZVModernViewfinderSubview::applyGlowStyleWithColor(plat::View& stroke, const plat::Color& strokeColor,
                                                         const plat::Color& glowColor) {
    auto shape = shapeLayerForView(stroke);
    shape->setShadowColor(glowColor);
    shape->setShadowRadius(8);
    shape->setShadowOpacity(0.9);
    shape->setStrokeColor(strokeColor);
}

// ---- Geometry.

cv::Rect2d QZVModernViewfinderSubview::frameBetweenFirstPoint(cv::Point2d p1, cv::Point2d p2, double length) {
    const double dx = p1.x - p2.x;
    const double dy = p1.y - p2.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a distance that is not a number also ends here, before the
    // division.
    if (!(d > 0)) return {p1.x, p1.y, 0, 0};
    const double w = length * std::abs(dx) / d;
    const double h = length * std::abs(dy) / d;
    cv::Rect2d r{p1.x, p1.y, w, h};
    // The frame's origin is its upper left corner, so it moves back when the stroke runs left or
    // up and p1 stays on a corner of the frame. From (30, 40) toward (0, 0) with length 15 the
    // origin becomes (21, 28).
    if (p2.x < p1.x) r.x -= w;
    if (p2.y < p1.y) r.y -= h;
    return r;
}

void QZVModernViewfinderSubview::setViewBetweenPoints(plat::View& view, cv::Point2d p1, cv::Point2d p2,
                                                      double length) {
    const cv::Rect2d f = frameBetweenFirstPoint(p1, p2, length);
    view.setFrame(f);
    // With y down, the line falls from upper left to lower right when both coordinates change in
    // the same direction. Level and upright strokes take the other branch, where a zero height or
    // width makes both diagonals the same line.
    const bool falling = (p2.x > p1.x && p2.y > p1.y) || (p2.x < p1.x && p2.y < p1.y);
    plat::Path line;
    if (falling) {
        line.moveTo(0, 0);
        line.lineTo(f.width, f.height);
    } else {
        line.moveTo(0, f.height);
        line.lineTo(f.width, 0);
    }
    auto shape = shapeLayerForView(view);
    // The path is in the stroke's own coordinates, so the layer starts at the origin and not at
    // the stroke's place in the viewfinder.
    shape->setFrame({0, 0, f.width, f.height});
    shape->setPath(line);
    shape->setShadowPath(line);
}

// Each corner sends one stroke toward its horizontal neighbour and one toward its vertical
// neighbour, so the brackets follow a tilted quadrangle. The lower left corner comes before the
// lower right one; swapping them would cross the strokes.
void QZVModernViewfinderSubview::setPositionsWithTopLeft(cv::Point2d tl, cv::Point2d tr, cv::Point2d bl,
                                                         cv::Point2d br, double length) {
    setViewBetweenPoints(*topLeftHorizontal_, tl, tr, length);
    setViewBetweenPoints(*topLeftVertical_, tl, bl, length);
    setViewBetweenPoints(*topRightHorizontal_, tr, tl, length);
    setViewBetweenPoints(*topRightVertical_, tr, br, length);
    setViewBetweenPoints(*bottomRightHorizontal_, br, bl, length);
    setViewBetweenPoints(*bottomRightVertical_, br, tr, length);
    setViewBetweenPoints(*bottomLeftHorizontal_, bl, br, length);
    setViewBetweenPoints(*bottomLeftVertical_, bl, tl, length);
}

void QZVModernViewfinderSubview::applyTransformAll(const plat::AffineTransform& transform) {
    for (plat::View* s : strokes()) s->setTransform(transform);
}

void QZVModernViewfinderSubview::applyInitialAnchors() {
    topLeftHorizontal_->layer()->setAnchorPoint({0, 0});
    topLeftVertical_->layer()->setAnchorPoint({0, 0});
    topRightHorizontal_->layer()->setAnchorPoint({1, 0});
    topRightVertical_->layer()->setAnchorPoint({1, 0});
    bottomRightHorizontal_->layer()->setAnchorPoint({1, 1});
    bottomRightVertical_->layer()->setAnchorPoint({1, 1});
    bottomLeftHorizontal_->layer()->setAnchorPoint({0, 1});
    bottomLeftVertical_->layer()->setAnchorPoint({0, 1});
}

void QZVModernViewfinderSubview::applyMovingAnchors() {
    for (plat::View* s : strokes()) s->layer()->setAnchorPoint({0.5, 0.5});
}

// ---- Resting and pulse.

void QZVModernViewfinderSubview::resetPositions() {
    // Further failures after the second call this again. Without the guard each of them would
    // restart the timer, and frequent failures would keep the pulse from ever starting.
    if (reset_) return;
    reset_ = true;
    const cv::Rect2d f = frame();
    // A square frame counts as landscape.
    const plat::EdgeInsets& m = f.height > f.width ? portraitMargins_ : landscapeMargins_;
    // Scale and anchors are put back before the frames are set, so a pulse that was cut short does
    // not distort the new positions.
    applyTransformAll(plat::AffineTransform::identity());
    applyInitialAnchors();
    const cv::Rect2d b = bounds();
    const double w = b.width, h = b.height;
    // With bounds of 400 by 800 and margins of 60 above, 85 below and 10 at each side, the corners
    // lie at x 10 and 390 and at y 60 and 715.
    setPositionsWithTopLeft({m.left, m.top}, {w - m.right, m.top}, {m.left, h - m.bottom},
                            {w - m.right, h - m.bottom}, kRestingLength);
    cancelPulse();
    schedulePulse();
}

void QZVModernViewfinderSubview::forceResetPositions() {
    reset_ = false;
    resetPositions();
}

// Starts a one-shot timer on the main queue that shares the animator's clock. Its weak reference
// lets the view go away while a pulse is pending.
void QZVModernViewfinderSubview::schedulePulse() {
    std::weak_ptr<plat::View> weak = weak_from_this();
    pulseTimer_ = std::make_unique<plat::OneShotTimer>(
        plat::MainQueue::shared(),
        std::chrono::duration_cast<plat::Clock::Duration>(std::chrono::duration<double>(kPulseInterval)),
        [weak] {
            if (auto self = weak.lock()) static_cast<QZVModernViewfinderSubview&>(*self).pulse();
        },
        plat::Animator::shared().clock());
}

// Stops only a pulse that has not begun. One already animating ends through the checks in its own
// completions.
void QZVModernViewfinderSubview::cancelPulse() {
    if (pulseTimer_) pulseTimer_->cancel();
    pulseTimer_.reset();
}

// Chains three animations, each started by the completion of the one before. At rest the strokes
// scale about their corners, so a 15 point stroke grows to 22.5, shrinks to 7.5 and returns to 15
// while the corner stays put.
void QZVModernViewfinderSubview::pulse() {
    std::weak_ptr<plat::View> weak = weak_from_this();
    auto self = [weak]() -> QZVModernViewfinderSubview* {
        auto v = weak.lock();
        return v ? static_cast<QZVModernViewfinderSubview*>(v.get()) : nullptr;
    };
    plat::View::animate(
        plainAnimation(0.2), [this] { applyTransformAll(plat::AffineTransform::scaling(1.5, 1.5)); },
        [self](bool finished) {
            QZVModernViewfinderSubview* v = self();
            // An interrupted step ends the chain without a new timer; whatever rests the brackets
            // next schedules the pulse again.
            if (!v || !finished) return;
            plat::View::animate(
                plainAnimation(0.3), [v] { v->applyTransformAll(plat::AffineTransform::scaling(0.5, 0.5)); },
                [self](bool finished) {
                    QZVModernViewfinderSubview* v = self();
                    if (!v || !finished) return;
                    plat::View::animate(
                        plainAnimation(0.2), [v] { v->applyTransformAll(plat::AffineTransform::identity()); },
                        [self](bool) {
                            // Only resting brackets pulse again: a detection
                            // that cut this step short is tracking now.
                            QZVModernViewfinderSubview* v = self();
                            if (v && v->reset_) v->schedulePulse();
                        });
                });
        });
}

// ---- Tracking.

void QZVModernViewfinderSubview::detectionFinishedWithDisplayableQuad(
    const QZVDisplayableQuadDetection& detection) {
    if (!moveable_ || !detection.detectionLocation()) return;
    const auto onScreen = detection.detectionLocation()->quadrangleWithTransformation(detection.transform());
    updateViewfinderWithPoints(onScreen->toPointsArray(), detection.detectionStatus());
}

void QZVModernViewfinderSubview::updateViewfinderWithPoints(const std::vector<cv::Point2d>& points,
                                                            int64_t status) {
    std::weak_ptr<plat::View> weak = weak_from_this();
    if (status == kQZVDetectionStatusSuccess) {
        // A success without exactly four corners is dropped whole: the failure count, the glow and
        // the positions stay as they were.
        if (points.size() != 4) return;
        failed_ = 0;
        // Leaving the resting state here is what allows later failures to move the brackets back.
        reset_ = false;
        applyMovingAnchors();
        cancelPulse();
        const std::vector<cv::Point2d> p = points;
        plat::View::animate(
            springAnimation(0.5),
            [this, p] {
                applyTransformAll(plat::AffineTransform::identity());
                // The points are taken by index as upper left, upper right, lower left and lower
                // right, not in order around the outline.
                setPositionsWithTopLeft(p[0], p[1], p[2], p[3], kTrackingLength);
            },
            [weak](bool) {
                // The green glow follows the move whether or not the spring ran to its end, as the
                // finished flag is not looked at.
                auto v = weak.lock();
                if (!v) return;
                auto* self = static_cast<QZVModernViewfinderSubview*>(v.get());
                plat::View::animate(plainAnimation(0.5), [self] {
                    for (plat::View* s : self->strokes()) self->applyGlowStyleGreen(*s);
                });
            });
        return;
    }
    // Only a success sets the count back to zero. Any other status leaves it alone, so fail,
    // other, fail still counts as two and rests the brackets.
    if (status == kQZVDetectionStatusFail) ++failed_;
    // The first failure only takes the glow away and leaves the brackets on the last quadrangle,
    // so a single missed detection does not make them jump.
    if (failed_ < 2) {
        plat::View::animate(plainAnimation(0.5), [this] { applyNonGlowAll(); });
    } else {
        plat::View::animate(springAnimation(0.5), [this] {
            // Both changes run inside the animation block, so the strokes lose their glow and
            // spring to the margins together.
            applyNonGlowAll();
            resetPositions();
        });
    }
}
