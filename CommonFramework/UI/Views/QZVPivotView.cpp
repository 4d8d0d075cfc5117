/*
 * Builds one label per title, lays them side by side on a container view, and changes the
 * selection by sliding that container while two labels swap opacity. `update` produces the labels,
 * their offsets and the total width that the container is created with, so moves have nothing to
 * act on before it has run. Taps and swipes end in `moveBy`, which checks the range, starts both
 * animations and reports to the delegate. `moveToFirst` follows the same pattern but stores the
 * new index at the end. User interaction is off while a move runs.
 */
#include "CommonFramework/UI/Views/QZVPivotView.h"

#include "platform/ui/Animator.h"

QZVPivotView::QZVPivotView(const cv::Rect2d& frame) : plat::View(frame) {
    setAutoresizingMask(plat::AutoresizingFlexibleWidth | plat::AutoresizingFlexibleHeight);
    // The recognizers belong to this view and never outlive it.
    addGestureRecognizer(std::make_shared<plat::TapGestureRecognizer>(
        [this](plat::GestureRecognizer& g) { handleTap(g); }));
    auto left = std::make_shared<plat::SwipeGestureRecognizer>(
        [this](plat::GestureRecognizer& g) { handleSwipeLeft(g); });
    left->direction = plat::SwipeLeft;
    addGestureRecognizer(left);
    auto right = std::make_shared<plat::SwipeGestureRecognizer>(
        [this](plat::GestureRecognizer& g) { handleSwipeRight(g); });
    right->direction = plat::SwipeRight;
    addGestureRecognizer(right);
}

// The order matters: layout reads the label sizes set by `allocLabels`, and the container takes
// the `width_` that `layoutLabels` computes.
void QZVPivotView::update() {
    if (container_) container_->removeFromSuperview();
    allocLabels();
    layoutLabels();
    container_ = plat::View::create({0, 0, width_, bounds().height});
    for (const auto& label : labels_) container_->addSubview(label);
    addSubview(container_);
}

// When centred, the margins derive from the strip's own frame width, so a resize shifts the label
// positions.
void QZVPivotView::layoutSubviews() { layoutLabels(); }

void QZVPivotView::allocLabels() {
    labels_.clear();
    for (const std::string& title : titles_) {
        auto label = plat::Label::create();
        label->setText(title);
        label->setTextColor(plat::Color::white());
        label->setAlpha(deselectedAlpha_);
        label->setFont(font_);
        // Sizing comes after text and font because `layoutLabels` and the centred margins read the
        // resulting width.
        label->sizeToFit();
        labels_.push_back(label);
    }
    // A selected index past the last title gives null here, and then every label stays dimmed.
    if (plat::Label* selected = labelForIndex(selectedLabelIndex_)) selected->setAlpha(1.0);
}

double QZVPivotView::leftBorderMargin() const {
    if (!centered_ || labels_.empty()) return borderMargin_;
    // Puts the first label's centre in the middle of the strip: with a frame 300 wide and a label
    // of 100 the margin is 100, so the centre falls at 150.
    return (frame().width - labels_.front()->frame().width) / 2;
}

double QZVPivotView::rightBorderMargin() const {
    if (!centered_ || labels_.empty()) return borderMargin_;
    return (frame().width - labels_.back()->frame().width) / 2;
}

// Walks x from left to right, recording each label's left edge. With a border of 20, a gap of 30
// and labels 100 and 60 wide, the offsets are 20 and 150, x ends at 240, loses the trailing gap to
// become 210, and `width_` is 230.
void QZVPivotView::layoutLabels() {
    elementOffsets_.clear();
    double x = leftBorderMargin();
    const double middle = frame().height / 2;
    for (const auto& label : labels_) {
        const double w = label->frame().width;
        label->setCenter({x + w / 2, middle});
        elementOffsets_.push_back(x);
        x += marginBetweenElements_ + w;
    }
    if (labels_.size() >= 2) x -= marginBetweenElements_;
    width_ = x + rightBorderMargin();
}

plat::Label* QZVPivotView::labelForIndex(uint64_t index) const {
    return index < labels_.size() ? labels_[index].get() : nullptr;
}

double QZVPivotView::moveOffsetFromStart(uint64_t start, uint64_t end) const {
    if (centered_) {
        const plat::Label* from = labelForIndex(start);
        const plat::Label* to = labelForIndex(end);
        // Centred labels differ in width, so the distance between the two centres is used rather
        // than an equal step.
        return from && to ? to->center().x - from->center().x : 0.0;
    }
    // A single title leaves no step to divide the slack into: it never slides.
    if (titles_.size() < 2 || !container_) return 0.0;
    // Shares the hidden part of the container equally among the moves. A container of 700 in a
    // strip of 400 with four titles gives 100 per step, so going from 1 to 3 slides 200.
    const double step = (container_->bounds().width - bounds().width) / double(titles_.size() - 1);
    // A container narrower than the strip already shows every title and stays put.
    if (step < 0) return 0.0;
    // Both indexes become doubles before subtracting; as unsigned values a backward move would
    // wrap instead of going negative.
    return step * (double(end) - double(start));
}

