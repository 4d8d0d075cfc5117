/*
 * Builds the result card and moves it between a point and a full frame by swapping constraints
 * held by its superview. `placeAt` makes each set of four, and the show and hide methods then
 * force a layout inside an animation block, which turns the constraint change into visible motion.
 * `currentConstraints_` remembers the latest set so that the next show or hide can take it away
 * first. The card's own children are placed by plain frames in `layoutSubviews`, so they follow
 * each size it is given. Without a superview, both methods switch the card's state at once.
 */
#include "CommonFramework/UI/Views/QZVScanResultView.h"

#include <algorithm>

#include "platform/ui/Animator.h"

namespace {

using plat::LayoutAttribute;
using plat::LayoutConstraint;
using plat::LayoutRelation;

constexpr double kTextFieldInset = 20;
constexpr double kTextFieldHeight = 66;
// The text field's centre sits at 0.16 times the card's centre plus 43.
constexpr double kTextFieldCentreShare = 0.16;
constexpr double kTextFieldCentreOffset = 43;
constexpr double kUnderlineHeight = 2;
constexpr double kUnderlineRise = 6;
constexpr double kTitleOverlap = 6;

// Ties the same attribute of both views together, with no offset.
plat::ConstraintRef equal(plat::View* first, LayoutAttribute attribute, plat::View* second) {
    return LayoutConstraint::make(first, attribute, LayoutRelation::Equal, second, attribute);
}

plat::ConstraintRef equal(plat::View* first, LayoutAttribute attribute, double constant) {
    return LayoutConstraint::make(first, attribute, LayoutRelation::Equal, constant);
}

// Each constraint is removed from whichever view holds it; one that has already been taken off has
// no holder and is skipped.
void removeAll(const std::vector<plat::ConstraintRef>& constraints) {
    for (const auto& c : constraints)
        if (c->holder()) c->holder()->removeConstraint(c);
}

}  // namespace

std::shared_ptr<QZVScanResultView> QZVScanResultView::allocFromNibName(const std::string& /*name*/) {
    auto card = std::make_shared<QZVScanResultView>();
    // Set here and not in the constructor, because a shared pointer to the card does not exist
    // until construction has finished.
    card->textField_->delegate = card;
    card->textField_->adjustsFontSizeToFitWidth = true;
    return card;
}

QZVScanResultView::QZVScanResultView() {
    // The card is positioned by the constraints from `placeAt`; ones derived from its frame would
    // compete with them.
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(plat::Color::rgba(128.0 / 255, 218.0 / 255, 0, 0.7));
    name = "scanResultView";

    textField_ = plat::TextField::create();
    textField_->setFont(plat::Font::systemFont(46));
    textField_->setTextColor(plat::Color::white());
    textField_->minimumFontSize = 14;
    textField_->adjustsFontSizeToFitWidth = true;
    textField_->setTextAlignment(plat::TextAlignment::Center);
    textField_->setClipsToBounds(true);
    addSubview(textField_);

    underline_ = plat::View::create();
    underline_->setBackgroundColor(plat::Color::white());
    addSubview(underline_);

    labelResultTitle_ = plat::Label::create();
    labelResultTitle_->setFont(plat::Font::systemFont(19));
    labelResultTitle_->setTextColor(plat::Color::white());
    labelResultTitle_->setNumberOfLines(1);
    labelResultTitle_->setTextAlignment(plat::TextAlignment::Center);
    addSubview(labelResultTitle_);
}

void QZVScanResultView::layoutSubviews() {
    // The card's own coordinates: the text field is inset 20 from both sides,
    // 66 high, centred at 0.16 x (card height / 2) + 43; the underline runs
    // under it 6 points above its bottom; the title sits on it, overlapping 6.
    const cv::Rect2d b = bounds();
    // While the card is collapsed its width is 0, and 0 - 40 would be negative, so the field's
    // width is held at 0.
    const double width = std::max(0.0, b.width - 2 * kTextFieldInset);
    // For a card 400 high starting at y 0 this is 0.16 x 200 + 43 = 75. The field then spans 42 to
    // 108, the underline starts at 102 and the title's bottom lies at 48.
    const double centreY = b.y + kTextFieldCentreShare * (b.height / 2) + kTextFieldCentreOffset;
    const cv::Rect2d field{b.x + (b.width - width) / 2, centreY - kTextFieldHeight / 2, width, kTextFieldHeight};
    textField_->setFrame(field);
    underline_->setFrame({field.x, field.y + field.height - kUnderlineRise, field.width, kUnderlineHeight});
    const cv::Size2d title = labelResultTitle_->intrinsicContentSize();
    // A negative measured size is treated as zero, so the title's frame never gets a negative
    // width or height.
    const double titleWidth = std::max(0.0, title.width);
    const double titleHeight = std::max(0.0, title.height);
    labelResultTitle_->setFrame({b.x + (b.width - titleWidth) / 2, field.y + kTitleOverlap - titleHeight,
                                 titleWidth, titleHeight});
}

