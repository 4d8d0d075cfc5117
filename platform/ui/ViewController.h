#pragma once
// A view controller: owns a view that it makes on first use (loadView, then
// viewDidLoad), hears when that view appears and disappears, holds child
// controllers whose views it places in its own, and presents another
// controller full screen over itself. Controllers live on the main thread
// and are held by shared pointers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace plat {

class ViewController;
using ViewControllerRef = std::shared_ptr<ViewController>;

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController() = default;
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    /// The view, loaded on first access: loadView then viewDidLoad.
    const ViewRef& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    /// Replaces the view (null unloads it; the next access loads again).
    void setView(ViewRef view);

    /// Makes the view; the default is a plain view of 320 x 480 points.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    /// Around each layout pass of the view.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    /// Runs the will- (at begin) and did- (at end) appearance callbacks, and
    /// those of the children whose views are inside this one. Repeated calls
    /// for the state it is already in do nothing.
    void beginAppearanceTransition(bool appearing, bool animated = false);
    void endAppearanceTransition();
    /// True between viewDidAppear and viewWillDisappear.
    bool isVisible() const { return appearance_ == Appearance::Shown; }

    // Containment.
    ViewController* parentViewController() const { return parent_; }
    const std::vector<ViewControllerRef>& childViewControllers() const { return children_; }
    /// Calls willMoveToParentViewController(this) on the child.
    void addChildViewController(const ViewControllerRef& child);
    /// Calls didMoveToParentViewController(null).
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}

    // Presentation.
    /// Shows `controller` over this one (which must be in a window), full
    /// screen; animated, it slides up from the bottom over 0.3 s. This one
    /// disappears once it is covered. `completion` runs at the end.
    void presentViewController(const ViewControllerRef& controller, bool animated, std::function<void()> completion = {});
    /// Dismisses what this controller presents (or, with nothing presented,
    /// this controller from its presenter).
    void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_.get(); }
    ViewController* presentingViewController() const { return presenting_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Questions the screens answer.
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual int preferredStatusBarStyle() const { return 0; }
    virtual bool shouldAutorotate() const { return true; }
    /// Interface-orientation mask; portrait and both landscapes by default.
    virtual uint64_t supportedInterfaceOrientations() const { return 26; }

    std::string title;

    /// Seconds of the presentation slide.
    static constexpr double kPresentationSeconds = 0.3;

private:
    friend class View;
    enum class Appearance { Hidden, Appearing, Shown, Disappearing };

    ViewRef view_;
    ViewController* parent_ = nullptr;
    std::vector<ViewControllerRef> children_;
    ViewControllerRef presented_;
    ViewController* presenting_ = nullptr;
    Appearance appearance_ = Appearance::Hidden;
    bool animatedTransition_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool loading_ = false;
};

}  // namespace plat
