/*
 * Checks how the scanning screen turns its overlay when the device turns: the rotation case
 * between two orientations, the transform and bounds that result, the short wait that swallows
 * quick turns, and the mapping of the scanning region into the camera view. RecordingScreen notes
 * each turn and region update as the screen makes it. SetUp starts from orientation 1 with a 320
 * by 480 view, and the tests move time on by hand instead of sleeping.
 */
#include "CommonFramework/UI/Controllers/QZVScanningBaseCameraViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CommonFramework/UI/Controllers/QZVCustomOverlayViewController.h"
#include "tests/CommonFramework/UI/UITestSupport.h"

namespace {

// Records the orientations the overlay is turned to.
class RecordingScreen : public QZVScanningBaseCameraViewController {
public:
    RecordingScreen() : QZVScanningBaseCameraViewController(nullptr) {}
    // Notes the turn and then passes it on, so the overlay is really rotated and its transform can
    // be checked.
    void rotateOverlayInBounds(const cv::Rect2d& bounds, int64_t orientation, bool animated) override {
        turns.push_back(orientation);
        QZVScanningBaseCameraViewController::rotateOverlayInBounds(bounds, orientation, animated);
    }
    // Only counts; the base class version is not run.
    void updateScanningRegion() override { ++regionUpdates; }
    std::vector<int64_t> turns;
    int regionUpdates = 0;
};

// Bit n stands for orientation n, so the four bits add up to 2 + 4 + 8 + 16 = 30.
constexpr uint64_t kAllFour = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4);

class QZVScanningBaseCameraViewControllerTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        QZVBaseCameraViewController::setStatusBarOrientation(1);
        overlay = std::make_shared<QZVCustomOverlayViewController>();
        overlay->setSupportedOrientations(kAllFour);
        screen = std::make_shared<RecordingScreen>();
        // Puts the wait for device turns on the test's clock, so that advance() decides when it
        // ends.
        screen->setOrientationClock(clock);
        screen->setRotateOverlay(true);
        screen->setOverlayViewController(overlay);
        screen->view()->setBounds({0, 0, 320, 480});
        screen->setupOverlayChildAnimated(false);
        // Drops whatever the setup itself recorded, so a test sees only its own turns.
        screen->turns.clear();
    }
    // The screen goes first and the main queue is emptied after it, so nothing it posted is left
    // for the next test.
    void TearDown() override {
        screen.reset();
        plat::MainQueue::drain();
        ScreenTest::TearDown();
    }
    // The orientation travels as a std::any holding an int, and reading it back needs exactly that
    // type.
    void turnDevice(int orientation) {
        screen->deviceOrientationChanged(plat::Notification{
            kQZVDeviceOrientationDidChangeNotification, nullptr, {{kQZVDeviceOrientationKey, std::any(orientation)}}});
    }

    std::shared_ptr<QZVCustomOverlayViewController> overlay;
    std::shared_ptr<RecordingScreen> screen;
};

TEST_F(QZVScanningBaseCameraViewControllerTest, RotationCasesCountQuarterTurns) {
    // Rows: target 1..4; columns: current 1..4.
    const int expected[4][4] = {{0, 2, 3, 1}, {2, 0, 1, 3}, {1, 3, 0, 2}, {3, 1, 2, 0}};
    // Turning back gives the complementary case: 1 to 4 is case 3 and 4 to 1 is case 1, while 1 to
    // 2 is case 2 both ways.
    for (int current = 1; current <= 4; ++current) {
        screen->setOverlayOrientation(current);
        for (int target = 1; target <= 4; ++target)
            EXPECT_EQ(screen->rotationCaseForOrientation(target), expected[target - 1][current - 1])
                << target << " from " << current;
        // Values outside 1 to 4 give case 0, no turn, whether they are the target or, as below,
        // the current orientation.
        EXPECT_EQ(screen->rotationCaseForOrientation(0), 0);
        EXPECT_EQ(screen->rotationCaseForOrientation(5), 0);
    }
    screen->setOverlayOrientation(6);
    EXPECT_EQ(screen->rotationCaseForOrientation(3), 0);
}

TEST_F(QZVScanningBaseCameraViewControllerTest, PortraitToLandscapeLeftTurnsAQuarterBackAndForth) {
    ASSERT_EQ(screen->overlayOrientation(), 1);
    ASSERT_TRUE(screen->shouldRotateOverlay());
    screen->updateOverlayToOrientation(4, false);
    EXPECT_EQ(screen->overlayOrientation(), 4);
    const auto t = overlay->view()->transform();  // -pi/2
    // Compared with a tolerance, because the cosine of a quarter turn is not exactly 0 in floating
    // point.
    EXPECT_NEAR(t.a, 0, 1e-12);
    EXPECT_NEAR(t.b, -1, 1e-12);
    EXPECT_NEAR(t.c, 1, 1e-12);
    EXPECT_NEAR(t.d, 0, 1e-12);
    // Bounds are in the overlay's own coordinates, so after a quarter turn 480 by 320 covers the
    // 320 by 480 view.
    EXPECT_EQ(overlay->view()->bounds(), cv::Rect2d(0, 0, 480, 320));

    screen->updateOverlayToOrientation(1, false);  // case 1: +pi/2 on top
    const auto back = overlay->view()->transform();
    EXPECT_NEAR(back.a, 1, 1e-12);
    EXPECT_NEAR(back.b, 0, 1e-12);
    EXPECT_NEAR(back.c, 0, 1e-12);
    EXPECT_NEAR(back.d, 1, 1e-12);
    EXPECT_EQ(overlay->view()->bounds(), cv::Rect2d(0, 0, 320, 480));
}

