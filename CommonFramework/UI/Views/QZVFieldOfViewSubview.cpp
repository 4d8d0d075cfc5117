/*
 * Lays a half-transparent black layer over the view and keeps a window in it open through a mask,
 * whose path is what gets animated. Resuming a scan starts a shake and a one-shot timer that
 * re-arms itself for the next one; animationDidStop plays a shake again and reports the end of an
 * animation. cornerCoordinates_ holds the target of the next morph: a new frame resets it to the
 * default window, and a detected quadrangle overwrites it. Timer, shake flag and layers are shared
 * without locks, so queued work runs on the main queue and reaches the view through a weak
 * pointer.
 */
#include "CommonFramework/UI/Views/QZVFieldOfViewSubview.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "CommonFramework/API/Recognizers/QZVOldRecognizerResult.h"
#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Animator.h"

namespace {

constexpr double kShakeInterval = 2.2f;
constexpr double kNarrowShare = 0.95;
constexpr int kResultStateValid = 2;

plat::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<plat::Clock::Duration>(std::chrono::duration<double>(s));
}

std::shared_ptr<plat::ShapeLayer> windowLayer(const cv::Rect2d& frame, const plat::Color& fill) {
    auto layer = plat::ShapeLayer::create();
    layer->setFrame(frame);
    layer->setFillColor(fill);
    layer->setFillRule(plat::FillRule::EvenOdd);
    layer->setStrokeColor(plat::Color::clear());
    layer->setOpacity(1);
    layer->setLineJoin(plat::LineJoin::Round);
    return layer;
}

// The caller's `hold` owns the view while the raw pointer is in use, so it must outlive that
// pointer. The result is null once the view is gone, and callers have to test for it.
QZVFieldOfViewSubview* fieldOfView(const std::weak_ptr<plat::View>& weak, std::shared_ptr<plat::View>& hold) {
    hold = weak.lock();
    return static_cast<QZVFieldOfViewSubview*>(hold.get());
}

}  // namespace

// The layers sit at origin (0, 0) because they live in the view's own coordinates. The mask layer
// must exist before the window is computed, since its frame supplies the size.
QZVFieldOfViewSubview::QZVFieldOfViewSubview(const cv::Rect2d& frame)
    : QZVSubview(frame),
      shadeLayer_(windowLayer({0, 0, frame.width, frame.height}, plat::Color::white(0, 0.5))),
      maskLayer_(windowLayer({0, 0, frame.width, frame.height}, plat::Color::white(1, 1))) {
    recalculateWidthHeight();
    shadeLayer_->setMask(maskLayer_);
    layer()->insertSublayer(shadeLayer_, 0);
    cornerCoordinates_ = allocCornerPointsForFrame(maskLayer_->frame(), width_, height_);
    maskLayer_->setPath(allocMaskPathWithCoordinates(cornerCoordinates_));
}

// setFrame gives the shade its path, which the constructor leaves unset. It also starts an
// animation whose completion needs weak_from_this, and that is empty until a shared_ptr owns the
// view; hence the call after make_shared.
std::shared_ptr<QZVFieldOfViewSubview> QZVFieldOfViewSubview::create(const cv::Rect2d& frame) {
    auto view = std::make_shared<QZVFieldOfViewSubview>(frame);
    view->setFrame(frame);
    return view;
}

QZVFieldOfViewSubview::~QZVFieldOfViewSubview() { invalidateTimer(); }

// ---- Window geometry.

void QZVFieldOfViewSubview::recalculateWidthHeight() {
    // The quotient is the height of a window as wide as the frame, as a fraction of the frame's
    // height. With the default ratio 16/9, a 300 x 800 frame gives 300 * 1.778 / 800 = 0.667,
    // which is kept; a 360 x 640 frame gives 1.0, which is cut to 0.74.
    const cv::Rect2d f = maskLayer_->frame();
    const double quotient = f.width * aspectRatio_ / f.height;
    // 0/0 is no number and keeps the smallest window; x/0 is infinite and
    // gives the largest.
    height_ = std::isnan(quotient) ? minHeight_ : std::min(maxHeight_, std::max(minHeight_, quotient));
    width_ = 1;
}

