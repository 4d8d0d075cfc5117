/*
 * Keeps the view tree and the layer tree under it in step, and runs layout, touches, first
 * responder and animation over them. Tree changes pass through insertSubview and detach, which
 * update the subview list, the layers and the back pointer between the move hooks. setNeedsLayout
 * only raises flags; layoutIfNeeded later walks down and does the work. Pointers up the tree and
 * from a constraint to its holder own nothing, so they are cleared on removal.
 */
#include "platform/ui/View.h"

#include <algorithm>

#include "platform/ui/ConstraintSolver.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TreeRenderer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace plat {

ViewRef View::create(const cv::Rect2d& frame) { return std::make_shared<View>(frame); }

View::View(const cv::Rect2d& frame, LayerRef layer) : layer_(layer ? std::move(layer) : Layer::create()) {
    layer_->setDelegate(this);
    layer_->setFrame(frame);
}

// The layer, subviews and constraints are shared and may outlive this view, so their plain
// pointers back to it are cleared.
View::~View() {
    layer_->setDelegate(nullptr);
    for (const ViewRef& sub : subviews_) sub->superview_ = nullptr;
    for (const ConstraintRef& c : constraints_) c->holder_ = nullptr;
}

void View::setFrame(const cv::Rect2d& frame) {
    // Read before the layer changes, because the old margins are worked out from it. A pure move
    // keeps the size and leaves the subviews alone.
    const cv::Size2d old = bounds().size();
    layer_->setFrame(frame);
    if (bounds().size() != old) resizeSubviews(old);
}

void View::setBounds(const cv::Rect2d& b) {
    const cv::Size2d old = bounds().size();
    layer_->setBounds(b);
    if (b.size() != old) resizeSubviews(old);
}

void View::setHidden(bool hidden) {
    if (hidden == isHidden()) return;
    layer_->setHidden(hidden);
    if (superview_) superview_->setNeedsLayout();
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    setNeedsDisplay();
}

void View::resizeSubviews(cv::Size2d old) {
    const cv::Size2d now = bounds().size();
    for (const ViewRef& sub : subviews_) {
        const unsigned mask = sub->autoresizingMask_;
        if (!sub->translatesMask_ || mask == AutoresizingNone) continue;
        cv::Rect2d f = sub->frame();
        auto fit = [](double& pos, double& len, double oldTotal, double newTotal, bool flexLead, bool flexSize, bool flexTrail) {
            const double delta = newTotal - oldTotal;
            const double trail = oldTotal - pos - len;
            double shares = 0;
            if (flexLead) shares += pos;
            if (flexSize) shares += len;
            if (flexTrail) shares += trail;
            const int flexible = int(flexLead) + int(flexSize) + int(flexTrail);
            // Nothing flexes on this axis: the leading distance and the length stay, and the
            // trailing margin takes up the change.
            if (flexible == 0) return;
            // Share the change by the current lengths of the flexible parts
            // (evenly when they are all zero).
            auto part = [&](double length) { return shares > 0 ? delta * length / shares : delta / flexible; };
            // Say 100 grows to 150, with the view at 20, 60 long and 20 left behind it. With
            // flexible size and trailing margin the shares are 80, so the length gains 50 * 60 /
            // 80 = 37.5 and the margin is left with the other 12.5.
            const double dLead = flexLead ? part(pos) : 0;
            const double dSize = flexSize ? part(len) : 0;
            pos += dLead;
            len += dSize;
        };
        fit(f.x, f.width, old.width, now.width, mask & AutoresizingFlexibleLeftMargin, mask & AutoresizingFlexibleWidth,
            mask & AutoresizingFlexibleRightMargin);
        fit(f.y, f.height, old.height, now.height, mask & AutoresizingFlexibleTopMargin, mask & AutoresizingFlexibleHeight,
            mask & AutoresizingFlexibleBottomMargin);
        // Goes through setFrame so that a changed size resizes the next level down in turn.
        sub->setFrame(f);
    }
    setNeedsLayout();
}

// ---- Tree.

