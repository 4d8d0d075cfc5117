/*
 * Shows a short message in a bar that slides up from the bottom of the front screen and leaves
 * again by itself. A bar is configured by `initWithMessage`; showing it finds a parent view,
 * places the bar below the bottom edge, then swaps one constraint set for another so that the next
 * layout moves it into view. Dismissing swaps the sets back and takes the bar off its parent. The
 * parent is remembered weakly, so show and dismiss work on the same view while it lives. The
 * insets are shared by all bars, while each bar owns its timer.
 */
#include "CommonFramework/UI/Views/QZVSnackbar.h"

#include <chrono>

#include "CommonFramework/UI/Views/QZVUiConstants.h"
#include "core/runtime/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

using plat::LayoutAttribute;
using plat::LayoutConstraint;
using plat::LayoutRelation;

constexpr double kSlideSeconds = 0.5;
// The bar rests at this opacity and rises to 1.0 during an animated show, then fades back to it on
// an animated dismiss.
constexpr double kRestingAlpha = 0.8;
constexpr double kCornerRadius = 4;
constexpr double kLabelSideInset = 16;

// Shared by every bar; refreshed from the device at each initialisation.
double sharedBottomInset = 33;
double sharedSideInset = 20;

// The constant is added to the second view's attribute. As y grows downwards, a positive bottom
// constant puts the bar's edge below the parent's and a negative one above it.
plat::ConstraintRef relate(plat::View* first, LayoutAttribute attribute, plat::View* second, double constant,
                           LayoutRelation relation = LayoutRelation::Equal) {
    return LayoutConstraint::make(first, attribute, relation, second, attribute, 1.0, constant);
}

}  // namespace

QZVSnackbar::QZVSnackbar(const cv::Rect2d& frame) : plat::View(frame) {}

// Both steps are needed: the message label is created only in `setupMessageLabel`, and
// `showAnimated` refuses a bar that has none.
std::shared_ptr<QZVSnackbar> QZVSnackbar::initWithMessage(const std::string& message) {
    auto bar = std::make_shared<QZVSnackbar>();
    bar->initializeView();
    bar->setupMessageLabel(message);
    return bar;
}

double QZVSnackbar::bottomInset() { return sharedBottomInset; }

double QZVSnackbar::sideInset() { return sharedSideInset; }

// Resets the bar to its starting state. The insets written here are shared, so they also apply to
// a bar made earlier that has not yet built its constraints.
void QZVSnackbar::initializeView() {
    const bool tablet = QZVUiConstants::isTabletIdiom();
    sharedBottomInset = tablet ? 43 : 33;
    sharedSideInset = tablet ? 41 : 20;
    // Seconds from the start of a show to the automatic dismiss.
    duration_ = 5;
    isSnackbarVisible_ = false;
    layer()->setBackgroundColor(plat::Color::rgba(0.227f, 0.227f, 0.235f, 1.0));
    layer()->setCornerRadius(kCornerRadius);
    setAlpha(kRestingAlpha);
    name = "snackbar";
}

void QZVSnackbar::setupMessageLabel(const std::string& message) {
    messageLabel_ = plat::Label::create();
    messageLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    messageLabel_->setFont(plat::Font::systemFont(QZVUiConstants::isTabletIdiom() ? 16 : 14));
    messageLabel_->setTextColor(plat::Color::white());
    // Zero lifts the line limit, so a long message wraps. The label is pinned to the bar's top and
    // bottom, and the bar grows with it.
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setTextAlignment(plat::TextAlignment::Left);
    messageLabel_->setText(message);
    addSubview(messageLabel_);
}

// The font and colour accessors tolerate a bar without a label: reading gives a default and
// setting does nothing.
plat::Font QZVSnackbar::messageFont() const { return messageLabel_ ? messageLabel_->font() : plat::Font(); }

void QZVSnackbar::setMessageFont(const plat::Font& font) {
    if (messageLabel_) messageLabel_->setFont(font);
}

