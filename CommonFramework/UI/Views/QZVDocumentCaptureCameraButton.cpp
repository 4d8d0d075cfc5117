/*
 * Draws the disc and rings and drives them through detection and confirmation. The spin is a chain
 * of single turns: addRotation plays one, and at its end animationDidStop reads isDetecting_ and
 * isConfirming_ to choose between another turn and startConfirming. stopDetecting therefore just
 * clears a flag that the end of the turn acts on. The counters turn_ and confirmation_ number the
 * animations, so that the end of an outdated one is ignored.
 */
#include "CommonFramework/UI/Views/QZVDocumentCaptureCameraButton.h"

#include <cmath>
#include <vector>

#include "platform/ui/Animator.h"

namespace {

// The turn is drawn as key frames of the eased angle, so that the ring turns
// round instead of the start and end matrices (both the identity) blending.
constexpr int kTurnSteps = 48;

}  // namespace

QZVDocumentCaptureCameraButton::QZVDocumentCaptureCameraButton(const cv::Rect2d& frame) : plat::Button(frame) {
    applyStyle();
    setupPaths();
}

void QZVDocumentCaptureCameraButton::applyStyle() {
    setBackgroundColor(plat::Color::clear());
    mode_ = 0;
}

plat::Path QZVDocumentCaptureCameraButton::detectionPathWithRect(const cv::Rect2d& rect, double radius,
                                                                 double startAngle, double endAngle) {
    plat::Path path;
    // Angles grow clockwise from the right-hand side: -90 to 0 is the quarter from top to right,
    // and 0 to 270 runs from the right through bottom and left to the top. Together the two arcs
    // make up the full 360 degrees.
    path.addArc(rect.x, rect.y, radius, startAngle * kDegreesToRadians, endAngle * kDegreesToRadians, true);
    return path;
}

void QZVDocumentCaptureCameraButton::setupPaths() {
    innerCircleLayer_ = plat::ShapeLayer::create();
    innerCircleLayer_->setPath(plat::Path::ellipse({0, 0, kInnerCircleDiameter, kInnerCircleDiameter}));
    innerCircleLayer_->setFillColor(plat::Color::white());
    innerCircleLayer_->setStrokeColor(plat::Color::clear());

    detectingRingLayer_ = plat::ShapeLayer::create();
    // The arc is centred on the layer's own origin, which layoutSubviews puts at the button's
    // centre, so rotating the layer spins the arc in place.
    detectingRingLayer_->setPath(detectionPathWithRect({0, 0, 0, 0}, kRingRadius, -90, 0));
    detectingRingLayer_->setStrokeColor(plat::Color::white());
    detectingRingLayer_->setLineWidth(kRingLineWidth);
    detectingRingLayer_->setFillColor(plat::Color::clear());
    detectingRingLayer_->setOpacity(kRingOpacity);

    layer()->addSublayer(innerCircleLayer_);
    layer()->addSublayer(detectingRingLayer_);
}

void QZVDocumentCaptureCameraButton::layoutSubviews() {
    plat::Button::layoutSubviews();
    const cv::Rect2d b = bounds();
    const double centerX = b.width / 2, centerY = b.height / 2;
    const double r = kInnerCircleDiameter / 2;
    plat::View::performWithoutAnimation([&] {
        // In an 80 by 80 button the centre is (40, 40) and the disc's frame starts at (12, 12).
        // The ring reaches 36 + 4 / 2 = 38 from the centre, so it needs a button at least 76 wide
        // and high to stay within the bounds.
        innerCircleLayer_->setFrame({centerX - r, centerY - r, kInnerCircleDiameter, kInnerCircleDiameter});
        detectingRingLayer_->setFrame({centerX, centerY, 0, 0});
        if (confirmationRingLayer_) confirmationRingLayer_->setFrame({centerX, centerY, 0, 0});
    });
}

void QZVDocumentCaptureCameraButton::setCameraButtonMode(uint64_t mode) {
    if (mode == mode_) return;
    mode_ = mode;
    switch (mode) {
        case 1: resetPaths(); break;
        case 2: startDetecting(); break;
        case 3: stopDetecting(); break;
        default: break;
    }
}

void QZVDocumentCaptureCameraButton::startDetecting() {
    if (isDetecting_) return;
    isDetecting_ = true;
    addRotation();
}