void View::detach() {
    if (!superview_) return;
    View* old = superview_;
    auto& list = old->subviews_;
    auto it = std::find_if(list.begin(), list.end(), [this](const ViewRef& v) { return v.get() == this; });
    // This can drop the last reference to the view, so both callers keep one of their own across
    // the call.
    if (it != list.end()) list.erase(it);
    layer_->removeFromSuperlayer();
    superview_ = nullptr;
    // Constraints held above that name this subtree no longer apply.
    for (View* up = old; up; up = up->superview_) {
        // Collected first, since removeConstraints erases from the list being read. The walk
        // starts at the old superview, so constraints held inside the subtree stay with it.
        std::vector<ConstraintRef> drop;
        for (const ConstraintRef& c : up->constraints_) {
            const View* a = c->firstItem();
            const View* b = c->secondItem();
            if ((a && (a == this || a->isDescendantOf(this))) || (b && (b == this || b->isDescendantOf(this))))
                drop.push_back(c);
        }
        up->removeConstraints(drop);
    }
}

void View::insertSubview(const ViewRef& view, size_t index) {
    // Taking in an ancestor would close a loop, and the walks up superview_ would not end.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    ViewRef keep = view;
    Window* oldWindow = keep->window();
    if (keep->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), keep);
        const size_t at = size_t(it - subviews_.begin());
        subviews_.erase(it);
        // Removal shifts later entries down: moving A to index 2 in A B C D becomes index 1 in B C
        // D, giving B A C D.
        if (index > at) --index;
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), keep);
        layer_->insertSublayer(keep->layer_, index);
        return;
    }
    keep->willMoveToSuperview(this);
    keep->detach();
    // Clamped after the hook, which may have changed the list since the index was chosen.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), keep);
    // Layers of subviews keep the views' order; extra sublayers stay where they are.
    const Layer* above = index + 1 < subviews_.size() ? subviews_[index + 1]->layer_.get() : nullptr;
    if (above) layer_->insertSublayerBelow(keep->layer_, above);
    else layer_->addSublayer(keep->layer_);
    keep->superview_ = this;
    keep->didMoveToSuperview();
    // window() follows superview_, so the comparison has to wait until the link is set. A move
    // within one window sends no notice.
    if (keep->window() != oldWindow) keep->notifyWindowChange(oldWindow);
    keep->setNeedsLayout();
    setNeedsLayout();
}

void View::addSubview(const ViewRef& view) { insertSubview(view, subviews_.size()); }

void View::insertSubviewBelow(const ViewRef& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [sibling](const ViewRef& v) { return v.get() == sibling; });
    // An unknown sibling puts the view at the back; insertSubviewAbove puts it in front instead.
    insertSubview(view, it == subviews_.end() ? 0 : size_t(it - subviews_.begin()));
}

void View::insertSubviewAbove(const ViewRef& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [sibling](const ViewRef& v) { return v.get() == sibling; });
    insertSubview(view, it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const View* view) {
    for (const ViewRef& v : subviews_)
        if (v.get() == view) {
            // A copy is needed because insertSubview edits the vector that holds `v`; the return
            // then leaves the loop before its iterator is used again.
            ViewRef keep = v;
            insertSubview(keep, subviews_.size());
            return;
        }
}

void View::sendSubviewToBack(const View* view) {
    for (const ViewRef& v : subviews_)
        if (v.get() == view) {
            ViewRef keep = v;
            insertSubview(keep, 0);
            return;
        }
}

void View::removeFromSuperview() {
    if (!superview_) return;
    // Keeps the view alive after the superview lets go, for the calls that follow detach.
    ViewRef keep = weak_from_this().lock();
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    // Must come before detach: finding the window and testing descent both need the superview
    // links.
    if (oldWindow) endEditing(true);
    detach();
    didMoveToSuperview();
    if (oldWindow) notifyWindowChange(oldWindow);
}

void View::notifyWindowChange(Window* /*oldWindow*/) {
    didMoveToWindow();
    for (const ViewRef& sub : std::vector<ViewRef>(subviews_)) sub->notifyWindowChange(nullptr);
}

bool View::isDescendantOf(const View* ancestor) const {
    for (const View* up = superview_; up; up = up->superview_)
        if (up == ancestor) return true;
    return false;
}

Window* View::window() const {
    const View* top = this;
    while (top->superview_) top = top->superview_;
    return const_cast<Window*>(dynamic_cast<const Window*>(top));
}

View* View::viewWithTag(int wanted) {
    if (tag == wanted) return this;
    for (const ViewRef& sub : subviews_)
        if (View* found = sub->viewWithTag(wanted)) return found;
    return nullptr;
}

View* View::viewNamed(const std::string& wanted) {
    if (name == wanted) return this;
    for (const ViewRef& sub : subviews_)
        if (View* found = sub->viewNamed(wanted)) return found;
    return nullptr;
}

