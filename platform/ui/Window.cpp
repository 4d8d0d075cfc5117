/*
 * Hosts a view tree: swaps the root controller, tracks the key window and first responder, and
 * turns touch phases into calls on gesture recognizers and the view that was hit. One touch is
 * tracked at a time. Its Began phase fixes the view and the recognizers, later phases go to those
 * same targets, and finishTouch clears them and records whether the touch can count toward a
 * series of taps. tap and swipe feed the same sendTouch path, and times come from the animator's
 * clock.
 */
#include "platform/ui/Window.h"

#include <chrono>
#include <cmath>

#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace plat {

namespace {

// Taps closer than this in time and space count as one series.
constexpr double kMultiTapSeconds = 0.35;
constexpr double kMultiTapDistance = 20;

// Main thread only, as the rest of the tree.
Window* theKeyWindow = nullptr;

}  // namespace

std::shared_ptr<Window> Window::create(cv::Size2d size) {
    return std::make_shared<Window>(cv::Rect2d{0, 0, size.width, size.height});
}

Window::Window(const cv::Rect2d& frame) : View(frame), keyboard_(*this) {
    name = "window";
    setBackgroundColor(Color::black());
}

Window::~Window() {
    // theKeyWindow is a raw pointer and would dangle; if another window has become key since, its
    // claim stays.
    if (theKeyWindow == this) theKeyWindow = nullptr;
}

Window* Window::keyWindow() { return theKeyWindow; }

void Window::makeKeyWindow() { theKeyWindow = this; }

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
    if (root_ == controller) return;
    // Keeps the outgoing controller alive until the function returns, even if root_ was its last
    // owner.
    auto old = root_;
    if (old) {
        old->beginAppearanceTransition(false);
        old->view()->removeFromSuperview();
        old->endAppearanceTransition();
    }
    root_ = controller;
    if (!controller) return;
    const ViewRef& view = controller->view();
    controller->beginAppearanceTransition(true);
    view->setFrame(bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Index 0 puts the root view before subviews already in the window, such as the views of
    // presented controllers.
    insertSubview(view, 0);
    // Layout comes before the end call, so viewDidAppear sees the final frames.
    layoutIfNeeded();
    controller->endAppearanceTransition();
}