// Pins the card's centre to the target's, with either zero size or the target's size. The card
// must already have a superview, which both callers check first. The constraints are returned so
// that the caller can remove exactly these later.
std::vector<plat::ConstraintRef> QZVScanResultView::placeAt(plat::View& target, bool collapsed) {
    std::vector<plat::ConstraintRef> placed{equal(this, LayoutAttribute::CenterX, &target),
                                            equal(this, LayoutAttribute::CenterY, &target)};
    if (collapsed) {
        placed.push_back(equal(this, LayoutAttribute::Height, 0.0));
        placed.push_back(equal(this, LayoutAttribute::Width, 0.0));
    } else {
        placed.push_back(equal(this, LayoutAttribute::Height, &target));
        placed.push_back(equal(this, LayoutAttribute::Width, &target));
    }
    superview()->addConstraints(placed);
    return placed;
}

void QZVScanResultView::animateShowFromViewCenter(plat::View& from, plat::View& to, double duration,
                                                  std::function<void(bool)> completion) {
    // A finished hide leaves the card hidden at alpha 0, so both are undone before anything moves.
    setAlpha(1.0);
    setHidden(false);
    shown_ = true;
    plat::View* parent = superview();
    if (!parent) {
        // With no superview there is nothing to animate, so the completion runs immediately,
        // before this method returns.
        if (completion) completion(true);
        return;
    }
    removeAll(currentConstraints_);
    currentConstraints_.clear();
    // Other constraints in the superview may also involve the card, on either side, and would
    // conflict with the new placement. They are gathered first because removing them during the
    // loop would change the list being walked.
    std::vector<plat::ConstraintRef> mine;
    for (const auto& c : parent->constraints())
        if (c->firstItem() == this || c->secondItem() == this) mine.push_back(c);
    parent->removeConstraints(mine);

    // Collapse onto the origin's centre at once; a show still running is
    // cut short so that every show starts from there.
    plat::Animator::shared().performWithoutAnimation([&] {
        layer()->removeAllAnimations();
        for (const auto& sub : subviews()) sub->layer()->removeAllAnimations();
        // The collapsed set serves one layout pass only. Removing it afterwards leaves the card's
        // frame at the origin's centre, which is the starting point of the growth.
        const auto collapsed = placeAt(from, true);
        parent->setNeedsLayout();
        parent->layoutIfNeeded();
        parent->removeConstraints(collapsed);
    });

    // Added before the animation starts, but no layout is forced until the block below runs, so
    // the jump to the new frame happens inside the animation.
    currentConstraints_ = placeAt(to, false);
    plat::AnimationOptions options;
    options.duration = duration;
    plat::Animator::shared().animate(
        options,
        [parent] {
            parent->setNeedsLayout();
            parent->layoutIfNeeded();
        },
        std::move(completion));
}

void QZVScanResultView::animateHideToViewCenter(plat::View& to, double duration,
                                                std::function<void(bool)> completion) {
    shown_ = false;
    // Settles any pending layout of the card's contents before its constraints change, so that it
    // is not mixed into the shrinking.
    setNeedsLayout();
    layoutIfNeeded();
    plat::View* parent = superview();
    if (!parent) {
        setHidden(true);
        setAlpha(0);
        if (completion) completion(true);
        return;
    }
    removeAll(currentConstraints_);
    // These zero-size constraints stay in place after the card is hidden, until the next show or
    // hide removes them.
    currentConstraints_ = placeAt(to, true);
    plat::AnimationOptions options;
    options.duration = duration;
    options.curve = plat::TimingCurve::easeIn();
    // The card is held weakly, so it may be destroyed during the shrink; the caller's completion
    // runs even then.
    std::weak_ptr<plat::View> weak = weak_from_this();
    plat::Animator::shared().animate(
        options,
        [parent] {
            parent->setNeedsLayout();
            parent->layoutIfNeeded();
        },
        [weak, completion = std::move(completion)](bool finished) {
            if (auto card = weak.lock()) {
                card->setHidden(true);
                card->setAlpha(0);
            }
            if (completion) completion(finished);
        });
}

bool QZVScanResultView::textFieldShouldReturn(plat::TextField& field) {
    // Giving up focus is what dismisses the keyboard; the typed text is not touched here.
    field.resignFirstResponder();
    return false;
}
