/*
 * Keeps an ordered list of arranged views and turns it into equality constraints at each
 * updateConstraints call. Changes to the list only request a layout; axis and spacing are read
 * when the constraints are remade.
 */
#include "platform/ui/StackView.h"

#include <algorithm>

namespace plat {

StackView::StackView(const cv::Rect2d& frame) : View(frame) {}

void StackView::addArrangedSubview(const ViewRef& view) {
    if (!view || view.get() == this) return;
    // Taking the view out first means that adding it again moves it to the end and does not list
    // it twice.
    removeArrangedSubview(view.get());
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    arranged_.push_back(view);
    if (view->superview() != this) addSubview(view);
    setNeedsLayout();
}

// Only leaves the arrangement; the view remains a subview.
void StackView::removeArrangedSubview(const View* view) {
    std::erase_if(arranged_, [view](const ViewRef& v) { return v.get() == view; });
    setNeedsLayout();
}

void StackView::updateConstraints() {
    // The constraints of the previous pass must go before made_ is cleared, since that list is
    // what identifies them.
    removeConstraints(made_);
    made_.clear();
    const bool row = axis == StackAxis::Horizontal;
    const LayoutAttribute lead = row ? LayoutAttribute::Leading : LayoutAttribute::Top;
    const LayoutAttribute trail = row ? LayoutAttribute::Trailing : LayoutAttribute::Bottom;
    const LayoutAttribute acrossStart = row ? LayoutAttribute::Top : LayoutAttribute::Leading;
    const LayoutAttribute acrossEnd = row ? LayoutAttribute::Bottom : LayoutAttribute::Trailing;
    auto make = [&](View* a, LayoutAttribute aa, View* b, LayoutAttribute ba, double constant) {
        made_.push_back(LayoutConstraint::make(a, aa, LayoutRelation::Equal, b, ba, 1.0, constant));
    };
    View* previous = nullptr;
    for (const ViewRef& v : arranged_) {
        // Skipped views do not become previous, so their neighbours are joined directly with a
        // single spacing.
        if (v->superview() != this || v->isHidden()) continue;
        if (previous) make(v.get(), lead, previous, trail, spacing);
        else make(v.get(), lead, this, lead, 0);
        make(v.get(), acrossStart, this, acrossStart, 0);
        make(v.get(), acrossEnd, this, acrossEnd, 0);
        previous = v.get();
    }
    // Closes the chain at the far edge. Three visible views give four constraints along the axis
    // and six across; with none visible, nothing is made.
    if (previous) make(previous, trail, this, trail, 0);
    addConstraints(made_);
}

}  // namespace plat
