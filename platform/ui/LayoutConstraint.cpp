/*
 * Builds constraints between views and installs them on, or removes them from, the view that holds
 * them. The shorter factories all end in the full make, which leaves the constraint inactive until
 * setActive finds a holder. Views are referenced weakly, so a constraint does not keep them alive.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/ui/View.h"

namespace plat {

namespace {

// For a view that no shared_ptr owns yet, such as one still in its constructor, the result is
// empty.
std::weak_ptr<View> weakOf(View* view) {
    if (!view) return {};
    return view->weak_from_this();
}

// Climbs from a until b is that view or lies below it, so the first hit is the nearest. For two
// siblings, a itself fails and their parent matches. Views in separate trees give null.
View* commonAncestor(View* a, View* b) {
    if (!b) return a;
    if (!a) return b;
    for (View* up = a; up; up = up->superview())
        if (b == up || b->isDescendantOf(up)) return up;
    return nullptr;
}

}  // namespace

ConstraintRef LayoutConstraint::make(View* first, LayoutAttribute firstAttribute, LayoutRelation relation, View* second,
                                     LayoutAttribute secondAttribute, double multiplier, double constant) {
    ConstraintRef c(new LayoutConstraint());
    c->first_ = weakOf(first);
    // A second view and a second attribute count only together: if either is missing, both are
    // stored as absent.
    c->second_ = second && secondAttribute != LayoutAttribute::NotAnAttribute ? weakOf(second) : std::weak_ptr<View>{};
    c->firstAttribute_ = firstAttribute;
    c->secondAttribute_ = second ? secondAttribute : LayoutAttribute::NotAnAttribute;
    c->relation_ = relation;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    return c;
}

ConstraintRef LayoutConstraint::make(View* first, LayoutAttribute attribute, LayoutRelation relation, double constant) {
    return make(first, attribute, relation, nullptr, LayoutAttribute::NotAnAttribute, 1.0, constant);
}

ConstraintRef LayoutConstraint::equal(View* first, LayoutAttribute attribute, View* second, double constant) {
    return make(first, attribute, LayoutRelation::Equal, second, attribute, 1.0, constant);
}

ConstraintRef LayoutConstraint::equal(View* first, LayoutAttribute attribute, double constant) {
    return make(first, attribute, LayoutRelation::Equal, constant);
}

// The lock lasts only for this expression, so the pointer does not keep the view alive; it is null
// once the view has gone.
View* LayoutConstraint::firstItem() const { return first_.lock().get(); }
View* LayoutConstraint::secondItem() const { return second_.lock().get(); }

void LayoutConstraint::setConstant(double constant) {
    constant_ = constant;
    if (holder_) holder_->setNeedsLayout();
}

void LayoutConstraint::setPriority(float priority) {
    // Clamped to 1 through 1000: 0 becomes 1 and 1200 becomes 1000.
    priority_ = priority < 1 ? 1 : (priority > LayoutPriorityRequired ? LayoutPriorityRequired : priority);
    if (holder_) holder_->setNeedsLayout();
}

void LayoutConstraint::setActive(bool active) {
    // Besides skipping repeated calls, this ensures that holder_ is not null in the removal below.
    if (active == isActive()) return;
    if (!active) {
        holder_->removeConstraint(shared_from_this());
        return;
    }
    View* holder = commonAncestor(firstItem(), secondItem());
    // With no common ancestor the constraint stays inactive and nothing is reported, so views must
    // be in one tree before activation.
    if (holder) holder->addConstraint(shared_from_this());
}

void LayoutConstraint::activate(const std::vector<ConstraintRef>& constraints) {
    for (const ConstraintRef& c : constraints)
        if (c) c->setActive(true);
}

void LayoutConstraint::deactivate(const std::vector<ConstraintRef>& constraints) {
    for (const ConstraintRef& c : constraints)
        if (c) c->setActive(false);
}

}  // namespace plat