void QZVDocumentCaptureCameraButton::addRotation() {
    const uint64_t turn = ++turn_;
    turning_ = true;
    const plat::TimingCurve curve = plat::TimingCurve::easeOut();
    std::vector<plat::Keyframe> frames;
    frames.reserve(kTurnSteps);
    const auto ring = detectingRingLayer_;
    for (int k = 0; k < kTurnSteps; ++k) {
        const double end = static_cast<double>(k + 1) / kTurnSteps;
        const double angle = 2 * M_PI * curve.progress(end);
        // rotation(2 * pi) would leave a sine of about -2.4e-16; the exact identity ends the turn
        // without that rounding error.
        const plat::AffineTransform t =
            k + 1 == kTurnSteps ? plat::AffineTransform::identity() : plat::AffineTransform::rotation(angle);
        frames.push_back({static_cast<double>(k) / kTurnSteps, 1.0 / kTurnSteps,
                          [ring, t] { ring->setAffineTransform(t); }});
    }
    // Each turn schedules the next, so a strong reference here would keep the button alive for as
    // long as it spins.
    std::weak_ptr<plat::View> weak = weak_from_this();
    plat::Animator::shared().animateKeyframes(kTurnSeconds, 0, frames, [weak, turn](bool finished) {
        if (auto self = std::static_pointer_cast<QZVDocumentCaptureCameraButton>(weak.lock()))
            self->animationDidStop(turn, finished);
    });
}

void QZVDocumentCaptureCameraButton::animationDidStop(uint64_t turn, bool) {
    // A turn replaced by a newer one is not the ring's current turn.
    if (turn != turn_) return;
    turning_ = false;
    // isConfirming_ stays true after a confirmation has ended, so the end of a later turn starts
    // no second one until stopConfirming or resetPaths clears it.
    if (isDetecting_) {
        addRotation();
    } else if (!isConfirming_) {
        startConfirming();
    }
}

void QZVDocumentCaptureCameraButton::stopDetecting() {
    if (!isDetecting_) return;
    // The turn in progress runs to its end, which starts the confirmation.
    isDetecting_ = false;
}

void QZVDocumentCaptureCameraButton::startConfirming() {
    if (isConfirming_) return;
    isConfirming_ = true;
    confirmationRingLayer_ = plat::ShapeLayer::create();
    confirmationRingLayer_->setPath(detectionPathWithRect({0, 0, 0, 0}, kRingRadius, 0, 270));
    confirmationRingLayer_->setOpacity(detectingRingLayer_->opacity());
    confirmationRingLayer_->setStrokeColor(detectingRingLayer_->strokeColor());
    confirmationRingLayer_->setLineWidth(detectingRingLayer_->lineWidth());
    confirmationRingLayer_->setFillColor(detectingRingLayer_->fillColor());
    confirmationRingLayer_->setFrame(detectingRingLayer_->frame());
    layer()->addSublayer(confirmationRingLayer_);

    const uint64_t confirmation = ++confirmation_;
    plat::AnimationOptions options;
    options.duration = kConfirmationSeconds;
    options.curve = plat::TimingCurve::easeOut();
    std::weak_ptr<plat::View> weak = weak_from_this();
    // The stroke grows from the right-hand end of the quarter ring; at progress 0.5 it has covered
    // 135 of the 270 degrees and ends at the lower left.
    confirmationRingLayer_->addAnimation(
        plat::LayerProperty::StrokeEnd, 0.0, 1.0, options, [weak, confirmation](bool finished) {
            auto self = std::static_pointer_cast<QZVDocumentCaptureCameraButton>(weak.lock());
            // A confirmation removed by a reset confirms nothing.
            if (!self || !finished || confirmation != self->confirmation_) return;
            if (auto d = self->delegate()) d->documentCaptureCameraButtonDidFinishConfirming(*self);
        });
}

void QZVDocumentCaptureCameraButton::stopConfirming() {
    if (isConfirming_) isConfirming_ = false;
}

void QZVDocumentCaptureCameraButton::resetPaths() {
    isDetecting_ = false;
    isConfirming_ = false;
    if (confirmationRingLayer_) {
        // The number moves on before the animation is removed, so that its completion is already
        // out of date even if the removal calls it at once.
        ++confirmation_;
        confirmationRingLayer_->removeAllAnimations();
        confirmationRingLayer_->removeFromSuperlayer();
        confirmationRingLayer_.reset();
    }
}