TEST_F(QZVScanningBaseCameraViewControllerTest, OnlyTheLastOrientationWithinTheWaitIsApplied) {
    turnDevice(3);
    advance(0.01);
    turnDevice(2);
    advance(0.01);
    turnDevice(4);
    advance(0.02);
    // It is 0.04 since the first turn but only 0.02 since the last, so each real turn starts the
    // wait again.
    EXPECT_TRUE(screen->turns.empty());
    turnDevice(5);  // face up: nothing changes, the wait goes on
    // Now 0.031 have passed since the turn to 4. Had the 5 restarted the wait, only 0.011 would
    // have passed and nothing would be applied yet.
    advance(0.011);
    EXPECT_EQ(screen->turns, std::vector<int64_t>{4});
    EXPECT_EQ(screen->overlayOrientation(), 4);
    EXPECT_EQ(screen->regionUpdates, 1);
    // Gives the dropped turns to 3 and 2 time to show up; neither does.
    advance(0.5);
    EXPECT_EQ(screen->turns.size(), 1u);
}

TEST_F(QZVScanningBaseCameraViewControllerTest, OverlayIsNotTurnedWhenItCannotOrTheScreenRotates) {
    overlay->setSupportedOrientations((1u << 1) | (1u << 3));
    screen->updateOverlayToOrientation(4, false);  // not supported by the overlay
    EXPECT_EQ(screen->overlayOrientation(), 1);
    screen->updateOverlayToOrientation(3, false);
    EXPECT_EQ(screen->overlayOrientation(), 3);

    // An overlay with a single orientation is not turned at all, so even the supported 1 is
    // refused and it stays at 3.
    overlay->setSupportedOrientations(1u << 1);
    EXPECT_FALSE(screen->shouldRotateOverlay());
    screen->updateOverlayToOrientation(1, false);
    EXPECT_EQ(screen->overlayOrientation(), 3);

    overlay->setSupportedOrientations(kAllFour);
    // When the screen rotates itself the overlay goes along with it, so a turn of its own would be
    // one too many.
    screen->setAutorotate(true);
    EXPECT_FALSE(screen->shouldRotateOverlay());
    screen->setAutorotate(false);
    screen->setRotateOverlay(false);
    EXPECT_FALSE(screen->shouldRotateOverlay());
    EXPECT_EQ(screen->turns, std::vector<int64_t>{3});
}

TEST_F(QZVScanningBaseCameraViewControllerTest, ScanningRegionMapsIntoTheCameraView) {
    const cv::Rect2d region(0.1, 0.2, 0.5, 0.3);
    screen->setOverlayOrientation(4);  // case 1 from a portrait status bar
    // Case 1 gives x = 0.2, the old y, and y = 1 - 0.1 - 0.5 = 0.4, with width and height swapped.
    const auto mapped = screen->viewRegionFromOverlayRegion(region);
    EXPECT_NEAR(mapped.x, 0.2, 1e-12);
    EXPECT_NEAR(mapped.y, 0.4, 1e-12);
    EXPECT_NEAR(mapped.width, 0.3, 1e-12);
    EXPECT_NEAR(mapped.height, 0.5, 1e-12);

    using S = QZVScanningBaseCameraViewController;
    // Case 2 mirrors both axes: x = 1 - 0.1 - 0.5 = 0.4 and y = 1 - 0.2 - 0.3 = 0.5.
    const auto half = S::viewRegionFromOverlayRegion(region, 2, 1);
    EXPECT_NEAR(half.x, 0.4, 1e-12);
    EXPECT_NEAR(half.y, 0.5, 1e-12);
    // Case 3 is the opposite quarter turn: x = 1 - 0.2 - 0.3 = 0.5 and y = 0.1, the old x.
    const auto three = S::viewRegionFromOverlayRegion(region, 3, 1);
    EXPECT_NEAR(three.x, 0.5, 1e-12);
    EXPECT_NEAR(three.y, 0.1, 1e-12);
    EXPECT_NEAR(three.width, 0.3, 1e-12);
    EXPECT_EQ(S::viewRegionFromOverlayRegion(region, 1, 3), region);  // status bar not in portrait
    EXPECT_EQ(S::viewRegionFromOverlayRegion(region, 0, 1), region);
}

TEST_F(QZVScanningBaseCameraViewControllerTest, OverlayAppearanceIsForwardedByHand) {
    EXPECT_EQ(overlay->recognizerRunnerViewController().get(),
              static_cast<QZVOverlayContainerViewController*>(screen.get()));
    EXPECT_EQ(overlay->view()->superview(), screen->view().get());
    screen->overlayDidAppearAnimated(false);
    EXPECT_TRUE(overlay->isVisible());
    // Disappearing does more than tell the overlay: it also takes the overlay's view out of the
    // screen.
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(overlay->view()->superview(), nullptr);
    EXPECT_FALSE(screen->isTorchOn());
    EXPECT_TRUE(overlay->prefersStatusBarHidden());
    EXPECT_EQ(screen->prefersStatusBarHidden(), overlay->prefersStatusBarHidden());
}

}  // namespace
