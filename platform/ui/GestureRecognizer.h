#pragma once
// Gesture recognizers watch the touches that begin in their view or its
// subviews and call their actions when their gesture is seen: a tap, or a
// swipe in one of the allowed directions. A recognized gesture cancels the
// touch in the view (unless `cancelsTouchesInView` is off), so a button under
// a swipe does not also see a tap.

#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core/types.hpp>

#include "platform/ui/Touch.h"

namespace plat {

class GestureRecognizer;
class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

/// Optional answers a recognizer asks for; the defaults allow everything.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& /*recognizer*/, const Touch& /*touch*/) {
        return true;
    }
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }
};

class GestureRecognizer {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer() = default;

    void addTarget(Action action);
    View* view() const { return view_; }
    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView = true;
    /// Held weakly; read at each question.
    std::weak_ptr<GestureRecognizerDelegate> delegate;

    /// Where the gesture is (the touch's last location) in `view`'s bounds.
    cv::Point2d locationInView(const View* view) const;
    /// True for the recognizers that are blocked by a control under the touch.
    virtual bool yieldsToControls() const { return false; }

    // Called by the window.
    bool shouldReceive(const Touch& touch);
    virtual void touchBegan(const Touch& touch) = 0;
    virtual void touchMoved(const Touch& touch) = 0;
    virtual void touchEnded(const Touch& touch) = 0;
    void touchCancelled(const Touch& touch);
    /// Back to Possible for the next touch.
    void reset();
    bool recognized() const { return state_ == GestureState::Began || state_ == GestureState::Changed || state_ == GestureState::Ended; }

protected:
    /// Moves to `state`; the actions run for Began, Changed and Ended (a
    /// delegate refusing to begin makes it Failed instead).
    void setState(GestureState state);
    void remember(const Touch& touch) { last_ = touch; }

private:
    friend class View;
    View* view_ = nullptr;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    std::vector<Action> actions_;
    Touch last_;
};

/// A tap: the touch ends within 10 points of where it began, with the
/// required number of taps in a row.
class TapGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired = 1;
    static constexpr double kAllowedMovement = 10;

    bool yieldsToControls() const override { return true; }
    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
};

/// Directions of a swipe, as bits.
enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

/// A swipe: within half a second, the touch travels at least 40 points in an
/// allowed direction while straying less than half as far across it.
class SwipeGestureRecognizer final : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    unsigned direction = SwipeRight;
    static constexpr double kMinimumDistance = 40;
    static constexpr double kMaximumSeconds = 0.5;

    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;

private:
    /// Recognizes when the travel so far makes a swipe; fails when it no
    /// longer can.
    void check(const Touch& touch, bool ended);
};

}  // namespace plat