void QZVPivotView::animateMoveForOffset(double offset, std::function<void(bool)> completion) {
    plat::AnimationOptions options;
    options.duration = moveAnimationDuration_;
    // The handle is copied, so an `update` that replaces `container_` does not redirect this move
    // to the new container.
    plat::ViewRef container = container_;
    plat::Animator::shared().animate(
        options,
        [container, offset] {
            if (!container) return;
            cv::Point2d c = container->center();
            c.x -= offset;
            container->setCenter(c);
        },
        std::move(completion));
}

void QZVPivotView::animateOldSelection(plat::Label* oldLabel, plat::Label* newLabel,
                                       std::function<void(bool)> completion) {
    plat::AnimationOptions options;
    // Half the slide time: with the default 0.4 seconds the highlight changes in 0.2, and the
    // did-select report follows that, not the slide.
    options.duration = moveAnimationDuration_ / 2;
    options.curve = plat::TimingCurve::easeIn();
    const double dimmed = deselectedAlpha_;
    plat::Animator::shared().animate(
        options,
        [oldLabel, newLabel, dimmed] {
            if (oldLabel) oldLabel->setAlpha(dimmed);
            // Set last so that a label passed as both old and new, as when `moveToFirst` starts at
            // title 0, ends opaque.
            if (newLabel) newLabel->setAlpha(1.0);
        },
        std::move(completion));
}

void QZVPivotView::moveBy(int step) {
    const uint64_t from = selectedLabelIndex_;
    if (labels_.empty() || from >= labels_.size()) return;
    // Only the sign of `step` counts. Of three titles, index 2 cannot go forward since 2 + 1
    // reaches the size, and index 0 cannot go back.
    if (step > 0 ? from + 1 >= labels_.size() : from == 0) return;
    const uint64_t to = step > 0 ? from + 1 : from - 1;
    setUserInteractionEnabled(false);
    animateMoveForOffset(moveOffsetFromStart(from, to), {});
    // Stored before the delegate is told, so a delegate reading `selectedLabelIndex` during
    // will-select already sees the new title.
    selectedLabelIndex_ = to;
    if (auto d = delegate()) d->pivotViewWillSelectIndex(*this, to);
    // The completion holds the view weakly, so a pending animation neither keeps it alive nor
    // touches it once destroyed.
    std::weak_ptr<plat::View> weak = weak_from_this();
    animateOldSelection(labelForIndex(from), labelForIndex(to), [weak](bool finished) {
        auto self = std::static_pointer_cast<QZVPivotView>(weak.lock());
        if (!self || !finished) return;
        self->setUserInteractionEnabled(true);
        if (auto d = self->delegate()) d->pivotViewDidSelectIndex(*self, self->selectedLabelIndex_);
    });
}

void QZVPivotView::moveForward() { moveBy(1); }

void QZVPivotView::moveBackward() { moveBy(-1); }

void QZVPivotView::moveToFirst() {
    if (labels_.empty()) return;
    const uint64_t from = selectedLabelIndex_;
    setUserInteractionEnabled(false);
    animateMoveForOffset(moveOffsetFromStart(from, 0), {});
    // Unlike in `moveBy`, `selectedLabelIndex_` still holds the old title during both reports, so
    // a delegate has to rely on the index passed to it.
    if (auto d = delegate()) d->pivotViewWillSelectIndex(*this, 0);
    std::weak_ptr<plat::View> weak = weak_from_this();
    animateOldSelection(labelForIndex(from), labelForIndex(0), [weak](bool finished) {
        auto self = std::static_pointer_cast<QZVPivotView>(weak.lock());
        if (!self || !finished) return;
        self->setUserInteractionEnabled(true);
        if (auto d = self->delegate()) d->pivotViewDidSelectIndex(*self, 0);
        self->selectedLabelIndex_ = 0;
    });
}

void QZVPivotView::handleTap(plat::GestureRecognizer& gesture) {
    const plat::Label* selected = labelForIndex(selectedLabelIndex_);
    if (!selected || !container_) return;
    const double x = gesture.locationInView(this).x;
    // The label's centre is in container coordinates, so the container's x is added to compare it
    // with the tap. A centre of 200 in a container at -100 puts the boundary at 100; a tap at 130
    // goes forward, one at exactly 100 goes back.
    if (x > selected->center().x + container_->frame().x) moveForward();
    else moveBackward();
}

void QZVPivotView::handleSwipeLeft(plat::GestureRecognizer& /*gesture*/) { moveForward(); }

void QZVPivotView::handleSwipeRight(plat::GestureRecognizer& /*gesture*/) { moveBackward(); }
