#pragma once
// The window: the root of a view tree on a screen of a given size. It hosts
// the root view controller and the controllers presented over it, keeps the
// first responder (with the keyboard stand-in that comes with text input), and
// takes touches: from a window host's mouse or injected by tests as taps and
// swipes, timed on the animator's clock.

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Keyboard.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace plat {

class GestureRecognizer;
class ViewController;

class Window : public View {
public:
    /// A window of `size` points at the origin.
    static std::shared_ptr<Window> create(cv::Size2d size = {375, 667});
    explicit Window(const cv::Rect2d& frame);
    ~Window() override;

    /// Makes `controller`'s view fill the window and runs its appearance.
    void setRootViewController(const std::shared_ptr<ViewController>& controller);
    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    /// The controller on top: the last one presented, else the root.
    ViewController* topViewController() const;

    /// The window that takes keys and hosts process-wide messages: the last
    /// one made key, while it lives (null before).
    static Window* keyWindow();
    void makeKeyWindow();

    // First responder.
    View* firstResponder() const { return firstResponder_; }
    /// Makes `view` (null: none) the first responder; the old one resigns.
    /// Text input shows the keyboard, leaving it hides it.
    bool makeFirstResponder(View* view);
    Keyboard& keyboard() { return keyboard_; }

    // Touches, in window coordinates.
    void sendTouch(TouchPhase phase, cv::Point2d location);
    /// Cancels a touch in progress.
    void cancelTouch();
    /// A touch down and up at `p`.
    void tap(cv::Point2d p);
    /// A touch from `from` to `to` moving in `steps` equal steps over
    /// `seconds`, advancing the clock when it is a manual one.
    void swipe(cv::Point2d from, cv::Point2d to, double seconds = 0.15, int steps = 5);
    bool touchActive() const { return touch_.has_value(); }

    /// Lays the whole tree out.
    void layoutTree() { layoutIfNeeded(); }

private:
    friend class ViewController;
    void finishTouch(const Touch& touch, bool cancelled);

    std::shared_ptr<ViewController> root_;
    View* firstResponder_ = nullptr;
    Keyboard keyboard_;

    // The touch in progress.
    std::optional<Touch> touch_;
    std::weak_ptr<View> touchView_;
    std::vector<std::shared_ptr<GestureRecognizer>> touchRecognizers_;
    bool touchCancelledInView_ = false;
    // For counting taps in a row.
    cv::Point2d lastTapLocation_{-1e9, -1e9};
    Clock::TimePoint lastTapTime_{};
    int lastTapCount_ = 0;
};

}  // namespace plat
