/*
 * Starts three kinds of animation: a ripple on a layer of its own, a blink on the view's own
 * layer, and a block of view changes timed by a numbered curve. The first two animate layer
 * properties directly, while the last passes the caller's block and completion to the view
 * animator.
 */
#include "CommonFramework/UI/Categories/QZVViewAnimations.h"

#include <algorithm>
#include <climits>

#include "CommonFramework/UI/Categories/QZVTimingFunction.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Layer.h"

void QZVViewAnimations::addRippleEffectToView(plat::View& view, const plat::AffineTransform& transform,
                                              double duration, int repeatCount, const plat::Color& rippleColor) {
    const cv::Rect2d b = view.bounds();
    auto ripple = plat::ShapeLayer::create();
    // The starting values are set with animation off, so that they take effect at once rather than
    // animating themselves.
    plat::View::performWithoutAnimation([&] {
        ripple->setBounds({0, 0, b.width, b.height});
        ripple->setPath(plat::Path::ellipse({0, 0, b.width, b.height}));
        ripple->setFillColor(rippleColor);
        ripple->setStrokeColor(rippleColor);
        ripple->setLineWidth(4);
        ripple->setPosition({b.width / 2, b.height / 2});
        // The resting opacity is 0, so the ripple shows only while the fade from 1 to 0 below is
        // running.
        ripple->setOpacity(0);
    });
    view.layer()->addSublayer(ripple);

    plat::AnimationOptions options;
    options.duration = duration;
    // Zero or a negative count still plays the ripple once.
    options.repeatCount = std::max(1, repeatCount);
    options.curve = plat::TimingCurve::easeOut();
    // Both animations share the same options, which keeps the transform and the fade in step.
    ripple->addAnimation(plat::LayerProperty::Transform, plat::AffineTransform::identity(), transform, options);
    ripple->addAnimation(plat::LayerProperty::Opacity, 1.0, 0.0, options);
}

void QZVViewAnimations::addBlinkingEffect(plat::View& view, double duration) {
    plat::AnimationOptions options;
    options.duration = duration;
    options.autoreverses = true;
    // Without end in practice: about thirty years of passes, well within the
    // clock's range of nanoseconds.
    const double passes = duration > 0 ? 1e9 / (2 * duration) : INT_MAX;
    // A pass there and back lasts twice the duration: 0.5 s gives 1e9 passes, while 0.1 s would
    // give 5e9 and is cut to INT_MAX. The limits are applied before the cast, since a double too
    // large for int cannot be converted. Very long durations still get one pass.
    options.repeatCount = static_cast<int>(std::min<double>(INT_MAX, std::max(1.0, passes)));
    options.removedOnCompletion = false;
    options.curve = plat::TimingCurve::linear();
    view.layer()->addAnimation(plat::LayerProperty::Opacity, 0.0, 1.0, options);
}

void QZVViewAnimations::animateWithDuration(double duration, int32_t curveIndex, const std::function<void()>& animation,
                                            std::function<void(bool)> completion) {
    plat::AnimationOptions options;
    options.duration = duration;
    const auto curve = QZVTimingFunction::qzx_customTimingFunctionFor(curveIndex);
    // An index such as -1 or 30 falls back to curve 0. That entry is in the table, so the second
    // lookup is used without a test.
    options.curve = curve ? curve->curve() : QZVTimingFunction::qzx_customTimingFunctionFor(0)->curve();
    plat::View::animate(options, animation, std::move(completion));
}
