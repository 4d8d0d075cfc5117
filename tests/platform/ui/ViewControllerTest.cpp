/*
 * Checks the order in which a view controller's loading, appearance and parent callbacks run, and
 * how views and layers stand after each step. A Recorder appends one entry per callback to a log
 * owned by the fixture, and the tests compare the whole log with an expected sequence, clearing it
 * between steps. The fixture gives the shared Animator a manual clock, so a presentation advances
 * only when a test moves that clock.
 */
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Window.h"

namespace plat {
namespace {

using Log = std::vector<std::string>;

// Several recorders write to one log, so the entries also show how the callbacks of different
// controllers interleave.
class Recorder : public ViewController {
public:
    Recorder(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    void loadView() override {
        log_.push_back(name_ + " loadView");
        EXPECT_FALSE(isViewLoaded());
        setView(View::create({0, 0, 100, 100}));
    }
    void viewDidLoad() override {
        log_.push_back(name_ + " viewDidLoad");
        // The view is there, and asking again does not load it again.
        EXPECT_TRUE(isViewLoaded());
        view()->setBackgroundColor(Color::white());
    }
    // Of the appearance callbacks only this one logs the animated flag, so the expected logs say
    // nothing about it for the other three.
    void viewWillAppear(bool animated) override { log_.push_back(name_ + " willAppear" + (animated ? " animated" : "")); }
    void viewDidAppear(bool) override { log_.push_back(name_ + " didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name_ + " willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + " didDisappear"); }
    void willMoveToParentViewController(ViewController* p) override { log_.push_back(name_ + (p ? " willMove" : " willMove null")); }
    void didMoveToParentViewController(ViewController* p) override { log_.push_back(name_ + (p ? " didMove" : " didMove null")); }

private:
    std::string name_;
    // Held by reference: the log must outlive the recorder, which the fixture's member does for
    // recorders local to a test.
    Log& log_;
};

class ViewControllerTest : public testing::Test {
protected:
    void SetUp() override { Animator::shared().setClock(&clock); }
    // The Animator is shared and outlives the fixture, so it must let go of the clock's address
    // before the clock is destroyed.
    void TearDown() override { Animator::shared().setClock(nullptr); }
    ManualClock clock;
    Log log;
};

TEST_F(ViewControllerTest, FirstViewAccessRunsLoadViewThenViewDidLoadOnce) {
    auto controller = std::make_shared<Recorder>("a", log);
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_TRUE(log.empty()) << "nothing loads before the view is asked for";
    const View* first = controller->view().get();
    EXPECT_EQ(controller->view().get(), first);
    EXPECT_EQ(log, (Log{"a loadView", "a viewDidLoad"}));
    EXPECT_EQ(first->viewController(), controller.get());

    // A controller that makes no view of its own gets a plain one.
    auto plain = std::make_shared<ViewController>();
    EXPECT_EQ(plain->view()->frame(), cv::Rect2d(0, 0, 320, 480));
}

TEST_F(ViewControllerTest, RootChildrenAndPresentation) {
    auto window = Window::create({300, 400});
    auto root = std::make_shared<Recorder>("root", log);
    auto child = std::make_shared<Recorder>("child", log);
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    child->didMoveToParentViewController(root.get());
    log.clear();

    // Root's view was already loaded at 100 x 100, so the log gets no load entries here, and the
    // frame check shows the view being resized to the window.
    window->setRootViewController(root);
    EXPECT_EQ(root->view()->frame(), cv::Rect2d(0, 0, 300, 400));
    EXPECT_EQ(log, (Log{"root willAppear", "child willAppear", "root didAppear", "child didAppear"}));
    log.clear();

    auto modal = std::make_shared<Recorder>("modal", log);
    bool presented = false;
    root->presentViewController(modal, true, [&] { presented = true; });
    // The modal's view is loaded on demand before any appearance callback, and a parent is told
    // before its child in each phase.
    EXPECT_EQ(log, (Log{"modal loadView", "modal viewDidLoad", "modal willAppear animated", "root willDisappear",
                        "child willDisappear"}));
    EXPECT_EQ(root->presentedViewController(), modal.get());
    EXPECT_EQ(modal->presentingViewController(), root.get());
    EXPECT_TRUE(modal->isBeingPresented());
    // It slides up from below the window.
    EXPECT_NEAR(modal->view()->layer()->presentation().position.y, 600, 1e-9);
    // The layer's y runs from 600 to 200, the centre of the 400 high window, so after half of the
    // 300 ms it must lie strictly between the two.
    clock.advance(std::chrono::milliseconds(150));
    EXPECT_LT(modal->view()->layer()->presentation().position.y, 600);
    EXPECT_GT(modal->view()->layer()->presentation().position.y, 200);
    EXPECT_FALSE(presented);
    clock.advance(std::chrono::milliseconds(150));
    EXPECT_TRUE(presented);
    EXPECT_EQ(window->topViewController(), modal.get());
    EXPECT_EQ(modal->view()->frame(), cv::Rect2d(0, 0, 300, 400));
    // Taps now reach the presented screen.
    EXPECT_TRUE(window->hitTest({10, 10}) == modal->view().get());
    log.clear();

    // Without animation the whole sequence completes inside the call, with no need to advance the
    // clock.
    root->dismissViewController(false);
    EXPECT_EQ(log, (Log{"modal willDisappear", "root willAppear", "child willAppear", "modal didDisappear", "root didAppear",
                        "child didAppear"}));
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    log.clear();

    // The test itself sends only willMove, so the "didMove null" entry shows that the removal
    // calls send that one.
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_EQ(log, (Log{"child willMove null", "child didMove null"}));
    EXPECT_TRUE(root->childViewControllers().empty());
}

}  // namespace
}  // namespace plat