plat::Color QZVSnackbar::messageTextColor() const {
    return messageLabel_ ? messageLabel_->textColor() : plat::Color::black();
}

void QZVSnackbar::setMessageTextColor(const plat::Color& color) {
    if (messageLabel_) messageLabel_->setTextColor(color);
}

// Follows the chain of presented controllers to its end, since the last one is in front. Null in
// gives null out.
plat::ViewController* QZVSnackbar::visibleViewController(plat::ViewController* controller) {
    while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
    return controller;
}

// A remembered parent that is still alive wins over a new lookup, so a controller presented
// meanwhile does not change where the bar belongs. Null means there is no key window or no
// controller in it. The returned pointer does not own the view.
plat::View* QZVSnackbar::attachedView() {
    if (auto found = snackbarSuperview_.lock()) return found.get();
    plat::Window* window = plat::Window::keyWindow();
    plat::ViewController* top = window ? visibleViewController(window->rootViewController().get()) : nullptr;
    if (!top) return nullptr;
    const plat::ViewRef& view = top->view();
    snackbarSuperview_ = view;
    return view.get();
}

// Prepares a show without moving the bar into view: it lays the bar out at its hidden position,
// then installs the visible constraints and leaves the last layout to the caller. Needs a parent
// and a message label, both checked by `showAnimated`. Each constraint list is built once and
// reused, so the insets are those of the first show.
void QZVSnackbar::setupSnackbarViews() {
    plat::View* parent = attachedView();
    setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(std::static_pointer_cast<plat::View>(shared_from_this()));

    const double bottom = sharedBottomInset;
    const double side = sharedSideInset;
    if (snackBarDismissConstraints_.empty()) {
        // On a phone the bar's bottom edge lies 2 x 33 = 66 points below the parent's, with 20
        // points free on either side.
        snackBarDismissConstraints_ = {relate(this, LayoutAttribute::Bottom, parent, 2 * bottom),
                                       relate(this, LayoutAttribute::Leading, parent, side),
                                       relate(this, LayoutAttribute::Trailing, parent, -side)};
    }
    parent->addConstraints(snackBarDismissConstraints_);
    // Fixes the starting position; without this layout the slide would not begin from below the
    // edge.
    parent->layoutIfNeeded();

    if (messageLabelConstraints_.empty()) {
        const double inset = QZVUiConstants::isTabletIdiom() ? 21 : 16;
        plat::View* label = messageLabel_.get();
        messageLabelConstraints_ = {
            relate(label, LayoutAttribute::Bottom, this, -inset),
            relate(label, LayoutAttribute::Top, this, inset),
            relate(label, LayoutAttribute::Leading, this, kLabelSideInset),
            relate(label, LayoutAttribute::Trailing, this, -kLabelSideInset),
            LayoutConstraint::make(label, LayoutAttribute::Height, LayoutRelation::GreaterThanOrEqual, 0.0)};
    }
    addConstraints(messageLabelConstraints_);
    // Gives the bar its height from the wrapped text before the slide, so that it does not change
    // size on the way up.
    layoutIfNeeded();

    // Both sets fix the bar's bottom edge, so the hidden one has to go before the visible one is
    // added. The list itself is kept for the dismissal.
    parent->removeConstraints(snackBarDismissConstraints_);
    if (snackBarShowConstraints_.empty()) {
        snackBarShowConstraints_ = {relate(this, LayoutAttribute::Bottom, parent, -bottom),
                                    relate(this, LayoutAttribute::Leading, parent, side),
                                    relate(this, LayoutAttribute::Trailing, parent, -side)};
    }
    parent->addConstraints(snackBarShowConstraints_);
}

