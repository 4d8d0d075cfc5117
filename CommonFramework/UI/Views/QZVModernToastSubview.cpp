/*
 * Keeps one hint label centred in a subview that lets touches through. The constructor puts the
 * align message in place without animation, and later changes go through the text setter, which
 * either swaps the text at once or chains a fade out, the swap and a fade in. The animation
 * closures refer to the label and not to the view.
 */
#include "CommonFramework/UI/Views/QZVModernToastSubview.h"

#include "CommonFramework/UI/QZVLocalizedString.h"
#include "platform/ui/Animator.h"
#include "platform/ui/LayoutConstraint.h"

namespace {
constexpr double kToastFadeSeconds = 0.25;
}  // namespace

QZVModernToastSubview::QZVModernToastSubview() : hintLabel_(plat::Label::create()) {
    hintLabel_->setNumberOfLines(2);
    hintLabel_->setTextAlignment(plat::TextAlignment::Center);
    hintLabel_->setTextColor(plat::Color::white());
    hintLabel_->setBackgroundColor(plat::Color::clear());
    hintLabel_->setFont(plat::Font::systemFont(18, 300));
    const plat::LayerRef& layer = hintLabel_->layer();
    layer->setShadowColor(plat::Color::black());
    layer->setShadowOffset({1, 1});
    layer->setShadowRadius(1);
    layer->setShadowOpacity(0.5);
    hintLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(hintLabel_);
    plat::View* label = hintLabel_.get();
    using plat::LayoutAttribute;
    // Ties one attribute of the label to the same attribute of this view, with factor 1 and offset
    // 0.
    auto equal = [&](LayoutAttribute a) {
        return plat::LayoutConstraint::make(label, a, plat::LayoutRelation::Equal, this, a, 1.0, 0.0);
    };
    // Leading and trailing fix the width; no height is constrained, so the label's own content
    // decides it, up to two lines.
    addConstraints({equal(LayoutAttribute::CenterX), equal(LayoutAttribute::CenterY), equal(LayoutAttribute::Leading),
                    equal(LayoutAttribute::Trailing)});
    setUserInteractionEnabled(false);
    setText(QZVLocalizedString("varnell_align_message"), false);
}

void QZVModernToastSubview::setText(const std::string& text, bool animated) {
    if (text == hintLabel_->text()) return;
    if (!animated) {
        hintLabel_->setText(text);
        return;
    }
    // A weak reference keeps a pending fade from prolonging the label's life.
    std::weak_ptr<plat::Label> weak = hintLabel_;
    plat::View::animate(kToastFadeSeconds, [weak] { if (auto l = weak.lock()) l->setAlpha(0); },
                        [weak, text](bool finished) {
                            auto l = weak.lock();
                            if (!l) return;
                            // The text is replaced even when the fade out was interrupted, so the
                            // new hint is not lost; only the fade in depends on a completed fade
                            // out.
                            l->setText(text);
                            if (!finished) return;
                            plat::View::animate(kToastFadeSeconds, [l] { l->setAlpha(1); });
                        });
}

void QZVModernToastSubview::overlayDidResumeScanning() {
    setText(QZVLocalizedString("varnell_align_message"), true);
}