QZVFieldOfViewSubview::Corners QZVFieldOfViewSubview::allocCornerPointsForFrame(const cv::Rect2d& frame,
                                                                               double width,
                                                                               double height) const {
    // Fractions become layer coordinates. For a 400 x 800 frame, width 1, height 0.5 and centre
    // 0.53, x runs from 0 to 400 and y from 0.28 * 800 = 224 to 0.78 * 800 = 624.
    const double left = (0.5 - width / 2) * frame.width;
    const double right = (0.5 + width / 2) * frame.width;
    const double top = (centerHeight_ - height / 2) * frame.height;
    const double bottom = (centerHeight_ + height / 2) * frame.height;
    return {cv::Point2d{left, top}, {right, top}, {left, bottom}, {right, bottom}};
}

plat::Path QZVFieldOfViewSubview::allocMaskPathWithCoordinates(const Corners& c) const {
    plat::Path path;
    // Under the even-odd rule a point inside both outlines is left unfilled, so the mask hides the
    // shade there and the window stays clear.
    path.addRect(maskLayer_->frame());
    path.moveTo(c[0].x, c[0].y);
    path.lineTo(c[1].x, c[1].y);
    // Corner 3 comes before corner 2 because the array runs row by row; taking it in index order
    // would cross the outline into a bow tie.
    path.lineTo(c[3].x, c[3].y);
    path.lineTo(c[2].x, c[2].y);
    path.lineTo(c[0].x, c[0].y);
    return path;
}

void QZVFieldOfViewSubview::setShadePath() { shadeLayer_->setPath(plat::Path::rect(shadeLayer_->frame())); }

void QZVFieldOfViewSubview::setFrame(const cv::Rect2d& frame) {
    plat::View::setFrame(frame);
    maskLayer_->removeAllAnimations();
    recalculateWidthHeight();
    const cv::Rect2d own{0, 0, frame.width, frame.height};
    shadeLayer_->setFrame(own);
    setShadePath();
    maskLayer_->setFrame(own);
    cornerCoordinates_ = allocCornerPointsForFrame(maskLayer_->frame(), width_, height_);
    animateMaskPathWithDuration(animationDuration_);
}

void QZVFieldOfViewSubview::detectionFinishedWithDisplayableQuad(const QZVDisplayableQuadDetection& detection) {
    // Without a location the earlier corners stay, so the next morph still has a target.
    if (!detection.detectionLocation()) return;
    const auto points =
        detection.detectionLocation()->quadrangleWithTransformation(detection.transform())->toPointsArray();
    std::copy_n(points.begin(), 4, cornerCoordinates_.begin());
}

// ---- Animations.

plat::AnimationOptions QZVFieldOfViewSubview::timed(double duration) const {
    plat::AnimationOptions options;
    // A zero duration takes the platform's default one.
    if (duration > 0) options.duration = duration;
    options.removedOnCompletion = false;
    return options;
}

void QZVFieldOfViewSubview::animateMaskPathWithDuration(double duration) {
    const plat::Path path = allocMaskPathWithCoordinates(cornerCoordinates_);
    // Pairs with the report in animationDidStop, which the completion reaches if the view still
    // exists.
    reportAnimationStart();
    std::weak_ptr<plat::View> weak = weak_from_this();
    maskLayer_->addAnimation(plat::LayerProperty::Path, std::nullopt, path, timed(duration), [weak](bool finished) {
        std::shared_ptr<plat::View> hold;
        if (auto* self = fieldOfView(weak, hold)) self->animationDidStop(finished);
    });
    // Makes the target the layer's own path as well, so the window stays there once the animation
    // is removed.
    maskLayer_->setPath(path);
}

void QZVFieldOfViewSubview::animateShakeInitialCorners(const Corners& initial, const Corners& narrow,
                                                       double duration) {
    plat::AnimationOptions options = timed(duration);
    // The reverse run ends at the initial corners, so the layer's own path needs no change here.
    options.autoreverses = true;
    options.curve = plat::TimingCurve::easeInOut();
    std::weak_ptr<plat::View> weak = weak_from_this();
    maskLayer_->addAnimation(plat::LayerProperty::Path, allocMaskPathWithCoordinates(initial),
                             allocMaskPathWithCoordinates(narrow), options, [weak](bool finished) {
                                 std::shared_ptr<plat::View> hold;
                                 if (auto* self = fieldOfView(weak, hold)) self->animationDidStop(finished);
                             });
}

