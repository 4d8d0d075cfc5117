/*
 * Pulses one white ring at a requested point. The constructor adds the ring hidden;
 * willFocusAtPoint resets its centre, alpha and scale, reveals it and starts a keyframe run whose
 * completion hides it again. animating_ is set for that whole run and guards the reset, so a
 * running pulse is never moved.
 */
#include "CommonFramework/UI/Views/QZVTapToFocusSubview.h"

#include "platform/ui/Animator.h"

namespace {
constexpr double kRingSize = 60;
constexpr double kPulseSeconds = 0.8;
}  // namespace

QZVTapToFocusSubview::QZVTapToFocusSubview(const cv::Rect2d& frame)
    : QZVSubview(frame), tapView_(plat::View::create({0, 0, kRingSize, kRingSize})) {
    setAutoresizingMask(plat::AutoresizingFlexibleWidth | plat::AutoresizingFlexibleHeight);
    const plat::LayerRef& ring = tapView_->layer();
    ring->setCornerRadius(kRingSize / 2);
    ring->setBorderWidth(2);
    ring->setBorderColor(plat::Color::white());
    tapView_->setBackgroundColor(plat::Color::clear());
    tapView_->setHidden(true);
    addSubview(tapView_);
}

void QZVTapToFocusSubview::willFocusAtPoint(cv::Point2d point) {
    if (animating_) return;
    animating_ = true;
    tapView_->setCenter(point);
    tapView_->setAlpha(0);
    // The last pulse left the ring scaled to 0.8; without this the next one would start already
    // shrunk.
    tapView_->setTransform(plat::AffineTransform::identity());
    tapView_->setHidden(false);

    plat::View* ring = tapView_.get();
    // Each step starts where the one before ends (0, 0.2, 0.35, 0.55, 0.7), and the last ends at
    // 1.0.
    const std::vector<plat::Keyframe> keyframes = {
        {0.0, 0.2, [ring] {
             ring->setAlpha(0.6);
             ring->setTransform(plat::AffineTransform::scaling(0.8, 0.8));
         }},
        {0.2, 0.15, [ring] { ring->setAlpha(1); }},
        {0.35, 0.2, [ring] { ring->setAlpha(0.6); }},
        {0.55, 0.15, [ring] { ring->setAlpha(1); }},
        {0.7, 0.3, [ring] { ring->setAlpha(0); }},
    };
    // Held weakly, so a running pulse does not keep the view alive.
    std::weak_ptr<plat::View> weak = weak_from_this();
    plat::Animator::shared().animateKeyframes(kPulseSeconds, 0, keyframes, [weak](bool) {
        auto self = std::static_pointer_cast<QZVTapToFocusSubview>(weak.lock());
        if (!self) return;
        self->tapView_->setHidden(true);
        self->animating_ = false;
    });
}