// Slides the bar in, or places it at once when `animated` is false, and schedules its dismissal.
// The timer starts together with the slide, so of the default 5 seconds about 4.5 remain once the
// bar has arrived.
void QZVSnackbar::showAnimated(bool animated, std::function<void()> completion) {
    if (!messageLabel_ || !attachedView()) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "A message bar has no screen to show on");
        return;
    }
    setupSnackbarViews();
    // Set only once the slide has ended. A bar already in place starts no second slide, and its
    // running timer is left as it is.
    if (isSnackbarVisible_) return;
    plat::View* parent = attachedView();
    std::weak_ptr<plat::View> weak = weak_from_this();
    if (animated) {
        plat::AnimationOptions options;
        options.duration = kSlideSeconds;
        plat::Animator::shared().animate(
            options,
            [this, parent] {
                // The visible constraints are already installed, so this layout is what carries
                // the bar upwards within the animation.
                parent->layoutIfNeeded();
                setAlpha(1.0);
            },
            [weak, completion = std::move(completion)](bool) {
                auto self = std::static_pointer_cast<QZVSnackbar>(weak.lock());
                if (!self) return;
                self->isSnackbarVisible_ = true;
                if (completion) completion();
            });
    } else {
        parent->layoutIfNeeded();
        isSnackbarVisible_ = true;
    }
    // One automatic dismiss per bar: a later show replaces a pending one.
    dismissTimer_ = std::make_unique<plat::OneShotTimer>(
        plat::MainQueue::shared(),
        std::chrono::duration_cast<plat::Clock::Duration>(std::chrono::duration<double>(duration_)),
        [weak] {
            if (auto self = std::static_pointer_cast<QZVSnackbar>(weak.lock())) self->dismiss();
        },
        plat::Animator::shared().clock());
}

// Can be called with no timer pending, as `dismissAnimated` does for a bar whose timer is already
// gone.
void QZVSnackbar::invalidateTimer() {
    if (dismissTimer_) dismissTimer_->cancel();
    dismissTimer_.reset();
}

// Takes the hidden-position constraints off the parent once the bar has left. The bar keeps its
// list, and a later show adds them again.
void QZVSnackbar::removeDismissAnimationCompletionConstraints() {
    if (plat::View* parent = attachedView()) parent->removeConstraints(snackBarDismissConstraints_);
}

void QZVSnackbar::dismissAnimated(bool animated, std::function<void()> completion) {
    // Comes first so that a dismissal by hand does not leave the automatic one to fire later.
    invalidateTimer();
    plat::View* parent = attachedView();
    // A bar that is not on its parent, because it was not shown or has already left, has nothing
    // to undo.
    if (!parent || superview() != parent) return;
    // The reverse of the swap in `setupSnackbarViews`: the next layout sends the bar back below
    // the edge.
    parent->removeConstraints(snackBarShowConstraints_);
    parent->addConstraints(snackBarDismissConstraints_);
    if (animated) {
        plat::AnimationOptions options;
        options.duration = kSlideSeconds;
        std::weak_ptr<plat::View> weak = weak_from_this();
        plat::Animator::shared().animate(
            options,
            [this, parent] {
                parent->layoutIfNeeded();
                setAlpha(kRestingAlpha);
            },
            [weak, completion = std::move(completion)](bool) {
                auto self = std::static_pointer_cast<QZVSnackbar>(weak.lock());
                // The weak pointer lets the bar be destroyed during the slide; then there is
                // nothing left to update.
                if (!self) return;
                self->isSnackbarVisible_ = false;
                // Removal waits for the end of the slide, since taking the bar off earlier would
                // make it vanish at once.
                self->removeFromSuperview();
                self->removeDismissAnimationCompletionConstraints();
                if (completion) completion();
            });
    } else {
        removeFromSuperview();
        removeDismissAnimationCompletionConstraints();
        parent->layoutIfNeeded();
        isSnackbarVisible_ = false;
    }
}

// The path taken by the timer: an animated dismissal with nothing to run afterwards.
void QZVSnackbar::dismiss() { dismissAnimated(true); }