// ---- Coordinates.

namespace {

/// The map from `v`'s bounds coordinates to the root's bounds coordinates.
AffineTransform toRoot(const View* v) {
    AffineTransform t;
    // Stops before the root's own step, so the result is in the root's bounds. It reads model
    // values, not those of running animations. Without transforms or shifted bounds, a view at
    // (10, 20) inside one at (5, 5) maps (1, 1) to (11, 21) and then (16, 26).
    for (const View* up = v; up && up->superview(); up = up->superview()) t = t.concat(up->layer()->model().toSuperlayer());
    return t;
}

}  // namespace

cv::Point2d View::convertPoint(cv::Point2d p, const View* other) const {
    const cv::Point2d root = toRoot(this).apply(p);
    // Both views need the same root, since its space is where they meet.
    return other ? toRoot(other).inverted().apply(root) : root;
}

cv::Point2d View::convertPointFrom(cv::Point2d p, const View* other) const {
    const cv::Point2d root = other ? toRoot(other).apply(p) : p;
    return toRoot(this).inverted().apply(root);
}

cv::Rect2d View::convertRect(const cv::Rect2d& r, const View* other) const {
    AffineTransform t = toRoot(this);
    if (other) t = t.concat(toRoot(other).inverted());
    return t.applyToRect(r);
}

// ---- Layout.

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
    translatesMask_ = translates;
    setNeedsLayout();
    // setNeedsLayout reaches one level up; this call carries the request to the level above the
    // superview too.
    if (superview_) superview_->setNeedsLayout();
}

void View::addConstraint(const ConstraintRef& c) {
    // A constraint sits in one view's list at a time, and holder_ names that view; adding it
    // elsewhere moves it.
    if (!c || c->holder_ == this) return;
    if (c->holder_) c->holder_->removeConstraint(c);
    c->holder_ = this;
    constraints_.push_back(c);
    setNeedsLayout();
}

void View::addConstraints(const std::vector<ConstraintRef>& list) {
    for (const ConstraintRef& c : list) addConstraint(c);
}

void View::removeConstraint(const ConstraintRef& c) {
    auto it = std::find(constraints_.begin(), constraints_.end(), c);
    if (it == constraints_.end()) return;
    (*it)->holder_ = nullptr;
    constraints_.erase(it);
    setNeedsLayout();
}

void View::removeConstraints(const std::vector<ConstraintRef>& list) {
    for (const ConstraintRef& c : list) removeConstraint(c);
}

void View::setNeedsLayout() {
    // Flags need not climb to the root, because layoutIfNeeded goes on to the subviews even where
    // a view is not flagged.
    needsLayout_ = true;
    // A view's own size constraints are solved by its superview's pass.
    if (superview_ && !superview_->needsLayout_) superview_->needsLayout_ = true;
}

void View::invalidateIntrinsicContentSize() { setNeedsLayout(); }

void View::layoutIfNeeded() {
    ViewRef keep = weak_from_this().lock();
    if (needsLayout_) {
        needsLayout_ = false;
        if (controller_) controller_->viewWillLayoutSubviews();
        // The order matters: the solver needs current constraints, and layoutSubviews can then
        // adjust the solved frames.
        updateConstraints();
        ConstraintSolver::solve(*this);
        layoutSubviews();
        // Cleared again because resizing a subview flags its superview through setNeedsLayout, and
        // the pass would leave itself asking for another. A request from viewDidLayoutSubviews
        // comes later and is kept.
        needsLayout_ = false;
        if (controller_) controller_->viewDidLayoutSubviews();
    }
    // Walks a copy, because layout may change the list; the check skips a view that has moved away
    // meanwhile.
    for (const ViewRef& sub : std::vector<ViewRef>(subviews_))
        if (sub->superview_ == this) sub->layoutIfNeeded();
}

cv::Size2d View::sizeThatFits(cv::Size2d size) const {
    const cv::Size2d own = intrinsicContentSize();
    // A negative dimension takes the offered one: (80, -1) with (50, 30) on offer gives (80, 30).
    return {own.width >= 0 ? own.width : size.width, own.height >= 0 ? own.height : size.height};
}

void View::sizeToFit() {
    const cv::Size2d s = sizeThatFits(bounds().size());
    const cv::Rect2d f = frame();
    setFrame({f.x, f.y, s.width, s.height});
}

// ---- Drawing.

