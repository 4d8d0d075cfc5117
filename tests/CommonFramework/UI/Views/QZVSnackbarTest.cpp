/*
 * Follows a message bar through its whole life: sliding in from below, staying for its duration,
 * sliding out and leaving the parent view. The fixture supplies a key window with a root
 * controller, because the bar is shown without being given a parent. Counters in the callbacks
 * reveal repeated or missing completions. The clock is moved in small steps around each deadline,
 * so the steps of a test build on each other.
 */
#include "CommonFramework/UI/Views/QZVSnackbar.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

class QZVSnackbarTest : public UiClockTest {
protected:
    void SetUp() override {
        UiClockTest::SetUp();
        window = plat::Window::create({375, 667});
        window->makeKeyWindow();
        root = std::make_shared<plat::ViewController>();
        window->setRootViewController(root);
    }
    // Reads the position at the current clock time, needed to see the bar while it is still below
    // the edge.
    static cv::Rect2d onScreen(const plat::View& view) { return view.layer()->presentation().frame(); }

    std::shared_ptr<plat::Window> window;
    std::shared_ptr<plat::ViewController> root;
};

TEST_F(QZVSnackbarTest, SlidesUpStaysFiveSecondsAndSlidesDown) {
    auto bar = QZVSnackbar::initWithMessage("Scanning was paused.");
    EXPECT_EQ(bar->duration(), 5);
    EXPECT_FALSE(bar->isSnackbarVisible());
    EXPECT_FLOAT_EQ(bar->alpha(), 0.8);
    EXPECT_EQ(bar->backgroundColor(), plat::Color::rgba(0.227f, 0.227f, 0.235f, 1));
    EXPECT_EQ(bar->cornerRadius(), 4);
    EXPECT_EQ(bar->messageFont(), plat::Font::systemFont(14));
    EXPECT_EQ(bar->messageTextColor(), plat::Color::white());
    EXPECT_EQ(bar->messageLabel()->numberOfLines(), 0);

    // A counter instead of a flag, so that a completion that runs twice is noticed as well.
    int shown = 0;
    bar->showAnimated(true, [&] { ++shown; });
    EXPECT_EQ(bar->snackbarSuperview(), root->view().get());
    // Starts below the edge: its bottom 2 x 33 under it.
    const cv::Rect2d below = onScreen(*bar);
    // The starting bottom edge is 667 + 66 = 733; after the slide it is 667 - 33 = 634.
    EXPECT_NEAR(below.y + below.height, 667 + 66, 1e-9);
    // The bar counts as visible only once the slide has ended, although it is already in the
    // parent view.
    EXPECT_FALSE(bar->isSnackbarVisible());
    advance(0.5);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(bar->isSnackbarVisible());
    EXPECT_FLOAT_EQ(bar->alpha(), 1.0);
    const cv::Rect2d up = onScreen(*bar);
    EXPECT_NEAR(up.y + up.height, 667 - 33, 1e-9);
    EXPECT_NEAR(up.x, 20, 1e-9);
    // 375 less a side inset of 20 on both sides.
    EXPECT_NEAR(up.width, 335, 1e-9);
    // The message inside: 16 all round.
    const cv::Rect2d label = bar->messageLabel()->frame();
    EXPECT_NEAR(label.x, 16, 1e-9);
    EXPECT_NEAR(label.y, 16, 1e-9);
    EXPECT_NEAR(label.width, 335 - 32, 1e-9);
    // The bar has no fixed height: it follows the wrapped label plus 16 above and below.
    EXPECT_NEAR(up.height, label.height + 32, 1e-9);

    // A second show while visible: no new timer, no completion.
    advance(1);
    // The clock reads 1.5 s here. If this call restarted the timer, the bar would stay until 6.5 s
    // and the checks around 5 s would fail.
    bar->showAnimated(true, [&] { ++shown; });
    advance(0.5);
    EXPECT_EQ(shown, 1);
    // The dismiss comes 5 s after the first show and takes 0.5 s.
    advance(5.0 - 2.0 - 0.01);
    EXPECT_TRUE(bar->hasDismissTimer());
    advance(0.02);
    EXPECT_FALSE(bar->hasDismissTimer());
    // The timer is gone but the bar still counts as visible, since the flag drops only when the
    // slide down is complete.
    EXPECT_TRUE(bar->isSnackbarVisible());
    advance(0.5);
    EXPECT_FALSE(bar->isSnackbarVisible());
    EXPECT_EQ(bar->superview(), nullptr);
    EXPECT_FLOAT_EQ(bar->alpha(), 0.8);
    // Removing the bar must also take its constraints out of the parent, or each show would leave
    // some behind.
    EXPECT_TRUE(root->view()->constraints().empty());

    // It can be shown again; a dismiss before the timer cancels it.
    bar->showAnimated(false);
    EXPECT_TRUE(bar->isSnackbarVisible());
    // Without animation the bar is in place immediately and keeps 0.8; only the animated show
    // raised it to 1.0.
    EXPECT_FLOAT_EQ(bar->alpha(), 0.8);
    EXPECT_NEAR(bar->frame().y + bar->frame().height, 667 - 33, 1e-9);
    int dismissed = 0;
    bar->dismissAnimated(true, [&] { ++dismissed; });
    EXPECT_FALSE(bar->hasDismissTimer());
    advance(0.5);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(bar->superview(), nullptr);
    // Runs well past the 5 s duration: a timer that survived the early dismiss would have fired by
    // now.
    advance(10);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(QZVSnackbarTest, TabletInsetsAndThePresentedScreen) {
    // Must come before the bar is made, since its font is expected to be the tablet one from the
    // start.
    useDevice("iPad7,3");
    auto presented = std::make_shared<plat::ViewController>();
    presented->setView(plat::View::create({0, 0, 375, 667}));
    root->presentViewController(presented, false);
    auto bar = QZVSnackbar::initWithMessage("Hello");
    EXPECT_EQ(QZVSnackbar::bottomInset(), 43);
    EXPECT_EQ(QZVSnackbar::sideInset(), 41);
    EXPECT_EQ(bar->messageFont(), plat::Font::systemFont(16));
    bar->showAnimated(false);
    // With a controller presented over the root, the bar goes into the presented view; in the
    // root's view it would be covered.
    EXPECT_EQ(bar->snackbarSuperview(), presented->view().get());
    const cv::Rect2d f = bar->frame();
    EXPECT_NEAR(f.y + f.height, 667 - 43, 1e-9);
    EXPECT_NEAR(f.x, 41, 1e-9);
    // The profile changes the insets but not the view's size: 375 - 2 x 41 = 293.
    EXPECT_NEAR(f.width, 375 - 82, 1e-9);
    EXPECT_NEAR(bar->messageLabel()->frame().y, 21, 1e-9);
    bar->dismissAnimated(false);
    EXPECT_EQ(bar->superview(), nullptr);
    EXPECT_FALSE(bar->isSnackbarVisible());
}

}  // namespace
