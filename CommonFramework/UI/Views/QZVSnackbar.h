#pragma once
// A message bar: a dark, rounded bar with a multi-line white message that
// slides up from below the bottom edge of the screen on show, stays for
// `duration` seconds and slides back down. It attaches itself to the view of
// the controller on top of the key window, found at the first show.
// Main thread only; the dismiss timer runs on the main queue on the
// animator's clock.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/OneShotTimer.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace plat {
class ViewController;
}

class QZVSnackbar : public plat::View {
public:
    /// A plain view (no label, no look).
    explicit QZVSnackbar(const cv::Rect2d& frame = {});
    /// A bar holding `message`: duration 5 s, not visible, alpha 0.8.
    static std::shared_ptr<QZVSnackbar> initWithMessage(const std::string& message);

    /// Attaches the bar below the edge and slides it up (0.5 s, to alpha 1),
    /// then schedules the dismiss. A bar already visible is only placed again.
    void showAnimated(bool animated, std::function<void()> completion = {});
    /// Cancels the timer and slides the bar down (0.5 s, to alpha 0.8), then
    /// detaches it. Without animation nothing is called back.
    void dismissAnimated(bool animated, std::function<void()> completion = {});
    /// Dismisses with animation; what the timer calls.
    void dismiss();

    /// The controller the bar attaches to, from `controller` down its
    /// presented controllers.
    static plat::ViewController* visibleViewController(plat::ViewController* controller);

    bool isSnackbarVisible() const { return isSnackbarVisible_; }
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    const std::shared_ptr<plat::Label>& messageLabel() const { return messageLabel_; }
    /// True while an automatic dismiss is pending.
    bool hasDismissTimer() const { return dismissTimer_ && dismissTimer_->isPending(); }
    const std::vector<plat::ConstraintRef>& messageLabelConstraints() const { return messageLabelConstraints_; }
    const std::vector<plat::ConstraintRef>& snackBarShowConstraints() const { return snackBarShowConstraints_; }
    const std::vector<plat::ConstraintRef>& snackBarDismissConstraints() const { return snackBarDismissConstraints_; }
    /// The view the bar attaches to (found at the first show; null before).
    plat::View* snackbarSuperview() const { return snackbarSuperview_.lock().get(); }

    plat::Font messageFont() const;
    void setMessageFont(const plat::Font& font);
    plat::Color messageTextColor() const;
    void setMessageTextColor(const plat::Color& color);
    double cornerRadius() const { return layer()->cornerRadius(); }
    void setCornerRadius(double radius) { layer()->setCornerRadius(radius); }

    /// The insets of the bar in the attached view, computed from the device
    /// at every initialisation and shared by all bars.
    static double bottomInset();
    static double sideInset();

private:
    void initializeView();
    void setupMessageLabel(const std::string& message);
    void setupSnackbarViews();
    void invalidateTimer();
    void removeDismissAnimationCompletionConstraints();
    plat::View* attachedView();

    bool isSnackbarVisible_ = false;
    double duration_ = 5;
    std::shared_ptr<plat::Label> messageLabel_;
    std::unique_ptr<plat::OneShotTimer> dismissTimer_;
    std::vector<plat::ConstraintRef> messageLabelConstraints_;
    std::vector<plat::ConstraintRef> snackBarShowConstraints_;
    std::vector<plat::ConstraintRef> snackBarDismissConstraints_;
    std::weak_ptr<plat::View> snackbarSuperview_;
};