void QZVFieldOfViewSubview::startShakeAnimation() {
    reportAnimationStart();
    shakeInProgress_ = true;
    const cv::Rect2d f = maskLayer_->frame();
    animateShakeInitialCorners(allocCornerPointsForFrame(f, width_, height_),
                               allocCornerPointsForFrame(f, width_, height_ * kNarrowShare),
                               animationDuration_ / 6);
}

void QZVFieldOfViewSubview::animationDidStop(bool finished) {
    if (shakeInProgress_ && finished) {
        // The order matters: startShakeAnimation sets the flag, and clearing it afterwards makes
        // the second run the last. The second start is reported before the first finish, so the
        // two runs give two starts and two finishes.
        startShakeAnimation();  // every shake plays twice
        shakeInProgress_ = false;
    }
    reportAnimationFinish();
}

// ---- Timer.

void QZVFieldOfViewSubview::invalidateTimer() {
    if (animationTimer_) animationTimer_->cancel();
    animationTimer_.reset();
}

// Takes an absolute deadline and waits for what is left of it. If a shake due at 10.0 s runs at
// 10.3 s, the next is due at 12.2 s and the wait is 1.9 s.
void QZVFieldOfViewSubview::armTimer(plat::Clock::TimePoint deadline) {
    plat::Clock& clock = plat::Animator::shared().clock();
    std::weak_ptr<plat::View> weak = weak_from_this();
    animationTimer_ = std::make_unique<plat::OneShotTimer>(
        plat::MainQueue::shared(), deadline - clock.now(),
        [weak, deadline] {
            std::shared_ptr<plat::View> hold;
            auto* self = fieldOfView(weak, hold);
            if (!self) return;
            // Keeps its beat: the next shake is due a whole interval after
            // this one was, however late the main loop ran it.
            self->armTimer(deadline + seconds(kShakeInterval));
            self->startShakeAnimation();
        },
        clock);
}

// ---- Overlay messages.

void QZVFieldOfViewSubview::overlayDidResumeScanning() {
    std::weak_ptr<plat::View> weak = weak_from_this();
    plat::MainQueue::shared().async([weak] {
        std::shared_ptr<plat::View> hold;
        auto* self = fieldOfView(weak, hold);
        if (!self) return;
        // A repeated resume must drop the pending timer first, so that a single chain of shakes
        // runs.
        self->invalidateTimer();
        self->startShakeAnimation();
        self->armTimer(plat::Animator::shared().clock().now() + seconds(kShakeInterval));
    });
}

void QZVFieldOfViewSubview::stopShaking() {
    invalidateTimer();
    // Cleared before the animations are removed, so a completion that follows finds no shake to
    // repeat.
    shakeInProgress_ = false;
    maskLayer_->removeAllAnimations();
}

void QZVFieldOfViewSubview::overlayDidOutputResultsForState(int state) {
    std::weak_ptr<plat::View> weak = weak_from_this();
    plat::MainQueue::shared().async([weak, state] {
        std::shared_ptr<plat::View> hold;
        auto* self = fieldOfView(weak, hold);
        if (!self) return;
        // Shaking ends for every state, while the morph below needs state 2.
        self->stopShaking();
        if (state == kResultStateValid) self->animateMaskPathWithDuration(self->animationDuration_);
    });
}

void QZVFieldOfViewSubview::overlayDidOutputResults() {
    stopShaking();
    animateMaskPathWithDuration(animationDuration_);
}

void QZVFieldOfViewSubview::overlayDidFinishRecognitionWithResult(std::shared_ptr<QZVOldRecognizerResult> result) {
    result_ = std::move(result);
}

void QZVFieldOfViewSubview::overlayWillRemoveAllAnimations() {
    invalidateTimer();
    // The delegate goes before the animations, so finishes reported by their completions no longer
    // reach it.
    setDelegate({});
    maskLayer_->removeAllAnimations();
}
