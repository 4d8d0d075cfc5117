/*
 * Runs gestures as small state machines fed by touches. Recognizers start at Possible, and the tap
 * and swipe subclasses judge each touch and report through setState(), which asks the delegate and
 * calls the actions. Once a gesture has ended or failed, their checks ignore further touches until
 * the state returns to Possible.
 */
#include "platform/ui/GestureRecognizer.h"

#include <chrono>
#include <cmath>

#include "platform/ui/View.h"

namespace plat {

// A null view gives window coordinates.
cv::Point2d Touch::locationIn(const View* v) const { return v ? v->convertPointFrom(windowLocation, nullptr) : windowLocation; }

cv::Point2d Touch::startLocationIn(const View* v) const {
    return v ? v->convertPointFrom(startWindowLocation, nullptr) : startWindowLocation;
}

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void GestureRecognizer::addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Abandons a gesture under way; the base reset() bypasses setState(), so it calls no actions.
    if (!enabled && state_ != GestureState::Possible) reset();
}

cv::Point2d GestureRecognizer::locationInView(const View* v) const { return last_.locationIn(v); }

bool GestureRecognizer::shouldReceive(const Touch& touch) {
    if (!enabled_) return false;
    // The delegate is held weakly; locking keeps it alive through the call, and without one the
    // touch is accepted.
    auto d = delegate.lock();
    return !d || d->gestureRecognizerShouldReceiveTouch(*this, touch);
}

void GestureRecognizer::touchCancelled(const Touch& touch) {
    remember(touch);
    // A gesture already reported must be told of its end, so its actions run with Cancelled. One
    // still Possible fails silently, and finished states stay as they are.
    if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
    else if (state_ == GestureState::Possible) setState(GestureState::Failed);
}

void GestureRecognizer::reset() { state_ = GestureState::Possible; }

void GestureRecognizer::setState(GestureState state) {
    // The delegate is asked only when a gesture leaves Possible for Began or Ended; a refusal
    // turns it into Failed without calling actions.
    if ((state == GestureState::Began || state == GestureState::Ended) && state_ == GestureState::Possible) {
        auto d = delegate.lock();
        if (d && !d->gestureRecognizerShouldBegin(*this)) {
            state_ = GestureState::Failed;
            return;
        }
    }
    state_ = state;
    if (state == GestureState::Began || state == GestureState::Changed || state == GestureState::Ended ||
        state == GestureState::Cancelled) {
        // Iterates over a copy so that an action can add targets without upsetting the loop.
        // state_ is already set, so actions read the new state.
        for (const Action& action : std::vector<Action>(actions_)) action(*this);
    }
}

// ---- Tap.

namespace {

double distance(cv::Point2d a, cv::Point2d b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

void TapGestureRecognizer::touchBegan(const Touch& touch) { remember(touch); }

void TapGestureRecognizer::touchMoved(const Touch& touch) {
    remember(touch);
    if (state() == GestureState::Possible && distance(touch.windowLocation, touch.startWindowLocation) > kAllowedMovement)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchEnded(const Touch& touch) {
    remember(touch);
    if (state() != GestureState::Possible) return;
    // Checked again because the touch may lift at a place no move reported.
    if (distance(touch.windowLocation, touch.startWindowLocation) > kAllowedMovement) {
        setState(GestureState::Failed);
        return;
    }
    // The count must match exactly: with two taps required, a touch with tapCount 1 fails and one
    // with 2 ends the gesture.
    if (touch.tapCount == numberOfTapsRequired) setState(GestureState::Ended);
    else setState(GestureState::Failed);
}

// ---- Swipe.

void SwipeGestureRecognizer::touchBegan(const Touch& touch) { remember(touch); }

void SwipeGestureRecognizer::touchMoved(const Touch& touch) {
    remember(touch);
    check(touch, false);
}

void SwipeGestureRecognizer::touchEnded(const Touch& touch) {
    remember(touch);
    check(touch, true);
}

// Called on moves as well as on the lift, so a swipe is recognized as soon as it qualifies. Until
// then a move leaves it Possible, unless the time has run out.
void SwipeGestureRecognizer::check(const Touch& touch, bool ended) {
    if (state() != GestureState::Possible) return;
    const double seconds = std::chrono::duration<double>(touch.timestamp - touch.startTimestamp).count();
    const double dx = touch.windowLocation.x - touch.startWindowLocation.x;
    const double dy = touch.windowLocation.y - touch.startWindowLocation.y;
    unsigned moved = 0;
    double along = 0, across = 0;
    // The larger component picks the direction; y grows downwards, so a positive dy is down.
    if (std::fabs(dx) >= std::fabs(dy)) {
        moved = dx > 0 ? SwipeRight : SwipeLeft;
        along = std::fabs(dx);
        across = std::fabs(dy);
    } else {
        moved = dy > 0 ? SwipeDown : SwipeUp;
        along = std::fabs(dy);
        across = std::fabs(dx);
    }
    if (seconds > kMaximumSeconds) {
        setState(GestureState::Failed);
        return;
    }
    // The path must keep close to its axis: 60 along with 20 across passes this test (40 < 60), 30
    // across doesn't. direction is a mask, so several directions can be accepted.
    if (along >= kMinimumDistance && across * 2 < along && (direction & moved)) {
        setState(GestureState::Ended);
        return;
    }
    if (ended) setState(GestureState::Failed);
}

}  // namespace plat
