/*
 * Shows a translated text over the whole subview each time glare is reported. The constructor
 * builds a label that starts hidden, and a positive report starts a chain of two animations in
 * which the completion of the fade in launches the fade out. The updating flag is raised at the
 * start and lowered only by the last completion, so one chain runs at a time.
 */
#include "CommonFramework/UI/Views/QZVGlareStatusSubview.h"

#include "CommonFramework/UI/QZVLocalizedString.h"
#include "platform/ui/Animator.h"
#include "platform/ui/LayoutConstraint.h"

namespace {

constexpr double kFadeSeconds = 0.3f;
constexpr double kHoldSeconds = 1.0;

}  // namespace

QZVGlareStatusSubview::QZVGlareStatusSubview(const cv::Rect2d& frame)
    : QZVSubview(frame), label_(plat::Label::create()) {
    label_->setTextColor(plat::Color::white());
    label_->setNumberOfLines(0);
    label_->setTextAlignment(plat::TextAlignment::Center);
    label_->setFont(plat::Font::systemFont(17, 500));
    label_->setHidden(true);
    const plat::LayerRef& layer = label_->layer();
    layer->setShadowOffset({0, 1});
    layer->setShadowRadius(2);
    layer->setShadowColor(plat::Color::white(1.0 / 3.0));
    layer->setShadowOpacity(0.6);
    label_->setText(QZVLocalizedString("qzx_tooltip_glare"));
    label_->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(label_);
    plat::View* label = label_.get();
    using plat::LayoutAttribute;
    using plat::LayoutConstraint;
    addConstraints({LayoutConstraint::equal(label, LayoutAttribute::CenterX, this),
                    LayoutConstraint::equal(label, LayoutAttribute::CenterY, this),
                    LayoutConstraint::equal(label, LayoutAttribute::Width, this),
                    LayoutConstraint::equal(label, LayoutAttribute::Height, this)});
}

void QZVGlareStatusSubview::glareDetectionFinishedWithResult(bool glare) {
    // A report without glare is ignored too: it does not cut a running message short.
    if (updating_ || !glare) return;
    updating_ = true;
    // The alpha goes to zero before the label is unhidden, so the fade in starts from nothing and
    // the full text does not flash up first.
    label_->setAlpha(0);
    label_->setHidden(false);

    // The completions hold the view weakly and stop when it is gone, so a waiting message has no
    // need to outlive its screen.
    std::weak_ptr<plat::View> weak = weak_from_this();
    plat::AnimationOptions fadeIn;
    fadeIn.duration = kFadeSeconds;
    fadeIn.curve = plat::TimingCurve::easeIn();
    plat::View::animate(fadeIn, [this] { label_->setAlpha(1); }, [weak](bool) {
        auto self = std::static_pointer_cast<QZVGlareStatusSubview>(weak.lock());
        if (!self) return;
        plat::AnimationOptions fadeOut;
        fadeOut.duration = kFadeSeconds;
        // The hold time is simply the delay of the fade out, so no separate timer is needed.
        fadeOut.delay = kHoldSeconds;
        fadeOut.curve = plat::TimingCurve::easeOut();
        plat::View::animate(fadeOut, [self] { self->label_->setAlpha(0); }, [weak](bool) {
            auto inner = std::static_pointer_cast<QZVGlareStatusSubview>(weak.lock());
            if (!inner) return;
            inner->label_->setHidden(true);
            inner->updating_ = false;
        });
    });
}