ViewController* Window::topViewController() const {
    ViewController* top = root_.get();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

bool Window::makeFirstResponder(View* view) {
    if (view == firstResponder_) return true;
    if (view && (!view->canBecomeFirstResponder() || view->window() != this)) return false;
    View* old = firstResponder_;
    // Set before the callbacks, so they see the new responder and may change it again themselves.
    firstResponder_ = view;
    const bool typing = dynamic_cast<TextInput*>(view) != nullptr;
    if (old) old->didResignFirstResponder();
    if (view) view->didBecomeFirstResponder();
    // A callback moved the responder on, and that nested call has already dealt with the keyboard;
    // the request for `view` then yields false.
    if (firstResponder_ != view) return firstResponder_ == nullptr ? view == nullptr : false;
    if (typing) keyboard_.show();
    else keyboard_.hide();
    return true;
}

// ---- Touches.

void Window::sendTouch(TouchPhase phase, cv::Point2d p) {
    const Clock::TimePoint now = Animator::shared().clock().now();
    if (phase == TouchPhase::Began) {
        // A new touch replaces one still in progress, whose view and recognizers are told of the
        // cancellation first.
        if (touch_) cancelTouch();
        View* hit = hitTest(p);
        if (!hit) return;
        Touch t;
        t.phase = phase;
        t.windowLocation = t.startWindowLocation = p;
        t.timestamp = t.startTimestamp = now;
        t.view = hit;
        t.window = this;
        const double since = std::chrono::duration<double>(now - lastTapTime_).count();
        // Time runs from the end of the last tap to the start of this touch. After a single tap at
        // (100, 100), a touch 0.2 s later at (110, 100) gets tapCount 2, while one 0.5 s later
        // gets 1.
        const bool series = lastTapCount_ > 0 && since <= kMultiTapSeconds &&
                            std::hypot(p.x - lastTapLocation_.x, p.y - lastTapLocation_.y) <= kMultiTapDistance;
        t.tapCount = series ? lastTapCount_ + 1 : 1;
        touch_ = t;
        // Held weakly, so a view destroyed during the touch just stops receiving its phases.
        touchView_ = hit->weak_from_this();
        touchCancelledInView_ = false;
        touchRecognizers_.clear();
        // The recognizers of the view and its ancestors, innermost first; a
        // control under the touch keeps taps of the views around it for itself.
        const auto* control = dynamic_cast<const Control*>(hit);
        const bool controlTakesTaps = control && control->isEnabled();
        for (View* v = hit; v; v = v->superview()) {
            for (const auto& r : v->gestureRecognizers()) {
                if (controlTakesTaps && v != hit && r->yieldsToControls()) continue;
                if (!r->shouldReceive(t)) continue;
                r->reset();
                touchRecognizers_.push_back(r);
            }
        }
        for (const auto& r : touchRecognizers_) r->touchBegan(t);
        hit->touchesBegan(t);
        return;
    }
    if (!touch_) return;
    Touch t = *touch_;
    t.phase = phase;
    t.windowLocation = p;
    t.timestamp = now;
    touch_ = t;
    ViewRef view = touchView_.lock();
    // Copied because a recognizer's action may cancel the touch, which clears the member list
    // during the loop.
    const auto recognizers = touchRecognizers_;
    bool taken = false;
    for (const auto& r : recognizers) {
        // Skips recognizers that have left Possible without recognizing anything.
        if (r->state() != GestureState::Possible && !r->recognized()) continue;
        if (phase == TouchPhase::Moved) r->touchMoved(t);
        else r->touchEnded(t);
        if (r->recognized() && r->cancelsTouchesInView) taken = true;
        if (r->recognized()) break;  // one gesture wins the touch
    }
    if (view && !touchCancelledInView_) {
        if (taken) {
            // The view gets a single touchesCancelled and nothing more of this touch, while the
            // recognizers go on receiving it.
            touchCancelledInView_ = true;
            view->touchesCancelled(t);
        } else if (phase == TouchPhase::Moved) {
            view->touchesMoved(t);
        } else {
            view->touchesEnded(t);
        }
    }
    if (phase == TouchPhase::Ended) finishTouch(t, false);
}

void Window::cancelTouch() {
    if (!touch_) return;
    Touch t = *touch_;
    ViewRef view = touchView_.lock();
    for (const auto& r : touchRecognizers_) r->touchCancelled(t);
    if (view && !touchCancelledInView_) view->touchesCancelled(t);
    finishTouch(t, true);
}

void Window::finishTouch(const Touch& t, bool cancelled) {
    // Only the distance between the start and the last point counts, not the path between them. A
    // touch that moved too far or was cancelled sets the count to 0, so the next one starts a new
    // series at 1.
    const bool tapLike = !cancelled && std::hypot(t.windowLocation.x - t.startWindowLocation.x,
                                                  t.windowLocation.y - t.startWindowLocation.y) <=
                                           TapGestureRecognizer::kAllowedMovement;
    if (tapLike) {
        lastTapCount_ = t.tapCount;
        lastTapLocation_ = t.windowLocation;
        lastTapTime_ = t.timestamp;
    } else {
        lastTapCount_ = 0;
    }
    for (const auto& r : touchRecognizers_) r->reset();
    touchRecognizers_.clear();
    touch_.reset();
    touchView_.reset();
}

void Window::tap(cv::Point2d p) {
    sendTouch(TouchPhase::Began, p);
    sendTouch(TouchPhase::Ended, p);
}

void Window::swipe(cv::Point2d from, cv::Point2d to, double seconds, int steps) {
    // At least one step, since both the step time and the position divide by it.
    steps = std::max(1, steps);
    auto* manual = dynamic_cast<ManualClock*>(&Animator::shared().clock());
    // The defaults of 0.15 s and 5 steps give 30 ms a step. Without a manual clock nothing waits,
    // and the steps follow one another at once.
    const auto step = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(std::max(0.0, seconds) / steps));
    sendTouch(TouchPhase::Began, from);
    for (int i = 1; i <= steps; ++i) {
        if (manual) manual->advance(step);
        const double f = double(i) / steps;
        const cv::Point2d p{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
        // The last step is sent as Ended at `to`, so 5 steps make four moves and an end.
        sendTouch(i == steps ? TouchPhase::Ended : TouchPhase::Moved, p);
    }
}

}  // namespace plat