void View::draw(GraphicsContext& /*context*/, const cv::Rect2d& /*bounds*/) {}

void View::drawLayer(const Layer& /*layer*/, const LayerState& state, GraphicsContext& context) { draw(context, state.bounds); }

// ---- Touches.

bool View::pointInside(cv::Point2d p) const { return rectContains(bounds(), p); }

View* View::hitTest(cv::Point2d p) {
    // Refusing here shuts out the subviews too, even those that reach past these bounds.
    if (isHidden() || !userInteraction_ || alpha() < 0.01 || !pointInside(p)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* sub = it->get();
        // The inverse takes `p` into the subview's bounds. Model values are used, so a view in
        // motion is hit at its final place, not where it is seen.
        const cv::Point2d q = sub->layer()->model().toSuperlayer().inverted().apply(p);
        if (View* hit = sub->hitTest(q)) return hit;
    }
    return this;
}

void View::touchesBegan(const Touch& touch) {
    // Unhandled touches climb until a view overrides the method. The touch is passed on unchanged,
    // so its `view` remains the one it began in.
    if (superview_) superview_->touchesBegan(touch);
}
void View::touchesMoved(const Touch& touch) {
    if (superview_) superview_->touchesMoved(touch);
}
void View::touchesEnded(const Touch& touch) {
    if (superview_) superview_->touchesEnded(touch);
}
void View::touchesCancelled(const Touch& touch) {
    if (superview_) superview_->touchesCancelled(touch);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    if (View* old = recognizer->view()) old->removeGestureRecognizer(recognizer.get());
    recognizers_.push_back(recognizer);
    recognizer->view_ = this;
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [recognizer](const auto& r) { return r.get() == recognizer; });
    if (it == recognizers_.end()) return;
    (*it)->view_ = nullptr;
    recognizers_.erase(it);
}

// ---- First responder.

bool View::becomeFirstResponder() {
    Window* w = window();
    if (!w || !canBecomeFirstResponder()) return false;
    return w->makeFirstResponder(this);
}

bool View::resignFirstResponder() {
    Window* w = window();
    if (!w || w->firstResponder() != this) return true;
    return w->makeFirstResponder(nullptr);
}

bool View::isFirstResponder() const {
    Window* w = window();
    return w && w->firstResponder() == this;
}

bool View::endEditing(bool force) {
    Window* w = window();
    if (!w || !w->firstResponder()) return true;
    View* responder = w->firstResponder();
    if (responder != this && !responder->isDescendantOf(this)) return true;
    // `force` goes straight to the window, past the responder's own resignFirstResponder, which a
    // subclass may override to refuse.
    return force ? w->makeFirstResponder(nullptr) : responder->resignFirstResponder();
}

// ---- Animation blocks.

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion) {
    AnimationOptions options;
    options.duration = duration;
    Animator::shared().animate(options, changes, std::move(completion));
}

void View::animate(const AnimationOptions& options, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    Animator::shared().animate(options, changes, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
    Animator::shared().performWithoutAnimation(changes);
}

void View::transitionCrossDissolve(View& view, double duration, const std::function<void()>& changes,
                                  std::function<void(bool)> completion) {
    // The old look at twice the point size, so that it stays sharp on the
    // renderer's usual scales.
    constexpr double kSnapshotScale = 2.0;
    const cv::Mat old = duration > 0 ? TreeRenderer::render(view, kSnapshotScale) : cv::Mat();
    performWithoutAnimation(changes);
    ImageRef picture = old.empty() ? nullptr : Image::create(old, kSnapshotScale);
    if (!picture) {
        // The changes are already made, so only the completion is left; an empty animation carries
        // it.
        animate(0, [] {}, std::move(completion));
        return;
    }
    LayerRef cover = Layer::create();
    cover->name = "cross-dissolve";
    performWithoutAnimation([&] { cover->setFrame(view.bounds()); });
    cover->setContents(picture);
    // Added to the layer only, so the subview list and hit testing do not see it.
    view.layer()->addSublayer(cover);
    AnimationOptions options;
    options.duration = duration;
    options.curve = TimingCurve::linear();
    // The closure's copy of `cover` keeps the layer until the end. It is removed before the
    // caller's completion runs, which then finds the tree without it.
    animate(options, [&] { cover->setOpacity(0); }, [cover, completion = std::move(completion)](bool finished) {
        cover->removeFromSuperlayer();
        if (completion) completion(finished);
    });
}

}  // namespace plat
