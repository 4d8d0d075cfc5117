/*
 * Loads a controller's view on demand, runs its appearance callbacks and keeps its links to child
 * and presented controllers. Appearance moves through four states in two halves:
 * beginAppearanceTransition makes the will- calls and endAppearanceTransition the did- calls, and
 * presenting and dismissing pair them for both controllers involved. Forward links to children and
 * the presented controller are shared pointers, while links back to a parent, a presenter or from
 * a view to its controller are raw, so code that changes one side must update the other.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/ui/Window.h"

namespace plat {

// Other holders may keep the view, the children or the presented controller alive, so their raw
// pointers to this object are cleared. The view's is cleared only if it still names this
// controller, as another may have taken the view over.
ViewController::~ViewController() {
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    for (const auto& child : children_) child->parent_ = nullptr;
    if (presented_) presented_->presenting_ = nullptr;
}

const ViewRef& ViewController::view() {
    // loading_ stops recursion: a loadView that calls view() gets the current view, perhaps null,
    // instead of starting a second load.
    if (!view_ && !loading_) {
        // Held while loading so that the view may be asked for from viewDidLoad.
        auto keep = weak_from_this().lock();
        loading_ = true;
        loadView();
        // An override of loadView may set no view; callers dereference the result, so a plain one
        // fills in.
        if (!view_) setView(View::create({0, 0, 320, 480}));
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(ViewRef view) {
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->controller_ = this;
}

void ViewController::loadView() { setView(View::create({0, 0, 320, 480})); }

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    const Appearance target = appearing ? Appearance::Appearing : Appearance::Disappearing;
    // A reversal midway is let through: Appearing can turn to Disappearing, and the later end call
    // then reports only viewDidDisappear.
    if (appearing && (appearance_ == Appearance::Shown || appearance_ == Appearance::Appearing)) return;
    if (!appearing && (appearance_ == Appearance::Hidden || appearance_ == Appearance::Disappearing)) return;
    appearance_ = target;
    animatedTransition_ = animated;
    // Forces the load, so viewDidLoad comes before viewWillAppear and the descendant test below
    // has a view to compare with.
    view();
    if (appearing) viewWillAppear(animated);
    else viewWillDisappear(animated);
    // Iterates over a copy because the callbacks may add or remove children.
    for (const auto& child : std::vector<ViewControllerRef>(children_))
        if (child->isViewLoaded() && child->view_->isDescendantOf(view_.get())) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Shown;
        viewDidAppear(animatedTransition_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Hidden;
        viewDidDisappear(animatedTransition_);
    } else {
        return;
    }
    // Children are not filtered here: one that was skipped at begin is still Hidden or Shown and
    // returns without a callback.
    for (const auto& child : std::vector<ViewControllerRef>(children_)) child->endAppearanceTransition();
}

void ViewController::addChildViewController(const ViewControllerRef& child) {
    if (!child || child.get() == this || child->parent_ == this) return;
    if (child->parent_) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    ViewController* parent = parent_;
    if (!parent) return;
    // The parent's list may hold the last shared pointer to this object; without this one, the
    // erase could destroy it before the lines below run.
    auto keep = weak_from_this().lock();
    auto& list = parent->children_;
    std::erase_if(list, [this](const ViewControllerRef& c) { return c.get() == this; });
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

void ViewController::presentViewController(const ViewControllerRef& controller, bool animated,
                                           std::function<void()> completion) {
    // A refused presentation returns silently and does not run `completion`.
    if (!controller || presented_ || controller->presenting_ || controller.get() == this) return;
    Window* window = view()->window();
    if (!window) return;
    presented_ = controller;
    controller->presenting_ = this;
    controller->beingPresented_ = true;
    const ViewRef& shown = controller->view();
    const cv::Rect2d full = window->bounds();
    controller->beginAppearanceTransition(true, animated);
    beginAppearanceTransition(false, animated);
    shown->setFrame(full);
    shown->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    window->addSubview(shown);
    shown->layoutIfNeeded();
    // Held until the presentation ends (when it is held by a shared pointer).
    auto keep = weak_from_this().lock();
    auto finish = [this, keep, controller, completion = std::move(completion)](bool) {
        controller->beingPresented_ = false;
        controller->endAppearanceTransition();
        // Covered by the presented screen, this one leaves the window.
        if (view_) view_->setHidden(true);
        endAppearanceTransition();
        if (completion) completion();
    };
    if (animated) {
        // Starts one full height below the resting place: for a 320 x 480 window at the origin,
        // the centre jumps to (160, 720) and then slides to (160, 240).
        View::performWithoutAnimation([&] { shown->setCenter({full.x + full.width / 2, full.y + full.height * 1.5}); });
        AnimationOptions options;
        options.duration = kPresentationSeconds;
        options.curve = TimingCurve::easeOut();
        View::animate(options, [&] { shown->setCenter(rectCenter(full)); }, finish);
    } else {
        finish(true);
    }
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    if (!presented_) {
        // The presenter's presented_ is this controller, so it does the closing. With neither link
        // set, nothing happens and `completion` is not run.
        if (presenting_) presenting_->dismissViewController(animated, std::move(completion));
        return;
    }
    auto controller = presented_;
    // Screens stacked higher close first and without animation, so their finish has run before
    // this one starts: with A presenting B and B presenting C, dismissing from A closes C, then B.
    if (controller->presented_) controller->dismissViewController(false);
    auto keep = weak_from_this().lock();
    controller->beingDismissed_ = true;
    controller->beginAppearanceTransition(false, animated);
    // Undoes the hiding done when the presentation finished, so this screen shows behind the one
    // sliding away.
    if (view_) view_->setHidden(false);
    beginAppearanceTransition(true, animated);
    const ViewRef shown = controller->view();
    auto finish = [this, keep, controller, shown, completion = std::move(completion)](bool) {
        shown->removeFromSuperview();
        controller->beingDismissed_ = false;
        controller->presenting_ = nullptr;
        // Until this line a new presentation is refused; it is cleared before the did- callbacks
        // and `completion`, so these may present again.
        presented_ = nullptr;
        controller->endAppearanceTransition();
        endAppearanceTransition();
        if (completion) completion();
    };
    if (animated) {
        const cv::Rect2d f = shown->frame();
        AnimationOptions options;
        options.duration = kPresentationSeconds;
        options.curve = TimingCurve::easeIn();
        View::animate(options, [&] { shown->setCenter({f.x + f.width / 2, f.y + f.height * 1.5}); }, finish);
    } else {
        finish(true);
    }
}

}  // namespace plat
